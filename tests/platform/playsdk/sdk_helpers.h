#pragma once

#include "platform/playsdk/playsdk_inspect.h"
#include "platform/playsdk/z7_play_sdk.h"

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <functional>
#include <vector>

namespace playsdk_test {

// The stream header a tile opens its stream with.
QByteArray stream_header();

// A port set up the way a tile does it; Stop on destruction.
class open_port
{
public:
    explicit open_port(Z7_WND wnd = 0, unsigned buf_size = 0x200000, int buf_number = 50);
    ~open_port();
    open_port(const open_port &) = delete;
    open_port &operator=(const open_port &) = delete;

    int port() const { return m_port; }
    bool ok() const { return m_port >= 0 && m_opened; }
    playsdk_inspect::port_stats stats() const;
    // All n pictures decoded and each displayed or, by a live display that
    // fell behind, left out.
    bool settled(uint64_t n) const;
    // Same, with every displayed picture drawn into the window.
    bool drawn(uint64_t n) const;

private:
    int m_port = -1;
    bool m_opened = false;
};

int input(int port, const QByteArray &frame);
// Feeds every frame, waiting while the stream buffer is full; false when a
// frame is still refused after several seconds.
bool feed(int port, const std::vector<QByteArray> &frames);

// Polls cond while the GUI event loop keeps running.
bool wait_events(const std::function<bool()> &cond, int timeout_ms = 15000);

// True when the colour is within tol of want in every channel.
bool near(QColor got, QColor want, int tol = 24);

// Mean absolute difference per channel between two BGRX pictures of one size.
double mean_abs_diff(const QImage &a, const QByteArray &bgrx);

} // namespace playsdk_test
