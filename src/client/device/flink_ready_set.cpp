#include "flink_ready_set.h"

#include <client/common/system_util.h>

#include <QtGlobal>

#include <cerrno>
#include <sys/epoll.h>
#include <unistd.h>

flink_ready_set &flink_ready_set::instance()
{
    // Never destroyed: connections may outlive static destruction order.
    static auto *set = new flink_ready_set;
    return *set;
}

bool flink_ready_set::add(entry *e, int fd)
{
    QMutexLocker lock(&m_mutex);
    if (m_epoll < 0) {
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll < 0) {
            qCritical("epoll_create1 failed: %d.", errno);
            return false;
        }
    }
    epoll_event ev = {};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.ptr = e;
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) != 0) {
        qCritical("epoll_ctl add failed: %d.", errno);
        return false;
    }
    e->fd = fd;
    // Whatever came before the socket was watched is found by the first look.
    e->readable.store(true);
    ++m_count;
    return true;
}

void flink_ready_set::remove(entry *e)
{
    QMutexLocker lock(&m_mutex);
    if (e->fd < 0)
        return;
    epoll_event ev = {};
    epoll_ctl(m_epoll, EPOLL_CTL_DEL, e->fd, &ev);
    e->fd = -1;
    e->readable.store(false);
    --m_count;
}

bool flink_ready_set::readable(entry *e, bool fresh)
{
    if (e->fd < 0)
        return false;
    const uint64_t now = system_util::now_ms();
    {
        QMutexLocker lock(&m_mutex);
        if (fresh || now != m_last_look_ms)
            look_locked(now);
    }
    return e->readable.load();
}

void flink_ready_set::look_locked(uint64_t now_ms)
{
    m_last_look_ms = now_ms;
    ++m_looks;
    constexpr int kEvents = 64;
    epoll_event events[kEvents];
    // More ready sockets than events: level-triggered epoll hands out the
    // rest in the next call. Bounded by the sockets in the set.
    const int rounds = 2 + m_count / kEvents;
    for (int round = 0; round < rounds; ++round) {
        const int n = epoll_wait(m_epoll, events, kEvents, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qCritical("epoll_wait failed: %d.", errno);
            return;
        }
        for (int i = 0; i < n; ++i)
            static_cast<entry *>(events[i].data.ptr)->readable.store(true);
        if (n < kEvents)
            return;
    }
}
