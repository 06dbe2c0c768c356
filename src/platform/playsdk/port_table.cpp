/*
 * Hands out a fixed set of ports, built once and reused: acquire() marks one used, release() stops
 * it before clearing the mark, and m_mutex guards the marks and the search position.
 */
#include "port_table.h"

#include "play_port.h"

namespace playsdk {

port_table &port_table::instance()
{
    static port_table table;
    return table;
}

port_table::port_table() : m_used(kPortCount, false)
{
    m_ports.reserve(kPortCount);
    for (int i = 0; i < kPortCount; ++i)
        m_ports.push_back(std::make_unique<play_port>(i));
}

port_table::~port_table()
{
    for (auto &p : m_ports)
        p->stop();
}

int port_table::acquire()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int n = 0; n < kPortCount; ++n) {
        // With m_next at 127 and that port taken, n = 1 wraps to port 0.
        const int port = (m_next + n) % kPortCount;
        if (!m_used[port]) {
            m_used[port] = true;
            m_next = (port + 1) % kPortCount;
            return port;
        }
    }
    return -1;
}

bool port_table::release(int port)
{
    if (port < 0 || port >= kPortCount)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_used[port])
            return false;
    }
    // Still marked used while stopping, so acquire() cannot hand it out early; the mutex is free
    // meanwhile, so other ports need not wait.
    m_ports[port]->stop();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_used[port] = false;
    return true;
}

play_port *port_table::in_use(int port)
{
    if (port < 0 || port >= kPortCount)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_used[port] ? m_ports[port].get() : nullptr;
}

play_port *port_table::at(int port)
{
    if (port < 0 || port >= kPortCount)
        return nullptr;
    // Needs no lock, as m_ports stays unchanged after the constructor.
    return m_ports[port].get();
}

} // namespace playsdk
