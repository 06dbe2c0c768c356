// Entry of the X11 drawing tests: a private Xvfb and a QApplication on the
// xcb platform, so pictures go into real native windows. With
// --xvfb-without-shm the server offers no MIT-SHM extension.
#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts Xvfb on a display it picks itself; its number is read from the pipe.
pid_t start_xvfb(std::string *display, bool without_shm)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        if (without_shm)
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", "-extension", "MIT-SHM", static_cast<char *>(nullptr));
        else
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t got = 0;
    for (int guard = 0; guard < 100 && got < ssize_t(sizeof buf) - 1; ++guard) {
        const ssize_t n = read(fds[0], buf + got, sizeof buf - 1 - size_t(got));
        if (n <= 0)
            break;
        got += n;
        if (std::memchr(buf, '\n', size_t(got)))
            break;
    }
    close(fds[0]);
    if (got <= 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    *display = ":" + std::string(buf, std::strcspn(buf, "\n"));
    return pid;
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    bool without_shm = false;
    for (int i = 1; i < argc; ++i)
        without_shm = without_shm || std::strcmp(argv[i], "--xvfb-without-shm") == 0;
    std::string display;
    const pid_t xvfb = start_xvfb(&display, without_shm);
    if (xvfb < 0) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("LUMI_TEST_XVFB_WITHOUT_SHM", without_shm ? "1" : "0", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int rc;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);
    return rc;
}
