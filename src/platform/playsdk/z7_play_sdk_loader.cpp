// The SDK's operations for a program that takes the decoder module at run
// time. Opening a port opens the module; until then no port can be in use,
// so the port operations answer as for a port not taken, without opening it.
#include "sdk_module.h"
#include "z7_play_sdk.h"

using playsdk::sdk_module;

extern "C" {

int Z7_MP4Play_GetFreePort(void)
{
    const z7_sdk_table *t = sdk_module::get();
    return t ? t->get_free_port() : -1;
}

int Z7_MP4Play_SetStreamOpenMode(int port, int mode)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->set_stream_open_mode(port, mode) : 0;
}

int Z7_MP4Play_SetPlayerBufNumber(int port, int num)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->set_player_buf_number(port, num) : 0;
}

int Z7_MP4Play_SetRealPlayDelay(int min_frames, int normal_frames, int max_frames)
{
    // Process-wide, so it is kept for ports opened later.
    const z7_sdk_table *t = sdk_module::get();
    return t ? t->set_real_play_delay(min_frames, normal_frames, max_frames) : 0;
}

int Z7_MP4Play_Play(int port, Z7_WND wnd)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->play(port, wnd) : 0;
}

int Z7_MP4Play_OpenStream(int port, const unsigned char *header, unsigned header_size,
                          unsigned buf_size)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->open_stream(port, header, header_size, buf_size) : 0;
}

int Z7_MP4Play_InputDataEx(int port, const unsigned char *data, unsigned size)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->input_data_ex(port, data, size) : 0;
}

int Z7_MP4Play_CloseStream(int port)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->close_stream(port) : 0;
}

int Z7_MP4Play_Stop(int port)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->stop(port) : 0;
}

int Z7_MP4Play_LocalZoom(int port, int enable, int left, int top, int width, int height)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->local_zoom(port, enable, left, top, width, height) : 0;
}

int Z7_MP4Play_SetPlaySpeed(int port, int speed)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->set_play_speed(port, speed) : 0;
}

int Z7_MP4Play_SetDisplayCallBack(int port, Z7_DisplayCallBack cb)
{
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->set_display_callback(port, cb) : 0;
}

int Z7_MP4Play_ConvertToJpgFileEx(const char *buf, int size, int width, int height, int stamp_ms,
                                  int type, int reserved, const char *path)
{
    const z7_sdk_table *t = sdk_module::get();
    return t ? t->convert_to_jpg_file_ex(buf, size, width, height, stamp_ms, type, reserved, path)
             : 0;
}

int Z7_MP4Play_PlaySoundEX(void)
{
    const z7_sdk_table *t = sdk_module::get();
    return t ? t->play_sound_ex() : 0;
}

int Z7_MP4Play_InputAudioEX(const unsigned char *data, unsigned size, int audio_type)
{
    const z7_sdk_table *t = sdk_module::get();
    return t ? t->input_audio_ex(data, size, audio_type) : 0;
}

int Z7_MP4Play_StopSoundEX(void)
{
    // A sound output never opened needs no module to be closed.
    const z7_sdk_table *t = sdk_module::loaded();
    return t ? t->stop_sound_ex() : 1;
}

} // extern "C"
