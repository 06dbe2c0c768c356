/*
 * Prepares the process at start-up and offers helpers that stand on their own: digest headers,
 * clock readings, host lookup and the executable's location. system_init() sets the working
 * directory, starts watching the parent process, brings up the network layer and adds a firewall
 * rule, in that order; a failed network start ends the process there. start_slink() runs the
 * callback stored through set_slink_starter() and does nothing when none was stored.
 */
#include "system_util.h"

#include "pprocess_monitor.h"
#include "process_end.h"

#include <platform/system/firewall_tool.h>
#include <platform/system/monotonic_clock.h>
#include <platform/system/process_info.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHostInfo>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Text without control characters, so no CR/LF can end the header line.
QString no_controls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out += c;
    return out;
}

// A quoted-string body: '"' and '\\' escaped.
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    for (const QChar c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// An unquoted value keeps only token characters, so it cannot add parameters.
QString token(const QString &text)
{
    // Characters outside the token set are dropped, not escaped: "a, b" becomes "ab".
    QString out;
    for (const QChar c : text)
        if (c.unicode() > 0x20 && c.unicode() < 0x7f &&
            !QStringLiteral("\"(),/:;<=>?@[\\]{}").contains(c))
            out += c;
    return out;
}

QString md5_hex(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

std::function<void()> &slink_starter()
{
    // Allocated once and never destroyed, so the callback stays usable during static destruction.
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
    // Relative paths resolve against the executable's folder from here on, whatever folder the
    // process was started in.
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
    // Replaces an earlier starter. No lock is taken, so this must happen before start_slink() can
    // run on another thread.
    slink_starter() = std::move(starter);
}

QString system_util::digest_authorization(const QString &user, const QString &password,
                                          const QString &realm, const QString &qop,
                                          const QString &opaque, const QString &uri,
                                          const QString &nonce, const QString &nc,
                                          const QString &cnonce, const QString &method)
{
    // The hashes cover exactly the values the peer reads back after unquoting.
    const QString u = no_controls(user), r = no_controls(realm), q = token(qop),
                  o = no_controls(opaque), p = no_controls(uri), n = no_controls(nonce),
                  c = token(nc), cn = no_controls(cnonce);
    // The password goes into this hash only and never into the header itself. The multi-argument
    // arg() fills all places in one pass, so a "%2" inside a user name stays as it is.
    const QString ha1 = md5_hex(QString("%1:%2:%3").arg(u, r, password));
    const QString ha2 = md5_hex(QString("%1:%2").arg(method, p));
    const QString response = md5_hex(QString("%1:%2:%3:%4:%5:%6").arg(ha1, n, c, cn, q, ha2));
    // Escaping comes only now, after hashing: a user a"b is hashed as a"b but sent as a\"b. qop
    // and nc go out unquoted, which is why they went through token().
    return QString("X-Digest username=\"%1\", realm=\"%2\", qop=%3, opaque=\"%4\", "
                   "uri=\"%5\", nonce=\"%6\", nc=%7, cnonce=\"%8\", response=\"%9\"")
        .arg(quoted(u), quoted(r), q, quoted(o), quoted(p), quoted(n), c, quoted(cn), response);
}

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

uint64_t system_util::now_ms()
{
    // With a frequency of 1000000000 and a counter of 2345678901, the whole seconds give 2000 and
    // the remainder 345, so the result is 2345.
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

QHostAddress system_util::resolve_host(const QString &text) const
{
    // A bracketed IPv6 literal such as "[::1]" is tried without its brackets; if the inside is not
    // IPv6, the full text goes through the steps below.
    if (text.startsWith('[') && text.endsWith(']')) {
        QHostAddress v6(text.mid(1, text.size() - 2));
        if (v6.protocol() == QAbstractSocket::IPv6Protocol)
            return v6;
    }
    QHostAddress literal;
    if (literal.setAddress(text))
        return literal;

    qDebug().noquote() << "Start lookup domain " + text;
    // Blocks the calling thread until the lookup ends. Literal addresses have returned by now, so
    // only names get here.
    const QHostInfo info = QHostInfo::fromName(text);
    if (info.addresses().isEmpty()) {
        qDebug("Lookup domain failed.");
        return QHostAddress();
    }
    // Only the first address is used; a failed lookup gives a null QHostAddress, which callers can
    // test with isNull().
    return info.addresses().first();
}

bool system_util::init_winsock(const net_startup_fn &startup)
{
    platform::net_version granted;
    // An empty startup function selects the platform's own; a given one takes its place with the
    // same arguments.
    const int status = startup ? startup(2, 2, &granted) : platform::net_startup(2, 2, &granted);
    if (status != 0) {
        qCritical("status %d invalid.", status);
        assert_fail("0");
    }
    // Startup has succeeded by this point, so it is paired with a cleanup before the process ends.
    // The failed start above has nothing to clean up.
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
    // The fallback name serves the log line only; with an empty tool path nothing is run.
    const QString tool_name = tool.empty() ? QStringLiteral("netsh") : QString::fromStdString(tool);

    // Quote what may hold spaces, so the logged line is the one to type.
    QStringList shown;
    for (const QString &a : args) {
        const int eq = a.indexOf('=');
        // For example, name=My App.exe is shown as name="My App.exe". Only the text after the
        // first '=' is quoted, and only in the log.
        shown << (eq > 0 && a.contains(' ') ? a.left(eq + 1) + '"' + a.mid(eq + 1) + '"' : a);
    }
    qDebug().noquote() << "Exec " + tool_name + " " + shown.join(' ');

    if (tool.empty())
        return true; // no firewall tool on this system
    // Built from the unquoted arguments, since each one is passed as its own element and spaces
    // need no quoting.
    std::vector<std::string> argv;
    for (const QString &a : args)
        argv.push_back(a.toStdString());
    platform::run_firewall_tool(tool, argv, 30000);
    return true;
}
