/*
 * Answers questions a process has about itself, each straight from the kernel through /proc or a
 * system call and with nothing kept between calls.
 */
#include "process_info.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace platform {

std::string executable_path()
{
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // A path that exactly fills the buffer cannot be told from a cut one: 256 bytes in 256 are
        // read again with 512.
        if (size_t(n) < buf.size())
            return std::string(buf.data(), size_t(n));
        // Truncated: readlink gives no length, so grow and try again.
        if (buf.size() >= (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
}

long current_pid()
{
    return long(getpid());
}

long current_tid()
{
    return long(syscall(SYS_gettid));
}

bool debugger_attached()
{
    // Only raw system calls: this runs inside fatal-signal handlers.
    int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0)
        return false;
    // The read left one byte free for this terminator, which strstr relies on.
    buf[n] = '\0';
    const char *p = strstr(buf, "TracerPid:");
    if (!p)
        return false;
    p += strlen("TracerPid:");
    while (*p == ' ' || *p == '\t')
        ++p;
    // The first digit decides: 0 means no tracer, 4312 means one.
    return *p >= '1' && *p <= '9';
}

} // namespace platform
