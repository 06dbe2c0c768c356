#pragma once

// What the playback SDK's decoder module hands its loader: one table with an
// entry per operation of z7_play_sdk.h. The module brings FFmpeg and its codec
// libraries, so a program maps them only once it opens its first port.

#include "z7_play_sdk.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever an entry changes its meaning; a module of another version
// is refused.
#define Z7_SDK_MODULE_VERSION 2u

// The module's one exported symbol: a function returning the table.
#define Z7_SDK_MODULE_ENTRY "z7_sdk_module_table"

typedef struct z7_sdk_table
{
    uint32_t version;
    uint32_t size; // sizeof(z7_sdk_table) as the module was built
    int (*get_free_port)(void);
    int (*set_stream_open_mode)(int port, int mode);
    int (*set_player_buf_number)(int port, int num);
    int (*set_real_play_delay)(int min_frames, int normal_frames, int max_frames);
    int (*play)(int port, Z7_WND wnd);
    int (*open_stream)(int port, const unsigned char *header, unsigned header_size,
                       unsigned buf_size);
    int (*input_data_ex)(int port, const unsigned char *data, unsigned size);
    int (*close_stream)(int port);
    int (*stop)(int port);
    int (*local_zoom)(int port, int enable, int left, int top, int width, int height);
    int (*set_play_speed)(int port, int speed);
    int (*set_display_callback)(int port, Z7_DisplayCallBack cb);
    int (*convert_to_jpg_file_ex)(const char *buf, int size, int width, int height, int stamp_ms,
                                  int type, int reserved, const char *path);
    int (*play_sound_ex)(void);
    int (*input_audio_ex)(const unsigned char *data, unsigned size, int audio_type);
    int (*stop_sound_ex)(void);
    // The X display is lost: the module's display connection ends its thread.
    void (*display_lost)(void);
} z7_sdk_table;

typedef const z7_sdk_table *(*z7_sdk_module_entry)(void);

#ifdef __cplusplus
}
#endif
