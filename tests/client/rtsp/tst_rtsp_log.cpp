// The library's log on standard output.
#include "client/rtsp/rtsp_log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs body in a child whose standard output is the write end of a pipe;
// returns the child's exit status, or -1 when it had to be killed.
int in_child_with_pipe(void (*body)(), int *readEnd)
{
    int p[2];
    if (pipe(p) != 0)
        return -2;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(p[1], STDOUT_FILENO);
        close(p[0]);
        close(p[1]);
        alarm(10); // a writer stuck on the pipe dies here
        body();
        _exit(0);
    }
    close(p[1]);
    *readEnd = p[0];
    int status = 0;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(50000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

TEST(RtspLog, NeverBlocksOnAFullPipe)
{
    int r = -1;
    int status = in_child_with_pipe(
        [] {
            // Fill the pipe without blocking, then log into it.
            int flags = fcntl(STDOUT_FILENO, F_GETFL);
            fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
            char chunk[4096];
            memset(chunk, 'x', sizeof chunk);
            while (write(STDOUT_FILENO, chunk, sizeof chunk) > 0) {
            }
            fcntl(STDOUT_FILENO, F_SETFL, flags);
            for (int i = 0; i < 1000; ++i)
                rtsp_log("line %d\n", i);
            _exit(3);
        },
        &r);
    close(r);
    EXPECT_EQ(status, 3);
}

TEST(RtspLog, CutsALineAt1024Bytes)
{
    int r = -1;
    int status = in_child_with_pipe(
        [] {
            std::string big(3000, 'a');
            rtsp_log("%s", big.c_str());
            _exit(0);
        },
        &r);
    EXPECT_EQ(status, 0);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(r, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(r);
    EXPECT_EQ(out, std::string(1023, 'a'));
}

} // namespace
