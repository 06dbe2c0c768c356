#pragma once

#include <mutex>

namespace jthread {

// A lock its holder may take again (the send path appends under it and
// flushes, which takes it once more).
class JRecursiveMutex
{
public:
    JRecursiveMutex() = default;
    JRecursiveMutex(const JRecursiveMutex &) = delete;
    JRecursiveMutex &operator=(const JRecursiveMutex &) = delete;

    void Lock();
    void Unlock();

private:
    std::recursive_mutex m_mutex;
};

} // namespace jthread
