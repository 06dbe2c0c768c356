#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace desktop_test {

// What the page says of itself: where its video region is in its viewport,
// how large the viewport is, how far it is scrolled, its status line.
struct page_report
{
    bool valid = false;
    long long received_ms = 0; // the test's monotonic clock
    QRect video;               // getBoundingClientRect of #video
    QSize viewport;            // without scroll bars
    int scroll_y = 0;
    // The viewport's corner on the screen where the browser tells it
    // (Firefox), else -1,-1.
    QPoint screen{-1, -1};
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
    page_report latest() const;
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
    page_report m_latest;
    long long m_seq = 0;
    std::thread m_thread;
};

long long monotonic_ms();

} // namespace desktop_test
