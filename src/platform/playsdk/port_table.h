#pragma once

#include <memory>
#include <mutex>
#include <vector>

namespace playsdk {

class play_port;

// Every port of the process. Ports are handed out in turn, so a port that was
// just freed is the last to be taken again: a frame still on its way to a
// closed tile cannot land in another one.
class port_table
{
public:
    // Enough for 36 live tiles, 36 playback tiles and a preview, with room
    // for ports still in use while a layout is rebuilt.
    static constexpr int kPortCount = 128;

    static port_table &instance();
    ~port_table();

    int acquire();
    // Stops the port and frees it; false when it was not in use.
    bool release(int port);
    // The port when it is in use, else null.
    play_port *in_use(int port);
    play_port *at(int port);

private:
    port_table();

    std::mutex m_mutex;
    std::vector<std::unique_ptr<play_port>> m_ports;
    std::vector<bool> m_used;
    int m_next = 0;
};

} // namespace playsdk
