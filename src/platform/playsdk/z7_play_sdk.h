#pragma once

// Playback SDK: decodes whole frames of one stream per port and draws them
// into a native window; plus one shared sound output for G.711 audio.
//
// Threads: every call may be made from any thread, also while another thread
// feeds the same port. Z7_MP4Play_Play must come from the GUI thread (or while
// the GUI thread runs its event loop), since it looks up the tile's widget.
// Results: 1 for success and 0 for failure unless a function says otherwise.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Native window handle of a tile: the X11 window id, or Qt's WId of the widget
// under platforms without real windows. 0 decodes without drawing.
typedef uintptr_t Z7_WND;

// Picture format of the display callback: planar 4:2:0 (Y, then U, then V,
// without row padding), size = width * height * 3 / 2.
#define Z7_PICTURE_I420 3

// Called on the port's display thread for each displayed picture. The buffer is
// valid only during the call. The callback may call Z7_MP4Play_SetDisplayCallBack
// (also with null), Z7_MP4Play_ConvertToJpgFileEx, and Z7_MP4Play_CloseStream or
// Z7_MP4Play_Stop of its own port from inside. It must not wait for a thread
// that may close or stop the port: those calls wait for a running callback.
typedef void (*Z7_DisplayCallBack)(int port, const char *buf, int size, int width, int height,
                                   int stamp_ms, int type, int reserved);

// A free port (>= 0), or -1 when every port is taken.
int Z7_MP4Play_GetFreePort(void);
int Z7_MP4Play_SetStreamOpenMode(int port, int mode);
// Decoded pictures held between decoding and display (1 to 200).
int Z7_MP4Play_SetPlayerBufNumber(int port, int num);
// Process-wide: minimum, normal and maximum delay of live display in frames.
int Z7_MP4Play_SetRealPlayDelay(int min_frames, int normal_frames, int max_frames);
// While the stream is open the port draws its last picture again whenever the
// window is exposed or resized (or the zoom changes), also when no new
// picture comes. Under X11 the window itself must not be painted by the
// toolkit, or its paint may cover the picture.
int Z7_MP4Play_Play(int port, Z7_WND wnd);
// header: the 28-byte stream header (first value 0xAA010000); buf_size: bytes
// of undecoded frames the stream may hold.
int Z7_MP4Play_OpenStream(int port, const unsigned char *header, unsigned header_size,
                          unsigned buf_size);
// One whole frame: the 36-byte frame header and its payload. The data is
// copied; 0 when the frame is malformed or the stream buffer is full. Frames of
// a picture larger than 8192 x 4320 (or 8192 on a side) are dropped without
// decoding, with one log line per port.
int Z7_MP4Play_InputDataEx(int port, const unsigned char *data, unsigned size);
// Both return once no callback of the stream runs any more (unless called
// from inside that callback).
int Z7_MP4Play_CloseStream(int port);
int Z7_MP4Play_Stop(int port);
// Shows the rectangle (in a 1000 x 1000 picture space) over the whole window;
// enable 0 shows the whole picture.
int Z7_MP4Play_LocalZoom(int port, int enable, int left, int top, int width, int height);
// Speed codes -4 to 4: 2^code times the recorded pace (0 = normal). Until a
// port gets a speed it shows each picture as soon as it is decoded (live).
int Z7_MP4Play_SetPlaySpeed(int port, int speed);
// A callback set while the stream is open (other than from inside a callback)
// is called with the picture on screen should no new picture come first, so a
// paused picture can be captured; before the stream's first picture it waits.
int Z7_MP4Play_SetDisplayCallBack(int port, Z7_DisplayCallBack cb);
// Writes a picture given by the display callback's values as a JPEG file.
int Z7_MP4Play_ConvertToJpgFileEx(const char *buf, int size, int width, int height, int stamp_ms,
                                  int type, int reserved, const char *path);

// Shared sound output: 8 kHz mono G.711 blocks.
int Z7_MP4Play_PlaySoundEX(void);
// audio_type: 1 G.711 A-law, 2 G.711 u-law.
int Z7_MP4Play_InputAudioEX(const unsigned char *data, unsigned size, int audio_type);
int Z7_MP4Play_StopSoundEX(void);

#ifdef __cplusplus
}
#endif
