/*
 * Ignores SIGPIPE for the whole process, then makes standard error non-blocking, but only when it
 * is a pipe or socket.
 */
#include "std_streams.h"

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void detach_std_streams()
{
    std::signal(SIGPIPE, SIG_IGN);
    struct stat st;
    if (fstat(STDERR_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        const int flags = fcntl(STDERR_FILENO, F_GETFL);
        if (flags >= 0)
            fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
    }
}
