/*
 * Keeps one process-wide maximum, 10 until set() changes it, in an atomic that can be read from
 * other threads without a lock.
 */
#include "real_play_delay.h"

#include <atomic>

namespace playsdk {
namespace real_play_delay {

namespace {
std::atomic<int> g_max{10};
}

bool set(int min_frames, int normal_frames, int max_frames)
{
    if (min_frames < 0 || normal_frames < min_frames || max_frames < normal_frames ||
        max_frames < 1 || max_frames > 200)
        return false;
    // Only the maximum is kept; the other two just have to be in order.
    g_max = max_frames;
    return true;
}

int max_frames()
{
    return g_max;
}

} // namespace real_play_delay
} // namespace playsdk
