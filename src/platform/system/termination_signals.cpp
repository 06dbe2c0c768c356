#include "termination_signals.h"

#include "exit_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace platform {

namespace {

const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
std::atomic<int> g_received{0};

void on_termination_signal(int sig)
{
    if (g_received.fetch_add(1) == 0) {
        const unsigned char byte = static_cast<unsigned char>(sig);
        const int saved = errno;
        if (write(g_pipe[1], &byte, 1) == 1) {
            errno = saved;
            return;
        }
    }
    // Asked again (or the orderly ending cannot be reached): no more waiting.
    remove_exit_files();
    _exit(128 + sig);
}

} // namespace

bool install_termination_handler(termination_fn on_signal)
{
    if (g_pipe[0] >= 0 || !on_signal)
        return false;
    if (pipe2(g_pipe, O_CLOEXEC) != 0)
        return false;
    std::thread([on_signal] {
        unsigned char byte = 0;
        for (;;) {
            const ssize_t n = read(g_pipe[0], &byte, 1);
            if (n == 1)
                break;
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
        on_signal(byte);
        // The callback is meant to end the process; should it come back,
        // end it here.
        remove_exit_files();
        _exit(128 + byte);
    }).detach();

    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = on_termination_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        sigaction(sig, &sa, nullptr);
    return true;
}

} // namespace platform
