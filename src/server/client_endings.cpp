#include "client_endings.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Three clients run at most; spare slots cover starts that fail.
const int kSlots = 16;
// How long the clients get to end on SIGTERM before they are killed.
const long kGraceNs = 100L * 1000 * 1000;

struct slot
{
    std::atomic<int> state{0}; // 0 free, 1 claimed, 2 has a pid
    std::atomic<pid_t> pid{0};
    std::atomic<bool> has_socket{false};
    char socket[512] = {};
};

slot g_slots[kSlots];

void sleep_ns(long ns)
{
    timespec ts{0, ns};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

long elapsed_ns(const timespec &from)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - from.tv_sec) * 1000000000L + (now.tv_nsec - from.tv_nsec);
}

// Only async-signal-safe calls from here on.
void on_end_signal(int sig)
{
    pid_t pids[kSlots];
    bool gone[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        pids[i] = g_slots[i].state.load() == 2 ? g_slots[i].pid.load() : 0;
        gone[i] = pids[i] <= 0;
        if (!gone[i])
            kill(pids[i], SIGTERM);
    }
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        bool all = true;
        for (int i = 0; i < kSlots; ++i) {
            if (gone[i])
                continue;
            int status = 0;
            const pid_t r = waitpid(pids[i], &status, WNOHANG);
            if (r == pids[i] || (r < 0 && errno == ECHILD))
                gone[i] = true;
            else
                all = false;
        }
        if (all || elapsed_ns(start) > kGraceNs)
            break;
        sleep_ns(2 * 1000 * 1000);
    }
    for (int i = 0; i < kSlots; ++i) {
        if (!gone[i])
            kill(pids[i], SIGKILL);
        if (pids[i] > 0 && g_slots[i].has_socket.load())
            unlink(g_slots[i].socket);
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

namespace client_endings {

void install()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

int add(qint64 pid)
{
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (g_slots[i].state.compare_exchange_strong(expected, 1)) {
            g_slots[i].has_socket.store(false);
            g_slots[i].pid.store(pid_t(pid));
            g_slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void set_socket(int slot_index, const QByteArray &path)
{
    if (slot_index < 0 || slot_index >= kSlots ||
        path.size() >= int(sizeof g_slots[slot_index].socket))
        return;
    slot &s = g_slots[slot_index];
    s.has_socket.store(false);
    memcpy(s.socket, path.constData(), size_t(path.size()));
    s.socket[path.size()] = '\0';
    s.has_socket.store(true);
}

void remove(int slot_index)
{
    if (slot_index < 0 || slot_index >= kSlots)
        return;
    // The file goes before the slot lets go of it: an ending signal in
    // between would find the slot free and leave the file, as the service
    // ends from the handler before the client's thread removes it.
    slot &s = g_slots[slot_index];
    struct stat st
    {
    };
    if (s.has_socket.load() && ::lstat(s.socket, &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(s.socket);
    s.has_socket.store(false);
    g_slots[slot_index].pid.store(0);
    g_slots[slot_index].state.store(0);
}

} // namespace client_endings
