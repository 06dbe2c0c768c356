#include "parent_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Field 22 of /proc/<pid>/stat: start time in clock ticks since boot. A
// reused pid has another start time.
unsigned long long process_start_time(long pid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%ld/stat", pid);
    FILE *f = fopen(path, "re");
    if (!f)
        return 0;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    fclose(f);
    buf[n] = '\0';
    // The command name is in parentheses and may hold spaces: skip past it.
    const char *p = strrchr(buf, ')');
    if (!p)
        return 0;
    ++p;
    // After ')' come fields 3, 4, ...; the start time is field 22.
    int field = 2;
    unsigned long long value = 0;
    while (*p && field < 22) {
        while (*p == ' ')
            ++p;
        ++field;
        if (field == 22) {
            sscanf(p, "%llu", &value);
            break;
        }
        while (*p && *p != ' ')
            ++p;
    }
    return value;
}

} // namespace

parent_process::~parent_process()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool parent_process::open()
{
    long ppid = long(getppid());
    // Parent already gone: this process was handed to init or a subreaper.
    if (ppid <= 1)
        return false;
#ifdef SYS_pidfd_open
    int fd = int(syscall(SYS_pidfd_open, pid_t(ppid), 0));
    if (fd >= 0) {
        // The parent may have ended (and its pid been reused) between the two
        // calls; the parent id changes when it ends, so check it again.
        if (long(getppid()) != ppid) {
            close(fd);
            return false;
        }
        m_fd = fd;
        m_pid = ppid;
        return true;
    }
#endif
    unsigned long long start = process_start_time(ppid);
    if (start == 0 || long(getppid()) != ppid)
        return false;
    m_pid = ppid;
    m_start_time = start;
    return true;
}

bool parent_process::has_ended() const
{
    if (m_fd >= 0) {
        pollfd p{m_fd, POLLIN, 0};
        return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR));
    }
    if (m_pid > 0) {
        if (long(getppid()) != m_pid)
            return true;
        return process_start_time(m_pid) != m_start_time;
    }
    return false;
}

} // namespace platform
