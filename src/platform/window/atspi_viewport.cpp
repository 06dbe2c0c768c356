#include "atspi_viewport.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QVariant>

#include <algorithm>
#include <cstdlib>
#include <deque>

#include <unistd.h>

namespace platform {

namespace {

// One question may wait this long; a whole search this long. A browser
// that hangs costs the follow timer a bounded pause, never the process.
constexpr int kCallTimeoutMs = 400;
constexpr int kSearchBudgetMs = 1500;
constexpr int kMaxPatience = 4;
// A browser's window holds a few hundred accessible objects above its
// documents; the pages themselves are never walked.
constexpr int kMaxObjects = 1500;
constexpr int kMaxDepth = 24;
constexpr int kMaxApplications = 64;

constexpr unsigned kRoleFrame = 23;
constexpr unsigned kRoleDocumentWeb = 95;
constexpr unsigned kStateShowing = 25;
constexpr uint32_t kCoordScreen = 0;

const char kAccessible[] = "org.a11y.atspi.Accessible";
const char kComponent[] = "org.a11y.atspi.Component";
const char kRegistry[] = "org.a11y.atspi.Registry";
const char kRootPath[] = "/org/a11y/atspi/accessible/root";
const char kNullPath[] = "/org/a11y/atspi/null";
const char kBusName[] = "lumi_atspi";

bool valid_rect(const window_rect &r)
{
    return r.width > 0 && r.height > 0;
}

bool read_rect(const QVariant &v, window_rect *out)
{
    if (!v.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != "(iiii)")
        return false;
    int x = 0, y = 0, w = 0, h = 0;
    arg.beginStructure();
    arg >> x >> y >> w >> h;
    arg.endStructure();
    *out = {x, y, w, h};
    return true;
}

bool inside(const window_rect &in, const window_rect &out)
{
    // Browsers round their documents' edges; a pixel of slack.
    return in.x >= out.x - 1 && in.y >= out.y - 1 && in.x + in.width <= out.x + out.width + 1 &&
           in.y + in.height <= out.y + out.height + 1;
}

window_rect times(const window_rect &r, int k)
{
    return {r.x * k, r.y * k, r.width * k, r.height * k};
}

// A browser at a scale knows its window's place as the screen's divided by
// the scale, the remainder dropped, and tells its objects' places from
// there: the screen pixels it drops are the window's, added back. Their
// sizes are rounded too.
window_rect to_screen(const window_rect &r, int k, const window_rect &window)
{
    const window_rect s = times(r, k);
    window_rect out{s.x + window.x - window.x / k * k, s.y + window.y - window.y / k * k, s.width,
                    s.height};
    // A page that reaches the window's right or bottom edge (each of its
    // edges rounded in the browser's pixels) ends where the window does.
    const int right = window.x + window.width;
    const int bottom = window.y + window.height;
    if (k > 1 && std::abs(out.x + out.width - right) < 2 * k)
        out.width = right - out.x;
    if (k > 1 && std::abs(out.y + out.height - bottom) < 2 * k)
        out.height = bottom - out.y;
    return out;
}

// GTK's Firefox at a scale (GDK_SCALE) tells its objects' places in its
// own pixels, the screen's divided by the scale: how many screen pixels
// one of the frame's is. 0: the frame is not over this window.
int frame_scale(const window_rect &frame, const window_rect &window)
{
    constexpr int kMaxScale = 4;
    for (int k = 1; k <= kMaxScale; ++k) {
        const window_rect r = times(frame, k);
        // Each edge rounded in the browser's pixels.
        if (std::abs(r.x - window.x) < k && std::abs(r.y - window.y) < k &&
            std::abs(r.width - window.width) < k && std::abs(r.height - window.height) < k)
            return k;
    }
    return 0;
}

// How surely a frame is the window's: its title and its place both, its
// title alone (unique to the page), its place alone; 0: not the window's.
constexpr int kBothRank = 3;

int frame_rank(bool titled, bool placed)
{
    if (titled)
        return placed ? kBothRank : 2;
    return placed ? 1 : 0;
}

} // namespace

atspi_viewport::atspi_viewport() = default;

atspi_viewport::~atspi_viewport()
{
    *m_alive = false;
    if (m_bus)
        QDBusConnection::disconnectFromBus(kBusName);
}

bool atspi_viewport::connect_bus()
{
    if (m_bus && m_bus->isConnected())
        return true;
    m_bus.reset();
    QDBusConnection::disconnectFromBus(kBusName);
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        // Without a session bus there is no accessibility bus to ask for.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return false;
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return false;
        QDBusMessage m = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus",
                                                        "org.a11y.Bus", "GetAddress");
        const QDBusMessage reply = session.call(m, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        address = reply.arguments().at(0).toString();
    }
    if (address.isEmpty())
        return false;
    auto bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, kBusName));
    if (!bus->isConnected()) {
        QDBusConnection::disconnectFromBus(kBusName);
        return false;
    }
    m_bus = std::move(bus);
    return true;
}

bool atspi_viewport::out_of_time() const
{
    return m_search.isValid() && m_search.elapsed() > kSearchBudgetMs * m_patience;
}

int atspi_viewport::call_timeout_ms() const
{
    return kCallTimeoutMs * m_patience;
}

QDBusMessage atspi_viewport::call(const ref &r, const char *iface, const char *method,
                                  const QList<QVariant> &args)
{
    QDBusMessage m = QDBusMessage::createMethodCall(r.service, r.path, iface, method);
    m.setArguments(args);
    const QDBusMessage reply = m_bus->call(m, QDBus::Block, call_timeout_ms());
    if (reply.type() == QDBusMessage::ErrorMessage &&
        (reply.errorName() == "org.freedesktop.DBus.Error.NoReply" ||
         reply.errorName() == "org.freedesktop.DBus.Error.Timeout"))
        m_slow = true;
    return reply;
}

bool atspi_viewport::children(const ref &r, std::vector<ref> *out)
{
    out->clear();
    const QDBusMessage reply = call(r, kAccessible, "GetChildren");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant v = reply.arguments().at(0);
    if (!v.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != "a(so)")
        return false;
    arg.beginArray();
    while (!arg.atEnd() && out->size() < size_t(kMaxObjects)) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        if (path.path() != kNullPath)
            out->push_back({service, path.path()});
    }
    arg.endArray();
    return true;
}

bool atspi_viewport::role(const ref &r, unsigned *out)
{
    const QDBusMessage reply = call(r, kAccessible, "GetRole");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    bool ok = false;
    *out = reply.arguments().at(0).toUInt(&ok);
    return ok;
}

bool atspi_viewport::showing(const ref &r)
{
    const QDBusMessage reply = call(r, kAccessible, "GetState");
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant v = reply.arguments().at(0);
    uint32_t first = 0;
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        if (arg.currentSignature() != "au")
            return false;
        arg.beginArray();
        if (!arg.atEnd())
            arg >> first;
        while (!arg.atEnd()) {
            uint32_t rest = 0;
            arg >> rest;
        }
        arg.endArray();
    } else {
        const QVariantList words = v.toList();
        if (words.isEmpty())
            return false;
        first = words.at(0).toUInt();
    }
    return (first >> kStateShowing) & 1u;
}

bool atspi_viewport::extents(const ref &r, window_rect *out)
{
    const QDBusMessage reply =
        call(r, kComponent, "GetExtents", {QVariant::fromValue(kCoordScreen)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return read_rect(reply.arguments().at(0), out);
}

QString atspi_viewport::name(const ref &r)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(r.service, r.path, "org.freedesktop.DBus.Properties", "Get");
    m.setArguments({QString(kAccessible), QString("Name")});
    const QDBusMessage reply = m_bus->call(m, QDBus::Block, call_timeout_ms());
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QString();
    return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
}

bool atspi_viewport::own_process(const QString &service)
{
    // The client's own toolkit may serve the bus from this very thread: a
    // question to it would wait for itself.
    const QDBusReply<uint> pid = m_bus->interface()->servicePid(service);
    return !pid.isValid() || pid.value() == uint(getpid());
}

bool atspi_viewport::search_frame(const ref &frame, const window_rect &window, ref *doc,
                                  window_rect *page)
{
    // Breadth first through the showing objects of the frame; a document
    // ends its branch, and the largest one is the page (a tab's side panel
    // or a dialog may show a small one too).
    std::deque<std::pair<ref, int>> queue{{frame, 0}};
    std::vector<ref> kids;
    int seen = 0;
    bool found = false;
    int64_t best_area = 0;
    while (!queue.empty() && seen < kMaxObjects && !out_of_time()) {
        const auto [node, depth] = queue.front();
        queue.pop_front();
        if (!children(node, &kids))
            continue;
        for (const ref &kid : kids) {
            if (++seen > kMaxObjects || out_of_time())
                break;
            if (!showing(kid))
                continue;
            unsigned r = 0;
            if (!role(kid, &r))
                continue;
            if (r != kRoleDocumentWeb) {
                if (depth + 1 < kMaxDepth)
                    queue.push_back({kid, depth + 1});
                continue;
            }
            window_rect e;
            if (!extents(kid, &e) || !valid_rect(e) || !inside(e, window))
                continue;
            const int64_t area = int64_t(e.width) * e.height;
            if (area > best_area) {
                best_area = area;
                *doc = kid;
                *page = e;
                found = true;
            }
        }
    }
    // A search cut short may have missed a larger document: the page is
    // looked for again, with more time.
    return found && !out_of_time();
}

bool atspi_viewport::locate(const std::string &title, const window_rect &window, window_rect *page)
{
    m_doc_service.clear();
    m_doc_path.clear();
    if (!connect_bus())
        return false;
    m_slow = false;
    m_search.start();
    const QString wanted = QString::fromStdString(title);
    std::vector<ref> apps;
    if (!children({kRegistry, kRootPath}, &apps)) {
        end_search(false);
        return false;
    }
    // Every frame over the window or titled as it is, the best first: two
    // windows of one browser may lie at one place (a new window opened over
    // the first), and a browser may tell a frame's place from before the
    // window manager moved it, while a page's title is its own.
    struct candidate
    {
        ref frame;
        int scale;
        int rank;
    };
    std::vector<candidate> candidates;
    std::vector<ref> frames;
    int tried = 0;
    for (const ref &app : apps) {
        if (++tried > kMaxApplications || out_of_time() ||
            (!candidates.empty() && candidates.front().rank == kBothRank))
            break;
        if (own_process(app.service) || !children(app, &frames))
            continue;
        for (const ref &frame : frames) {
            if (out_of_time())
                break;
            unsigned r = 0;
            if (!role(frame, &r) || r != kRoleFrame)
                continue;
            window_rect e;
            const int k = extents(frame, &e) ? frame_scale(e, window) : 0;
            const bool titled = !wanted.isEmpty() && name(frame) == wanted;
            const int rank = frame_rank(titled, k != 0);
            if (rank == 0)
                continue;
            candidates.push_back({frame, k, rank});
            if (rank == kBothRank)
                break;
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const candidate &a, const candidate &b) { return a.rank > b.rank; });
    bool found = false;
    for (const candidate &c : candidates) {
        if (found || out_of_time())
            break;
        // A browser may tell its frame in its own pixels and its
        // documents in the screen's (Chromium at a device scale): a
        // frame at a scale tries both.
        for (const int scale : {c.scale > 1 ? c.scale : 1, 1}) {
            // The frame's own pixels in the search, the screen's after.
            const window_rect own{window.x / scale, window.y / scale, window.width / scale,
                                  window.height / scale};
            ref doc;
            if (search_frame(c.frame, own, &doc, page)) {
                m_doc_service = doc.service;
                m_doc_path = doc.path;
                m_scale = scale;
                *page = to_screen(*page, scale, window);
                found = true;
                break;
            }
            if (scale == 1 || out_of_time())
                break;
        }
    }
    end_search(found);
    return found;
}

void atspi_viewport::end_search(bool found)
{
    m_searched_all = found || !(m_slow || out_of_time());
    if (found)
        m_patience = 1;
    else if ((m_slow || out_of_time()) && m_patience < kMaxPatience)
        m_patience *= 2;
    m_search.invalidate();
}

void atspi_viewport::refresh(const window_rect &window,
                             std::function<void(bool ok, const window_rect &page)> done)
{
    if (m_pending || !located() || !m_bus || !m_bus->isConnected())
        return;
    QDBusMessage m =
        QDBusMessage::createMethodCall(m_doc_service, m_doc_path, kComponent, "GetExtents");
    m.setArguments({QVariant::fromValue(kCoordScreen)});
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(m, kCallTimeoutMs));
    m_pending = true;
    std::weak_ptr<bool> alive = m_alive;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, alive, window, done](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         if (alive.expired())
                             return;
                         m_pending = false;
                         const QDBusMessage reply = w->reply();
                         window_rect e;
                         const bool ok = reply.type() == QDBusMessage::ReplyMessage &&
                                         !reply.arguments().isEmpty() &&
                                         read_rect(reply.arguments().at(0), &e) && valid_rect(e);
                         if (!ok) {
                             m_doc_service.clear();
                             m_doc_path.clear();
                         }
                         done(ok, to_screen(e, m_scale, window));
                     });
}

std::unique_ptr<page_viewport> make_atspi_viewport()
{
    return std::make_unique<atspi_viewport>();
}

} // namespace platform
