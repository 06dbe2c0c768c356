#include "rtsp_log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

void rtsp_log(const char *fmt, ...)
{
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n <= 0)
        return;
    size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    // Standard output may be shared with other writers, so it is never made
    // non-blocking; a line smaller than PIPE_BUF goes out only when the pipe has
    // room for it.
    pollfd p{STDOUT_FILENO, POLLOUT, 0};
    if (poll(&p, 1, 0) != 1 || !(p.revents & POLLOUT))
        return;
    ssize_t w;
    do {
        w = write(STDOUT_FILENO, line, len);
    } while (w < 0 && errno == EINTR);
}
