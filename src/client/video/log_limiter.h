#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

// Lets a message that may come with every frame through at most once a
// second, and tells how many were left out since the last one written; one
// limiter per stream. Any thread.
class log_limiter
{
public:
    static constexpr int64_t kIntervalMs = 1000;

    // True when a line may be written now; *skipped then gets the lines left
    // out since the last one.
    bool allow(int *skipped) { return allowAt(nowMs(), skipped); }

    // The same at a given monotonic time in milliseconds.
    bool allowAt(int64_t nowMs, int *skipped)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mWritten && nowMs - mLastMs < kIntervalMs) {
            ++mSkipped;
            return false;
        }
        mWritten = true;
        mLastMs = nowMs;
        *skipped = mSkipped;
        mSkipped = 0;
        return true;
    }

    // What a line that was let through adds: the count left out before it.
    static std::string skippedNote(int skipped)
    {
        return skipped > 0 ? " (" + std::to_string(skipped) + " like it left out)" : std::string();
    }

private:
    static int64_t nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::mutex mMutex;
    bool mWritten = false;
    int64_t mLastMs = 0;
    int mSkipped = 0;
};
