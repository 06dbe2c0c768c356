/*
 * Writes a process dump when the program crashes. install_crash_filter() copies the folder and
 * name prefix into static buffers and then registers crash_filter(), which passes the crash on to
 * write_minidump(). There the path is put together in stack buffers, without QString or the heap,
 * as the heap may be damaged at that point. Installation has to come first: without a folder, no
 * file is made.
 */
#include "crash_dump.h"

#include "system_util.h"

#include <platform/system/process_info.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Everything the handler needs, prepared while it is still safe to allocate.
char g_dump_dir[4096];
// Stands first in the name of each dump file.
char g_prefix = 'C';

// out must already hold a terminated string. Text that does not fit is cut, and the result stays
// terminated.
void append(char *out, size_t cap, const char *text)
{
    size_t len = strlen(out);
    while (*text && len + 1 < cap)
        out[len++] = *text++;
    out[len] = '\0';
}

// Digits come out lowest first and are then turned round: 120 is collected as 021. The do loop
// gives 0 its one digit.
void append_number(char *out, size_t cap, long value)
{
    char buf[32];
    int n = 0;
    unsigned long v = value < 0 ? (unsigned long)(-value) : (unsigned long)value;
    do {
        buf[n++] = char('0' + v % 10);
        v /= 10;
    } while (v && n < 30);
    char digits[34];
    int i = 0;
    if (value < 0)
        digits[i++] = '-';
    while (n > 0)
        digits[i++] = buf[--n];
    digits[i] = '\0';
    append(out, cap, digits);
}

} // namespace

void install_crash_filter(const log_profile &profile, const QString &dir)
{
    QByteArray bytes = dir.toUtf8();
    size_t len = std::min(size_t(bytes.size()), sizeof(g_dump_dir) - 1);
    memcpy(g_dump_dir, bytes.constData(), len);
    g_dump_dir[len] = '\0';
    g_prefix = profile.prefix;
    // Registered last, so that a crash from here on finds folder and prefix in place.
    platform::install_crash_filter(&crash_filter);
}

long crash_filter(const platform::crash_info *info)
{
    // With a debugger attached no dump is written, and the search for a handler goes on.
    if (platform::debugger_attached())
        return platform::CRASH_CONTINUE_SEARCH;
    return write_minidump(-1, info);
}

// With a negative fd it makes and closes a file of its own; a descriptor passed in stays open for
// the caller.
long write_minidump(int fd, const platform::crash_info *info)
{
    bool own_file = false;
    if (fd < 0) {
        if (g_dump_dir[0] == '\0')
            return platform::CRASH_EXECUTE_HANDLER;
        platform::make_dirs_raw(g_dump_dir);
        char path[4096] = {0};
        char time_text[16];
        platform::format_local_time_raw(time_text);
        char prefix[2] = {g_prefix, '\0'};
        // The prefix follows the folder directly, so the folder must end with its separator: /d/
        // and C give /d/C00000000-, then time, process and thread id. The ids keep dumps of the
        // same moment apart.
        append(path, sizeof(path), g_dump_dir);
        append(path, sizeof(path), prefix);
        append(path, sizeof(path), "00000000-");
        append(path, sizeof(path), time_text);
        append(path, sizeof(path), "-");
        append_number(path, sizeof(path), platform::current_pid());
        append(path, sizeof(path), "-");
        append_number(path, sizeof(path), platform::current_tid());
        append(path, sizeof(path), ".dmp");
        platform::debug_output_raw(path);
        platform::debug_output_raw("\n");
        fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return platform::CRASH_EXECUTE_HANDLER;
        own_file = true;
    }
    platform::write_process_dump(fd, info);
    if (own_file)
        close(fd);
    return platform::CRASH_EXECUTE_HANDLER;
}
