/*
 * Collects reports that a script in a web page posts to a loopback port, and keeps the newest one
 * per page. The constructor opens the port and starts a thread; install then writes a copy of the
 * page and a script that carries that port. On the thread, serve reads one request at a time and
 * hands its body to take, which parses and stores it. The stored pages and the first page's name
 * are shared with the test's thread under m_lock, and readers get copies.
 */
#include "page_probe.h"

#include <QFile>
#include <QStringList>

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace desktop_test {

namespace {

// Reports "page seq left top width height clientWidth clientHeight scrollY
// screenX screenY devicePixelRatio|status"; the page's name stays with its
// tab through a reload.
const char kScript[] = R"((function () {
    const port = %1;
    if (!window.name)
        window.name = 'p' + Math.random().toString(36).slice(2, 10);
    const mark = document.createElement('div');
    mark.style.cssText = 'position:fixed;left:0;top:0;width:8px;height:8px;margin:0;' +
        'background:#ff00ff;z-index:2147483647;pointer-events:none';
    document.body.appendChild(mark);
    let last = '';
    let sent = 0;
    let seq = 0;
    function tick() {
        const v = document.getElementById('video');
        const s = document.getElementById('status');
        if (v) {
            const r = v.getBoundingClientRect();
            const e = document.documentElement;
            // Firefox tells where its viewport is on the screen, also while
            // its bars slide away; other browsers do not (-1 -1).
            const inner = typeof window.mozInnerScreenY === 'number';
            // Fractions count at a zoom: 1.5 times a rounded CSS pixel
            // is up to a screen pixel off.
            const f = (n) => Number(n.toFixed(2));
            const text = [f(r.left), f(r.top), f(r.width), f(r.height), e.clientWidth,
                          e.clientHeight,
                          Math.round(window.scrollY),
                          inner ? Math.round(window.mozInnerScreenX) : -1,
                          inner ? Math.round(window.mozInnerScreenY) : -1,
                          window.devicePixelRatio].join(' ') + '|' +
                (s ? s.textContent : '');
            const now = Date.now();
            if (text !== last || now - sent > 1000) {
                last = text;
                sent = now;
                // Numbered: the requests may overtake each other.
                fetch('http://127.0.0.1:' + port + '/report',
                      {method: 'POST', mode: 'no-cors', body: window.name + ' ' + (++seq) + ' ' + text})
                    .catch(() => {});
            }
        }
        requestAnimationFrame(tick);
    }
    requestAnimationFrame(tick);
})();
)";

} // namespace

// The steady clock does not jump when the system time is set. Its starting point is arbitrary, so
// only differences between two values mean something.
long long monotonic_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// If any step fails, the port stays 0 and no thread starts; install then returns false and latest
// gives invalid reports.
page_probe::page_probe()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0)
        return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    a.sin_port = 0;
    socklen_t len = sizeof(a);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        ::close(m_listener);
        // Keeps the destructor from closing the same descriptor number a second time.
        m_listener = -1;
        return;
    }
    // Set before the thread starts and not changed afterwards, so it can be read without the lock.
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { serve(); });
}

page_probe::~page_probe()
{
    // The thread must have ended before the listener is closed, because it still polls it. An idle
    // thread sees the flag within about 50 ms, but one reading a request first finishes that, up
    // to about a second.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

// A page that has not reported gives a default report with valid false. The copy is made under the
// lock, so later reports do not change it.
page_report page_probe::latest(const QString &page) const
{
    std::lock_guard<std::mutex> g(m_lock);
    const auto it = m_pages.find(page.isEmpty() ? m_first : page);
    return it == m_pages.end() ? page_report() : it->second.latest;
}

// The names come sorted, as the map holds them, not in the order the pages first reported.
QStringList page_probe::pages() const
{
    std::lock_guard<std::mutex> g(m_lock);
    QStringList out;
    for (const auto &p : m_pages)
        out << p.first;
    return out;
}

// Needs a port, a readable source page with a closing body tag, and an existing web_dir, since
// QFile creates no directories. Older copies in web_dir are overwritten.
bool page_probe::install(const QString &source_page, const QString &web_dir) const
{
    QFile in(source_page);
    if (m_port == 0 || !in.open(QIODevice::ReadOnly))
        return false;
    QByteArray page = in.readAll();
    // The last tag is taken, as the same text may occur earlier, inside a script. Inserted there,
    // the probe runs when the body and its elements already exist.
    const int end = page.lastIndexOf("</body>");
    if (end < 0)
        return false;
    page.insert(end, "<script src=\"lumi_probe.js\"></script>\n");
    QFile out(web_dir + "/index.html");
    QFile script(web_dir + "/lumi_probe.js");
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return out.write(page) == page.size() &&
           script.write(QString::fromLatin1(kScript).arg(m_port).toUtf8()) > 0;
}

void page_probe::serve()
{
    while (!m_stop) {
        // The short timeout is what lets the loop look at m_stop while nobody connects.
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int c = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        // One request per connection, read until its body is whole (or a
        // second passed).
        QByteArray in;
        // Bounds the wait, so a client that sends nothing more cannot hold up the reports behind
        // it.
        const long long until = monotonic_ms() + 1000;
        int header_end = -1;
        int length = 0;
        while (monotonic_ms() < until) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 50) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(c, buf, sizeof(buf), 0);
            if (n <= 0)
                break;
            in.append(buf, int(n));
            // The headers are parsed once, when their closing blank line arrives. The name with
            // its colon has 15 characters, and trimming removes the space and the carriage return,
            // so "Content-Length: 90" gives 90. Without that header the length stays 0.
            if (header_end < 0 && (header_end = in.indexOf("\r\n\r\n")) >= 0) {
                for (const QByteArray &line : in.left(header_end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toInt();
                }
            }
            // The 4 is the blank line's "\r\n\r\n". With header_end 120 and a length of 90, the
            // request is whole at 214 bytes.
            if (header_end >= 0 && in.size() >= header_end + 4 + length)
                break;
        }
        // Every connection gets this answer, even for a request that is not recorded. MSG_NOSIGNAL
        // keeps a client that has already hung up from ending the process with SIGPIPE.
        static const char reply[] = "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
                                    "Content-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(c, reply, sizeof(reply) - 1, MSG_NOSIGNAL);
        ::close(c);
        if (header_end >= 0 && in.startsWith("POST "))
            take(in.mid(header_end + 4, length));
    }
}

void page_probe::take(const QByteArray &body)
{
    const QString text = QString::fromUtf8(body);
    const int bar = text.indexOf('|');
    const QStringList n = text.left(bar).split(' ');
    if (bar < 0 || n.size() != 12)
        return;
    page_report r;
    r.valid = true;
    r.received_ms = monotonic_ms();
    r.page = n[0];
    const long long seq = n[1].toLongLong();
    r.css = QRectF(n[2].toDouble(), n[3].toDouble(), n[4].toDouble(), n[5].toDouble());
    r.video = r.css.toRect();
    r.viewport = QSize(n[6].toInt(), n[7].toInt());
    r.scroll_y = n[8].toInt();
    r.screen = QPoint(n[9].toInt(), n[10].toInt());
    r.dpr = n[11].toDouble();
    // Written as a negation so that NaN is caught too, besides 0 from unreadable text and negative
    // values.
    if (!(r.dpr > 0))
        r.dpr = 1;
    r.status = text.mid(bar + 1);
    std::lock_guard<std::mutex> g(m_lock);
    if (m_first.isEmpty())
        m_first = r.page;
    // A page's first report creates its entry with seq 0. With 7 stored, a late 6 is dropped,
    // since it describes an older state.
    page_state &state = m_pages[r.page];
    // A reload starts counting again from 1.
    if (seq > state.seq || seq == 1) {
        state.seq = seq;
        // A reference into the stored state, so the comparison and moved_ms must be done before
        // latest is overwritten below.
        const page_report &last = state.latest;
        // The rounded rectangle is compared, so changes below a pixel do not count as movement,
        // nor do scroll position and status alone. The same layout received at 1000 and 2000 ms
        // keeps moved_ms at 1000.
        const bool moved = !last.valid || r.video != last.video || r.viewport != last.viewport ||
                           r.screen != last.screen || r.dpr != last.dpr;
        r.moved_ms = moved ? r.received_ms : last.moved_ms;
        state.latest = r;
    }
}

} // namespace desktop_test
