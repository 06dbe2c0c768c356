#pragma once

// Read-only view into the playback SDK for tests and diagnostics; the program
// itself uses only the operations of z7_play_sdk.h.

#include <QImage>

#include <cstdint>

namespace playsdk_inspect {

struct port_stats
{
    bool in_use = false;
    bool stream_open = false;
    uint64_t frames_in = 0;      // accepted by InputDataEx
    uint64_t frames_refused = 0; // refused by InputDataEx (malformed or buffer full)
    uint64_t frames_taken = 0;   // through the decoder, whatever came of them
    uint64_t frames_decoded = 0; // pictures out of the decoder
    uint64_t frames_dropped = 0; // frames the decoder skipped (waiting for a key frame)
    uint64_t frames_skipped = 0; // decoded, left out by a live display catching up
    uint64_t frames_displayed = 0;
    uint64_t frames_drawn = 0;       // displayed pictures that reached a window
    uint64_t frames_drawn_shm = 0;   // of those, sent through X shared memory
    uint64_t frames_redrawn = 0;     // last picture drawn again (window exposed or resized)
    uint64_t callbacks_answered = 0; // new display callbacks given the picture on screen
    uint64_t scaler_builds = 0;      // drawing scalers made (one per picture or window size)
    uint64_t input_buffers = 0;      // frame buffers made by InputDataEx (the rest are reused)
    int display_threads = 0;         // running display threads of the port
    int decode_threads = 0;          // running decode threads of the port
    int width = 0;                   // of the last decoded picture
    int height = 0;
};

int port_count();
// False for a port number out of range.
bool stats(int port, port_stats *out);
// The last displayed picture of the port at its own size; null when none.
QImage last_picture(int port);

struct sound_stats
{
    bool open = false;
    bool null_sink = false;
    uint64_t blocks_in = 0;
    uint64_t blocks_refused = 0;
    uint64_t blocks_played = 0;
};

sound_stats sound();

} // namespace playsdk_inspect
