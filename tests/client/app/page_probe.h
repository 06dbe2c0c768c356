#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace desktop_test {

// What the page says of itself: where its video region is in its viewport,
// how large the viewport is, how far it is scrolled, its status line.
struct page_report
{
    bool valid = false;
    long long received_ms = 0; // the test's monotonic clock
    QRect video;               // getBoundingClientRect of #video, rounded
    QRectF css;                // the same with its fractions
    QSize viewport;            // without scroll bars
    int scroll_y = 0;
    // The viewport's corner on the screen where the browser tells it
    // (Firefox), else -1,-1.
    QPoint screen{-1, -1};
    // CSS pixels to the screen's: the page's zoom times the desktop's scale.
    double dpr = 1;
    // The page's own name, kept by its tab through a reload.
    QString page;
    // When the region, the viewport or its corner on the screen last
    // changed: a page still moving (Firefox's bars sliding away in full
    // screen) has not reached its new place.
    long long moved_ms = 0;
    QString status;
};

// A loopback HTTP endpoint of the test that a script added to the page
// reports to, whenever what it reports changes and once a second. The page
// itself is web/index.html unchanged: the copy served has one script element
// more, which also paints an 8x8 magenta marker at the viewport's corner, so
// that the viewport's place on the screen can be read from a screenshot.
class page_probe
{
public:
    page_probe();
    ~page_probe();
    page_probe(const page_probe &) = delete;
    page_probe &operator=(const page_probe &) = delete;

    int port() const { return m_port; }
    // The last report of that page; the first page that reported when
    // none is named.
    page_report latest(const QString &page = QString()) const;
    // Every page that reported.
    QStringList pages() const;
    // Writes index.html (the page of source_dir/web with the script) and
    // the script into web_dir.
    bool install(const QString &source_page, const QString &web_dir) const;

private:
    void serve();
    void take(const QByteArray &body);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    struct page_state
    {
        page_report latest;
        long long seq = 0;
    };
    std::map<QString, page_state> m_pages;
    QString m_first;
    std::thread m_thread;
};

long long monotonic_ms();

} // namespace desktop_test
