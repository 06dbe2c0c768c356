#pragma once

#include "platform/jthread/jthread.h"

#include <atomic>

// The library's watchdog thread: runs one plain function, which returns once
// the stop flag it watches is set.
class CClientPacketRecvThread : public jthread::JThread
{
public:
    typedef void (*Body)();

    ~CClientPacketRecvThread() override;
    // Set before Start.
    void SetBody(Body body, std::atomic<bool> *stop)
    {
        m_body = body;
        m_stop = stop;
    }

protected:
    void *Thread() override;

private:
    Body m_body = nullptr;
    std::atomic<bool> *m_stop = nullptr;
};
