#pragma once

#include <QMutex>

#include <atomic>
#include <cstdint>

// What the process's stream protocol sockets have to read, kept in one
// level-triggered epoll set: a task run learns whether its socket has input
// without a system call on that socket, and one look at the set serves every
// connection whose run falls into the same millisecond.
class flink_ready_set
{
public:
    // One socket's place in the set; owned by its connection.
    struct entry
    {
        // The last look saw input, a hang-up or an error; cleared by the
        // connection once a read found the socket dry.
        std::atomic<bool> readable{false};
        int fd = -1;
    };

    static flink_ready_set &instance();

    // False when the socket cannot be watched; the connection then asks its
    // socket itself.
    bool add(entry *e, int fd);
    // Before the socket is closed.
    void remove(entry *e);
    // Whether e's socket had something to read at the last look. A look at
    // the set is made unless one was made in this millisecond; fresh asks
    // for a look of its own (a handshake waits for its answer).
    bool readable(entry *e, bool fresh);

    // Looks at the set taken so far, for tests.
    uint64_t looks() const { return m_looks.load(); }

private:
    flink_ready_set() = default;
    void look_locked(uint64_t now_ms);

    QMutex m_mutex; // guards the epoll set's members against their removal
    int m_epoll = -1;
    int m_count = 0;
    uint64_t m_last_look_ms = 0;
    std::atomic<uint64_t> m_looks{0};
};
