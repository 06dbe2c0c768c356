/*
 * Implements a scripted capture device whose samples follow from their position alone, so a test
 * can compute what it should receive. The device keeps its counters and remaining amounts in the
 * shared state, which lets a second device carry on where the first stopped.
 */
#include "talk_fixture.h"

namespace talk_test {

int16_t sample_at(uint64_t i)
{
    // Positions 0, 1 and 2 give 0, 28403 and -8730.
    return int16_t(uint16_t((i * 2654435761u) >> 7));
}

bool fake_device_state::all_given()
{
    std::lock_guard<std::mutex> lock(mutex);
    return next_chunk >= chunks.size();
}

fake_capture::fake_capture(std::shared_ptr<fake_device_state> state) : m_state(std::move(state))
{
    ++m_state->made;
}

fake_capture::~fake_capture()
{
    ++m_state->destroyed;
}

bool fake_capture::open()
{
    return m_state->fail_step != fake_device_state::open;
}

bool fake_capture::set_format(unsigned rate, unsigned period_frames, unsigned periods)
{
    return m_state->fail_step != fake_device_state::format && rate == 8000 && period_frames > 0 &&
           periods > 0;
}

bool fake_capture::start()
{
    return m_state->fail_step != fake_device_state::start;
}

long fake_capture::read(int16_t *out, size_t max_frames)
{
    ++m_state->reads;
    if (m_state->fail_step == fake_device_state::read)
        return -1;
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (m_state->next_chunk >= m_state->chunks.size())
        return 0;
    // Reduced in place: 700 with room for 320 is handed out as 320, 320 and 60. An amount of 0
    // yields one empty read and is then passed.
    int &chunk = m_state->chunks[m_state->next_chunk];
    const size_t n = std::min(size_t(chunk), max_frames);
    for (size_t i = 0; i < n; ++i)
        out[i] = sample_at(m_state->given++);
    chunk -= int(n);
    if (chunk == 0)
        ++m_state->next_chunk;
    return long(n);
}

} // namespace talk_test
