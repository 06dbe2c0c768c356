#pragma once

#include <mutex>

namespace jthread {

// A plain (not re-entrant) lock.
class JMutex
{
public:
    JMutex() = default;
    JMutex(const JMutex &) = delete;
    JMutex &operator=(const JMutex &) = delete;

    void Lock();
    void Unlock();

private:
    std::mutex m_mutex;
};

// Holds a JMutex (or JRecursiveMutex) for one scope.
template <class M>
class JLocker
{
public:
    explicit JLocker(M &m) : m_m(m) { m_m.Lock(); }
    ~JLocker() { m_m.Unlock(); }
    JLocker(const JLocker &) = delete;
    JLocker &operator=(const JLocker &) = delete;

private:
    M &m_m;
};

} // namespace jthread
