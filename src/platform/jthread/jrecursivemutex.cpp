/*
 * Forwards to std::recursive_mutex; each Lock() needs its own Unlock().
 */
#include "jrecursivemutex.h"

namespace jthread {

void JRecursiveMutex::Lock()
{
    m_mutex.lock();
}

void JRecursiveMutex::Unlock()
{
    m_mutex.unlock();
}

} // namespace jthread
