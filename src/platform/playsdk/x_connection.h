#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <xcb/xcb.h>

namespace playsdk {

// The playback SDK's own connection to the X display, shared by every port
// that draws into an X11 window, so the display threads never share Qt's.
// One thread reads its events and hands each to the window it names.
class x_connection
{
public:
    // The shared connection; null when the display cannot be reached. It
    // lives as long as someone holds it.
    static std::shared_ptr<x_connection> get();
    ~x_connection();
    x_connection(const x_connection &) = delete;
    x_connection &operator=(const x_connection &) = delete;

    xcb_connection_t *conn() const { return m_conn; }
    // The server offers MIT-SHM and it has not failed for us.
    bool shm() const { return m_shm; }
    void shm_failed() { m_shm = false; }

    using handler = std::function<void(const xcb_generic_event_t *)>;
    // Asks for the window's expose and structure events (for this connection
    // only; other clients keep theirs) and hands them, and errors naming the
    // window, to h on the event thread. A window may have several watchers
    // (a port that plays into it again makes a new target before the old one
    // goes). Returns the watch's id.
    uint64_t watch(uint32_t window, handler h);
    // After it returns, the watch's handler runs no more.
    void unwatch(uint64_t id);

    // After the display was lost: ends the shared connection's event thread
    // and waits for it, so that no thread of ours is left unjoined when the
    // process ends. The connection stays for its holders; every call on it
    // fails from then on.
    static void end_after_loss();

private:
    explicit x_connection(xcb_connection_t *conn);
    void event_loop();
    void dispatch(const xcb_generic_event_t *ev);
    void join_events();

    xcb_connection_t *m_conn = nullptr;
    uint32_t m_self = 0; // our own window: ending the event thread goes through it
    std::atomic<bool> m_shm{false};
    std::mutex m_mutex; // held while a handler runs
    struct watcher
    {
        uint32_t window;
        handler h;
    };
    std::map<uint64_t, watcher> m_watch;
    uint64_t m_next_id = 1;
    std::mutex m_thread_mutex; // the event thread's handle, joined once
    std::thread m_thread;
};

} // namespace playsdk
