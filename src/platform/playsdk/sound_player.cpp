/*
 * Decodes G.711 blocks on the caller's thread and queues them for one play thread, which writes
 * them to the sound output. The mutex guards the queue, the running flag and the counters, and the
 * condition variable wakes the play thread for a block or for the end. The output is opened before
 * that thread starts and released after it is joined, so the thread writes to it without the lock.
 */
#include "sound_player.h"

#include "platform/sound/g711.h"
#include "platform/sound/pcm_output.h"

namespace playsdk {

namespace {

constexpr unsigned kRate = 8000;
// About two seconds of 320-sample blocks; more means the device stalled.
constexpr size_t kMaxBlocks = 50;
// G.711 has one byte per sample, so this is one second at kRate.
constexpr size_t kMaxBlockBytes = 8000;

} // namespace

sound_player &sound_player::instance()
{
    static sound_player player;
    return player;
}

sound_player::~sound_player()
{
    // Destroying a std::thread that is still joinable would terminate the process.
    stop();
}

bool sound_player::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
        return true;
    m_out = sound::pcm_output::open("default", kRate, 1);
    m_null_sink = m_out->is_null();
    m_running = true;
    m_thread = std::thread([this] { play_loop(); });
    return true;
}

bool sound_player::input(const uint8_t *data, size_t size, int audio_type)
{
    if (!data || size == 0 || size > kMaxBlockBytes || (audio_type != 1 && audio_type != 2)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_refused;
        return false;
    }
    std::vector<int16_t> pcm(size);
    sound::g711_decode(audio_type == 1 ? sound::g711_law::alaw : sound::g711_law::ulaw, data, size,
                       pcm.data());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // When the queue is full the new block is refused; those already waiting keep their place.
        if (!m_running || m_blocks.size() >= kMaxBlocks) {
            ++m_refused;
            return false;
        }
        m_blocks.push_back(std::move(pcm));
        ++m_in;
    }
    m_cv.notify_one();
    return true;
}

void sound_player::play_loop()
{
    for (;;) {
        std::vector<int16_t> block;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait(lock, [this] { return !m_running || !m_blocks.empty(); });
            // Tested before the queue, so a stop wins over waiting blocks.
            if (!m_running)
                return;
            block = std::move(m_blocks.front());
            m_blocks.pop_front();
        }
        // Written outside the lock, so input() and stats() need not wait for the output.
        m_out->write(block.data(), block.size());
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_played;
    }
}

void sound_player::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running && !m_thread.joinable())
            return;
        m_running = false;
        // Blocks not yet played are discarded; one already taken by the play thread is still
        // written.
        m_blocks.clear();
    }
    m_cv.notify_all();
    // Joined with the mutex released, because play_loop() needs it to see the flag and to count
    // its last block.
    if (m_thread.joinable())
        m_thread.join();
    m_out.reset();
}

playsdk_inspect::sound_stats sound_player::stats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    playsdk_inspect::sound_stats s;
    s.open = m_running;
    s.null_sink = m_null_sink;
    s.blocks_in = m_in;
    s.blocks_refused = m_refused;
    s.blocks_played = m_played;
    return s;
}

} // namespace playsdk
