#include "client_endings.h"

#include <QtDebug>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Three clients run at most; spare slots cover starts that fail.
const int kSlots = 16;
// How long the clients get to end on SIGTERM before they are killed.
const long kGraceNs = 100L * 1000 * 1000;
// How long the ending waits for the clients' objects to record their ends.
const long kRecordWaitNs = 2000L * 1000 * 1000;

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

// The signal only wakes the ending thread: the clients' ends are taken by
// their own process objects, which log each real exit code. A handler that
// reaped the children itself left those objects a status they never got.
int g_wake[2] = {-1, -1};

void on_end_signal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    if (write(g_wake[1], &b, 1) < 0) {
        // A full pipe already holds an ending.
    }
    errno = saved;
}

// The child's state without reaping it: its process object still reaps it.
enum class child_state { running, ended, gone };

child_state peek(pid_t pid, siginfo_t *info)
{
    *info = siginfo_t{};
    if (waitid(P_PID, id_t(pid), info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return child_state::gone; // reaped already (or no child of ours)
    return info->si_pid == pid ? child_state::ended : child_state::running;
}

bool still_held(int i, pid_t pid)
{
    return g_slots[i].state.load() == 2 && g_slots[i].pid.load() == pid;
}

void end_clients(int sig)
{
    pid_t pids[kSlots];
    int count = 0;
    for (int i = 0; i < kSlots; ++i) {
        pids[i] = g_slots[i].state.load() == 2 ? g_slots[i].pid.load() : 0;
        if (pids[i] > 0) {
            ::kill(pids[i], SIGTERM);
            ++count;
        }
    }
    qDebug("Ending on signal %d: %d client(s) asked to end.", sig, count);

    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool killed[kSlots] = {};
    for (;;) {
        bool recorded = true;
        const bool late = elapsed_ns(start) > kGraceNs;
        for (int i = 0; i < kSlots; ++i) {
            if (pids[i] <= 0 || !still_held(i, pids[i]))
                continue;
            // Each ended client is released by its own object once that has
            // recorded how it ended.
            recorded = false;
            siginfo_t info;
            if (late && !killed[i] && peek(pids[i], &info) == child_state::running) {
                ::kill(pids[i], SIGKILL);
                killed[i] = true;
                qWarning("Ending: client %d did not end within %ld ms, killed.", int(pids[i]),
                         kGraceNs / 1000000);
            }
        }
        if (recorded || elapsed_ns(start) > kRecordWaitNs)
            break;
        sleep_ns(2 * 1000 * 1000);
    }

    // What a busy client thread could not record in time is recorded here.
    for (int i = 0; i < kSlots; ++i) {
        if (pids[i] <= 0 || !still_held(i, pids[i]))
            continue;
        siginfo_t info;
        switch (peek(pids[i], &info)) {
        case child_state::ended:
            if (info.si_code == CLD_EXITED)
                qDebug("Ending: client %d ended with exit code %d.", int(pids[i]), info.si_status);
            else
                qDebug("Ending: client %d ended by signal %d.", int(pids[i]), info.si_status);
            break;
        case child_state::running:
            qWarning("Ending: client %d still runs.", int(pids[i]));
            break;
        case child_state::gone:
            break;
        }
        if (g_slots[i].has_socket.load()) {
            struct stat st
            {
            };
            if (::lstat(g_slots[i].socket, &st) == 0 && S_ISSOCK(st.st_mode))
                ::unlink(g_slots[i].socket);
        }
    }
}

void ending_thread()
{
    unsigned char b = 0;
    ssize_t got;
    while ((got = read(g_wake[0], &b, 1)) < 0 && errno == EINTR) {
    }
    if (got != 1)
        return; // the pipe is broken: the clients end by themselves
    const int sig = b;
    end_clients(sig);
    // Ends as the signal would have ended it.
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

} // namespace

namespace client_endings {

void install()
{
    if (pipe2(g_wake, O_CLOEXEC) != 0) {
        qCritical("Ending: no pipe (%s), the clients are left to end by themselves.",
                  strerror(errno));
        return;
    }
    // A burst of signals must never block the handler.
    fcntl(g_wake[1], F_SETFL, fcntl(g_wake[1], F_GETFL) | O_NONBLOCK);
    std::thread(ending_thread).detach();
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
