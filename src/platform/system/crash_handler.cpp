/*
 * Catches fatal signals and uncaught exceptions, gives an installed filter one chance to report
 * them, and ends the process by the matching signal. install_crash_filter does the work that has
 * no place in a handler: it allocates the alternate stack, reads the time zone offset and warms up
 * backtrace(). Both entry points, on_fatal_signal and on_terminate, share g_entered and finish
 * through remove_exit_files and end_by_signal. The output helpers use write() and local buffers,
 * because the heap or stdio may be locked or damaged in a crash.
 */
#include "crash_handler.h"

#include "exit_files.h"
#include "process_info.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {

namespace {

const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

crash_filter_fn g_filter = nullptr;
// Goes to 1 at the first fatal event and never back. Another fatal signal raised inside the filter
// therefore skips the filter and goes straight to the end of the process.
std::atomic<int> g_entered{0};
long g_utc_offset = 0; // seconds east of UTC, read at install time

size_t raw_len(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

void write_all(int fd, const char *data, size_t len)
{
    while (len > 0) {
        // write() may take only part of the data, so the rest is offered again. Any error but
        // EINTR ends the attempt silently, as there is nowhere left to report it.
        ssize_t n = write(fd, data, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        len -= size_t(n);
    }
}

void write_text(int fd, const char *text)
{
    write_all(fd, text, raw_len(text));
}

// Formats value in the base into out (at least 24 bytes), returns out.
char *format_unsigned(unsigned long long value, unsigned base, char *out)
{
    char tmp[32];
    int n = 0;
    // Digits come out lowest first and are turned round below: 26 in base 16 gives "a", "1", then
    // "1a". The body runs once even for 0, which gives "0".
    do {
        unsigned digit = unsigned(value % base);
        tmp[n++] = char(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value && n < 31);
    int i = 0;
    while (n > 0)
        out[i++] = tmp[--n];
    out[i] = '\0';
    return out;
}

void write_number(int fd, long long value)
{
    char buf[32];
    if (value < 0) {
        write_text(fd, "-");
        value = -value;
    }
    write_text(fd, format_unsigned((unsigned long long)value, 10, buf));
}

void write_hex(int fd, unsigned long long value)
{
    char buf[32];
    write_text(fd, "0x");
    write_text(fd, format_unsigned(value, 16, buf));
}

const char *signal_name(int sig)
{
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGSYS:
        return "SIGSYS";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "signal";
    }
}

// Restores the default action and raises the signal again, so the parent sees the real cause and a
// core dump stays possible. A signal is blocked while its own handler runs; without the
// unblocking, raise would only leave it pending.
void end_by_signal(int sig)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Reached only if the signal did not end the process. 128 + sig is the shell's convention: 139
    // for SIGSEGV, 11 on Linux.
    _exit(128 + sig);
}

void on_fatal_signal(int sig, siginfo_t *si, void *uc)
{
    if (g_entered.exchange(1) == 0 && g_filter) {
        crash_info info;
        info.signal = sig;
        info.code = si ? si->si_code : 0;
        info.address = si ? si->si_addr : nullptr;
        info.context = uc;
        g_filter(&info);
    }
    // Has to come before the end by signal, which runs no destructors or atexit functions.
    remove_exit_files();
    end_by_signal(sig);
}

void on_terminate()
{
    const char *text = "uncaught exception";
    // The text is copied because the exception may be gone after its catch block. strncpy writes
    // at most 511 bytes, so the last byte keeps its static zero and ends the string.
    static char what_buf[512];
    if (std::exception_ptr ep = std::current_exception()) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception &e) {
            strncpy(what_buf, e.what(), sizeof(what_buf) - 1);
            text = what_buf;
        } catch (...) {
            text = "uncaught exception of unknown type";
        }
    }
    if (g_entered.exchange(1) == 0 && g_filter) {
        crash_info info;
        info.signal = SIGABRT;
        info.exception_text = text;
        g_filter(&info);
    }
    remove_exit_files();
    end_by_signal(SIGABRT);
}

} // namespace

void install_crash_filter(crash_filter_fn filter)
{
    // Set before the handlers go in, so the first signal already finds it.
    g_filter = filter;

    // Load what backtrace() needs now, not inside a handler.
    void *frames[4];
    backtrace(frames, 4);

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    // The offset stays as read here, even if daylight saving changes later.
    g_utc_offset = local.tm_gmtoff;

    // A separate stack, so a stack overflow still reaches the handler.
    static char *alt_stack = static_cast<char *>(malloc(SIGSTKSZ * 4));
    // Never freed, since the kernel may switch to it until the process ends. The static pointer
    // makes a second install reuse the same block. sigaltstack applies to the calling thread.
    if (alt_stack) {
        stack_t ss;
        memset(&ss, 0, sizeof(ss));
        ss.ss_sp = alt_stack;
        ss.ss_size = SIGSTKSZ * 4;
        sigaltstack(&ss, nullptr);
    }

    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = on_fatal_signal;
    // SA_SIGINFO brings the fault address and the machine context, SA_ONSTACK selects the
    // alternate stack.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kFatalSignals)
        sigaction(sig, &sa, nullptr);

    std::set_terminate(on_terminate);
}

bool write_process_dump(int fd, const crash_info *info)
{
    if (fd < 0)
        return false;
    write_text(fd, "Crash dump\n");
    if (info) {
        write_text(fd, "signal: ");
        write_number(fd, info->signal);
        write_text(fd, " (");
        write_text(fd, signal_name(info->signal));
        write_text(fd, ")\ncode: ");
        write_number(fd, info->code);
        write_text(fd, "\nfault address: ");
        write_hex(fd, (unsigned long long)(uintptr_t)info->address);
        write_text(fd, "\n");
#if defined(__x86_64__)
        // The context is null for an uncaught exception, which has no interrupted machine state to
        // show.
        if (info->context) {
            const ucontext_t *uc = static_cast<const ucontext_t *>(info->context);
            write_text(fd, "instruction pointer: ");
            write_hex(fd, (unsigned long long)uc->uc_mcontext.gregs[REG_RIP]);
            write_text(fd, "\nstack pointer: ");
            write_hex(fd, (unsigned long long)uc->uc_mcontext.gregs[REG_RSP]);
            write_text(fd, "\n");
        }
#endif
        if (info->exception_text) {
            write_text(fd, "exception: ");
            write_text(fd, info->exception_text);
            write_text(fd, "\n");
        }
    }
    write_text(fd, "process: ");
    write_number(fd, current_pid());
    write_text(fd, "\nthread: ");
    write_number(fd, current_tid());
    write_text(fd, "\n\nbacktrace:\n");
    void *frames[64];
    int count = backtrace(frames, 64);
    // Writes straight to the descriptor, without the malloc that backtrace_symbols() needs.
    backtrace_symbols_fd(frames, count, fd);

    write_text(fd, "\nmemory map:\n");
    // Load addresses can differ from run to run; the map relates the addresses above to their
    // modules.
    int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (maps >= 0) {
        char buf[4096];
        ssize_t n;
        while ((n = read(maps, buf, sizeof(buf))) > 0)
            write_all(fd, buf, size_t(n));
        close(maps);
    }
    return true;
}

void debug_output_raw(const char *text)
{
    write_text(STDERR_FILENO, text);
}

void format_local_time_raw(char *out)
{
    // localtime() is not safe in a handler: shift UTC by the offset read at
    // install time and convert the day count by hand.
    long long t = (long long)time(nullptr) + g_utc_offset;
    long long days = t / 86400;
    long long secs = t % 86400;
    // Division rounds toward zero, so times before 1970 need a correction: t = -1 gives day 0 and
    // -1 seconds, which become day -1 and 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
    long long z = days + 719468;
    // Years start on 1 March here, which puts the leap day last. Day 11017 gives z = 730485, era 5
    // and doe 0, hence year 2000, mp 0, and 1 March.
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    long long d = doy - (153 * mp + 2) / 5 + 1;
    long long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so the calendar year is one higher.
    if (m <= 2)
        ++y;
    long long hh = secs / 3600, mm = (secs / 60) % 60, ss = secs % 60;
    // The digits in output order; -1 stands for the hyphen.
    long long parts[] = {y / 1000 % 10, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10,
                         d / 10,        d % 10,       -1,          hh / 10, hh % 10, mm / 10,
                         mm % 10,       ss / 10,      ss % 10};
    for (int i = 0; i < 15; ++i)
        out[i] = parts[i] < 0 ? '-' : char('0' + parts[i]);
    out[15] = '\0';
}

bool make_dirs_raw(const char *path)
{
    char buf[4096];
    size_t len = raw_len(path);
    if (len == 0 || len >= sizeof(buf))
        return false;
    memcpy(buf, path, len + 1);
    // Cuts the path at each slash in turn: "/a/b" makes "/a", then "/a/b" at the final NUL.
    // Starting at 1 passes over a leading slash, which would leave an empty name.
    for (size_t i = 1; i <= len; ++i) {
        if (buf[i] == '/' || buf[i] == '\0') {
            char saved = buf[i];
            buf[i] = '\0';
            if (mkdir(buf, 0755) != 0 && errno != EEXIST)
                return false;
            buf[i] = saved;
        }
    }
    return true;
}

} // namespace platform
