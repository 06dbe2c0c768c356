// The SDK's exported operations: thin shims that check their arguments and
// hand over to the port table and the sound player.
#include "z7_play_sdk.h"

#include "frame_header.h"
#include "jpeg_writer.h"
#include "play_port.h"
#include "port_table.h"
#include "real_play_delay.h"
#include "sound_player.h"

#include <cstring>

using playsdk::play_port;
using playsdk::port_table;

namespace {

// Null stands for a port not in use, which the operations below answer with 0.
play_port *port_of(int port)
{
    return port_table::instance().in_use(port);
}

// Built byte by byte, so the host's byte order and the pointer's alignment do not matter: 00 00 01
// AA gives 0xAA010000. The casts come before the shifts because a top byte of 0x80 or more would
// not fit a signed int.
uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

extern "C" {

int Z7_MP4Play_GetFreePort(void)
{
    return port_table::instance().acquire();
}

int Z7_MP4Play_SetStreamOpenMode(int port, int mode)
{
    play_port *p = port_of(port);
    if (!p)
        return 0;
    p->set_open_mode(mode);
    return 1;
}

int Z7_MP4Play_SetPlayerBufNumber(int port, int num)
{
    play_port *p = port_of(port);
    // A port not in use and a refused number give the same 0.
    return p && p->set_buf_number(num) ? 1 : 0;
}

int Z7_MP4Play_SetRealPlayDelay(int min_frames, int normal_frames, int max_frames)
{
    return playsdk::real_play_delay::set(min_frames, normal_frames, max_frames) ? 1 : 0;
}

int Z7_MP4Play_Play(int port, Z7_WND wnd)
{
    play_port *p = port_of(port);
    return p && p->play(wnd) ? 1 : 0;
}

int Z7_MP4Play_OpenStream(int port, const unsigned char *header, unsigned header_size,
                          unsigned buf_size)
{
    play_port *p = port_of(port);
    // The size test has to come before le32(), which reads four bytes of the header.
    if (!p || !header || header_size < playsdk::kStreamHeaderSize ||
        le32(header) != playsdk::kStreamHeaderStartCode)
        return 0;
    return p->open_stream(buf_size) ? 1 : 0;
}

int Z7_MP4Play_InputDataEx(int port, const unsigned char *data, unsigned size)
{
    play_port *p = port_of(port);
    return p && p->input(data, size) ? 1 : 0;
}

// Leaves the port taken; Z7_MP4Play_Stop is the call that releases it.
int Z7_MP4Play_CloseStream(int port)
{
    play_port *p = port_of(port);
    if (!p)
        return 0;
    p->close_stream();
    return 1;
}

int Z7_MP4Play_Stop(int port)
{
    // Goes to the table instead of the port, as the counterpart of acquire() in
    // Z7_MP4Play_GetFreePort.
    return port_table::instance().release(port) ? 1 : 0;
}

int Z7_MP4Play_LocalZoom(int port, int enable, int left, int top, int width, int height)
{
    play_port *p = port_of(port);
    if (!p)
        return 0;
    // The rectangle may touch the edge of the space but not cross it: left 600 passes with width
    // 400 and fails with 401. With enable 0 the numbers are not checked.
    if (enable && (left < 0 || top < 0 || width <= 0 || height <= 0 || left + width > 1000 ||
                   top + height > 1000))
        return 0;
    p->set_zoom(enable != 0, playsdk::zoom_rect{left, top, width, height});
    return 1;
}

int Z7_MP4Play_SetPlaySpeed(int port, int speed)
{
    play_port *p = port_of(port);
    return p && p->set_speed(speed) ? 1 : 0;
}

int Z7_MP4Play_SetDisplayCallBack(int port, Z7_DisplayCallBack cb)
{
    play_port *p = port_of(port);
    if (!p)
        return 0;
    p->set_display_callback(cb);
    return 1;
}

int Z7_MP4Play_ConvertToJpgFileEx(const char *buf, int size, int width, int height, int stamp_ms,
                                  int type, int reserved, const char *path)
{
    // Both sides must be even because I420 halves the colour planes in each direction. The size
    // must match exactly, so that the writer never reads past the buffer: 1920 x 1080 needs
    // 3110400 bytes. stamp_ms and reserved are not used.
    if (!buf || !path || !*path || type != Z7_PICTURE_I420 || width <= 0 || height <= 0 ||
        (width & 1) || (height & 1) || width > 16384 || height > 16384 ||
        int64_t(size) != int64_t(width) * height * 3 / 2)
        return 0;
    return playsdk::write_jpeg_i420(reinterpret_cast<const uint8_t *>(buf), width, height, path)
               ? 1
               : 0;
}

int Z7_MP4Play_PlaySoundEX(void)
{
    return playsdk::sound_player::instance().start() ? 1 : 0;
}

int Z7_MP4Play_InputAudioEX(const unsigned char *data, unsigned size, int audio_type)
{
    return playsdk::sound_player::instance().input(data, size, audio_type) ? 1 : 0;
}

int Z7_MP4Play_StopSoundEX(void)
{
    // stop() reports nothing, so the answer is 1 whether or not sound was playing.
    playsdk::sound_player::instance().stop();
    return 1;
}

} // extern "C"
