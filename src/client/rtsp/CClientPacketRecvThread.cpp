#include "CClientPacketRecvThread.h"

CClientPacketRecvThread::~CClientPacketRecvThread()
{
    // Destroyed at process exit: the body is asked to return so that the
    // base can join it.
    if (m_stop)
        *m_stop = true;
    Join();
}

void *CClientPacketRecvThread::Thread()
{
    ThreadStarted();
    if (m_body)
        m_body();
    return nullptr;
}
