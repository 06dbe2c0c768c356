#include <platform/system/parent_process.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

void sleep_ms(int ms)
{
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

// Runs body in a grandchild whose parent (the child) ends after
// parent_life_ms; the grandchild reports one byte through the pipe.
char run_in_grandchild(int parent_life_ms, char (*body)())
{
    int fds[2];
    if (pipe(fds) != 0)
        return '?';
    pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        if (fork() == 0) {
            char c = body();
            (void)!write(fds[1], &c, 1);
            _exit(0);
        }
        sleep_ms(parent_life_ms);
        _exit(0);
    }
    close(fds[1]);
    waitpid(child, nullptr, 0);
    char c = '?';
    if (read(fds[0], &c, 1) != 1)
        c = '?';
    close(fds[0]);
    return c;
}

} // namespace

TEST(ParentProcess, ReportsTheEndOfItsParent)
{
    char result = run_in_grandchild(300, [] {
        platform::parent_process parent;
        if (!parent.open())
            return 'o';
        if (parent.has_ended())
            return 'e'; // parent still alive here
        for (int i = 0; i < 300; ++i) {
            if (parent.has_ended())
                return 'y';
            sleep_ms(10);
        }
        return 'n';
    });
    EXPECT_EQ(result, 'y');
}

TEST(ParentProcess, AnEndedParentGivesNoHandle)
{
    char result = run_in_grandchild(0, [] {
        // Wait until the parent has gone and this process was handed on.
        for (int i = 0; i < 300 && getppid() != 1; ++i) {
            platform::parent_process probe;
            sleep_ms(10);
            if (!probe.open())
                break;
        }
        sleep_ms(100);
        platform::parent_process parent;
        // Adopted by init: nothing to watch. Adopted by a subreaper: that
        // process is alive, so it is never reported as ended.
        if (!parent.open())
            return 'n';
        return parent.has_ended() ? 'e' : 'a';
    });
    EXPECT_TRUE(result == 'n' || result == 'a') << result;
}

TEST(ParentProcess, ClosedHandleNeverReportsAnEnd)
{
    platform::parent_process parent;
    EXPECT_FALSE(parent.is_open());
    EXPECT_FALSE(parent.has_ended());
}
