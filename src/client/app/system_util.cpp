/*
 * Gathers process-wide helpers: startup, executable paths, a millisecond clock and host lookup.
 * system_init sets the working directory, starts the parent process monitor, then brings up
 * networking and adds the firewall rule. Starting slink is left to a function registered through
 * set_slink_starter, which start_slink calls.
 */
#include "system_util.h"

#include "pprocess_monitor.h"
#include "process_end.h"

#include <platform/system/firewall_tool.h>
#include <platform/system/monotonic_clock.h>
#include <platform/system/process_info.h>

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Allocated once and never freed, so the stored function stays usable even while other statics are
// being destroyed at exit.
std::function<void()> &slink_starter()
{
    static auto *starter = new std::function<void()>;
    return *starter;
}

} // namespace

system_util *system_util::instance()
{
    static system_util self;
    return &self;
}

bool system_util::system_init()
{
    qDebug("system_init call.");
    QDir::setCurrent(exe_dir());
    // Runtime error messages go to standard error; there are no message
    // boxes to suppress here.
    setvbuf(stderr, nullptr, _IONBF, 0);
    pprocess_monitor::instance()->start();
    init_winsock();
    add_firewall_rule();
    qDebug("system_init call end.");
    return true;
}

void system_util::set_slink_starter(std::function<void()> starter)
{
    slink_starter() = std::move(starter);
}

// Calls the registered starter on every call; with none registered it does nothing and still
// returns true.
bool system_util::start_slink()
{
    if (slink_starter())
        slink_starter()();
    return true;
}

QString system_util::exe_file_name() const
{
    return QFileInfo(QString::fromStdString(platform::executable_path())).fileName();
}

QString system_util::exe_dir() const
{
    return QFileInfo(QString::fromStdString(platform::executable_path())).absolutePath();
}

// With a frequency of 10,000,000 and a counter of 123,456,789, the whole part gives 12,000 and the
// remainder 3,456,789 gives 345, so the result is 12,345 ms.
uint64_t system_util::now_ms()
{
    const uint64_t counter = platform::perf_counter();
    const uint64_t freq = platform::perf_frequency();
    // Whole seconds and the remainder apart, so counter * 1000 cannot
    // overflow however long the machine has been up.
    return (counter / freq) * 1000 + (counter % freq) * 1000 / freq;
}

uint64_t system_util::now_sec()
{
    return now_ms() / 1000;
}

// Tries the cheapest reading first: a bracketed IPv6 literal, then a plain address, and only then
// a name lookup, which blocks the calling thread. "[::1]" is cut to "::1" and returned at once;
// brackets around anything but IPv6 fall through to the later steps. A failed lookup gives a null
// QHostAddress, so callers must check for it.
QHostAddress system_util::resolve_host(const QString &text) const
{
    if (text.startsWith('[') && text.endsWith(']')) {
        QHostAddress v6(text.mid(1, text.size() - 2));
        if (v6.protocol() == QAbstractSocket::IPv6Protocol)
            return v6;
    }
    QHostAddress literal;
    if (literal.setAddress(text))
        return literal;

    qDebug().noquote() << "Start lookup domain " + text;
    const QHostInfo info = QHostInfo::fromName(text);
    if (info.addresses().isEmpty()) {
        qDebug("Lookup domain failed.");
        return QHostAddress();
    }
    return info.addresses().first();
}

bool system_util::init_winsock(const net_startup_fn &startup)
{
    platform::net_version granted;
    const int status = startup ? startup(2, 2, &granted) : platform::net_startup(2, 2, &granted);
    if (status != 0) {
        qCritical("status %d invalid.", status);
        assert_fail("0");
    }
    // A zero status is not enough: the granted version must be exactly 2.2. Startup has already
    // succeeded here, so it is paired with a cleanup before the failure is raised.
    if (granted.major != 2 || granted.minor != 2) {
        qCritical("Invalid version %d.%d.", granted.major, granted.minor);
        platform::net_cleanup();
        assert_fail("0");
    }
    return true;
}

QStringList system_util::firewall_rule_arguments(const QString &rule_name,
                                                 const QString &program_path)
{
    return {"advfirewall",
            "firewall",
            "add",
            "rule",
            "name=" + rule_name,
            "dir=in",
            "action=allow",
            "protocol=UDP",
            "localport=0-65535",
            "program=" + QDir::toNativeSeparators(program_path)};
}

bool system_util::add_firewall_rule()
{
    const QString program = exe_dir() + "/" + exe_file_name();
    const QStringList args = firewall_rule_arguments(exe_file_name(), program);
    const std::string tool = platform::firewall_tool_path();
    const QString tool_name = tool.empty() ? QStringLiteral("netsh") : QString::fromStdString(tool);

    // Quote what may hold spaces, so the logged line is the one to type.
    QStringList shown;
    for (const QString &a : args) {
        const int eq = a.indexOf('=');
        // Quotes only the value after the first '=': "name=My App.exe" is shown as name="My
        // App.exe". The quotes are for the log alone; the tool receives the arguments unquoted,
        // one per vector element.
        shown << (eq > 0 && a.contains(' ') ? a.left(eq + 1) + '"' + a.mid(eq + 1) + '"' : a);
    }
    qDebug().noquote() << "Exec " + tool_name + " " + shown.join(' ');

    if (tool.empty())
        return true; // no firewall tool on this system
    std::vector<std::string> argv;
    for (const QString &a : args)
        argv.push_back(a.toStdString());
    platform::run_firewall_tool(tool, argv, 30000);
    return true;
}
