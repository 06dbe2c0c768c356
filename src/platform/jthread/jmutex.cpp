/*
 * Forwards to std::mutex, so the holder must not lock again.
 */
#include "jmutex.h"

namespace jthread {

void JMutex::Lock()
{
    m_mutex.lock();
}

void JMutex::Unlock()
{
    m_mutex.unlock();
}

} // namespace jthread
