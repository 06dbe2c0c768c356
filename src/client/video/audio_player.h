#pragma once

struct kuvo_frame_hdr;

// The one sound output that camera audio of the tiles and the talk receive
// path share. Opened by the first instance() call, closed at process exit.
class audio_player
{
public:
    static audio_player *instance();
    ~audio_player();
    audio_player(const audio_player &) = delete;
    audio_player &operator=(const audio_player &) = delete;

    // One 320-byte G.711 block behind the header; shorter frames are not
    // played. Any thread.
    void input(const kuvo_frame_hdr *frame);

private:
    audio_player();
};
