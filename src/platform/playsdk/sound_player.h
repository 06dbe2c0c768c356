#pragma once

#include "playsdk_inspect.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sound {
class pcm_output;
}

namespace playsdk {

// The one sound output of the process: G.711 blocks from any thread are
// decoded at once and played in turn by a thread of its own.
class sound_player
{
public:
    static sound_player &instance();
    ~sound_player();

    bool start();
    // audio_type 1 A-law, 2 u-law; false when not started, malformed or full.
    bool input(const uint8_t *data, size_t size, int audio_type);
    void stop();

    playsdk_inspect::sound_stats stats() const;

private:
    sound_player() = default;
    void play_loop();

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::vector<int16_t>> m_blocks;
    bool m_running = false;
    bool m_null_sink = false;
    std::thread m_thread;
    std::unique_ptr<sound::pcm_output> m_out; // play thread while running
    uint64_t m_in = 0;
    uint64_t m_refused = 0;
    uint64_t m_played = 0;
};

} // namespace playsdk
