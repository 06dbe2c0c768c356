/*
 * Drives a playback port for the tests and judges what it shows. An open_port sets the port up and
 * closes it again; feed pushes frames in and retries while they are refused. A test then waits in
 * wait_events for settled() or drawn(), which compare the port's counters with the number of
 * pictures expected. The counters are read anew at each poll, and GUI events are handled between
 * polls.
 */
#include "sdk_helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <cstdlib>

namespace playsdk_test {

QByteArray stream_header()
{
    QByteArray h(28, '\0');
    const quint32 values[7] = {0xAA010000u, 3, 25, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i)
        qToLittleEndian<quint32>(values[i], reinterpret_cast<uchar *>(h.data()) + 4 * i);
    return h;
}

open_port::open_port(Z7_WND wnd, unsigned buf_size, int buf_number)
{
    m_port = Z7_MP4Play_GetFreePort();
    // With no free port m_opened stays false, so ok() is false and the destructor has nothing to
    // close.
    if (m_port < 0)
        return;
    Z7_MP4Play_SetStreamOpenMode(m_port, 2);
    Z7_MP4Play_SetPlayerBufNumber(m_port, buf_number);
    Z7_MP4Play_SetRealPlayDelay(3, 5, 10);
    Z7_MP4Play_Play(m_port, wnd);
    const QByteArray h = stream_header();
    m_opened = Z7_MP4Play_OpenStream(m_port, reinterpret_cast<const unsigned char *>(h.data()), 28,
                                     buf_size) != 0;
}

open_port::~open_port()
{
    // Asks for the port, not for m_opened: a port whose stream failed to open has been through
    // Play and still needs its Stop.
    if (m_port >= 0) {
        Z7_MP4Play_CloseStream(m_port);
        Z7_MP4Play_Stop(m_port);
    }
}

playsdk_inspect::port_stats open_port::stats() const
{
    playsdk_inspect::port_stats s;
    playsdk_inspect::stats(m_port, &s);
    return s;
}

bool open_port::settled(uint64_t n) const
{
    const playsdk_inspect::port_stats s = stats();
    // The counts must match exactly, so n is the number of pictures since the port opened, and
    // feeding more makes this false again.
    return s.frames_decoded == n && s.frames_displayed + s.frames_skipped == n;
}

bool open_port::drawn(uint64_t n) const
{
    const playsdk_inspect::port_stats s = stats();
    return settled(n) && s.frames_drawn == s.frames_displayed;
}

int input(int port, const QByteArray &frame)
{
    return Z7_MP4Play_InputDataEx(port, reinterpret_cast<const unsigned char *>(frame.data()),
                                  unsigned(frame.size()));
}

bool feed(int port, const std::vector<QByteArray> &frames)
{
    for (const QByteArray &f : frames) {
        QElapsedTimer t;
        t.start();
        while (!input(port, f)) {
            // The ten seconds apply to each frame, not to the whole list. No GUI events are
            // handled meanwhile.
            if (t.elapsed() > 10000)
                return false;
            QThread::msleep(2);
        }
    }
    return true;
}

bool wait_events(const std::function<bool()> &cond, int timeout_ms)
{
#ifdef LUMI_SANITIZE_BUILD
    // Under a sanitizer the decoders and the drawing run many times slower.
    timeout_ms *= 8;
#endif
    QElapsedTimer t;
    t.start();
    // The condition comes before the clock, so one that already holds succeeds without a wait.
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    // Handles what was queued by the time the condition came true.
    QCoreApplication::processEvents();
    return true;
}

bool near(QColor got, QColor want, int tol)
{
    return std::abs(got.red() - want.red()) <= tol && std::abs(got.green() - want.green()) <= tol &&
           std::abs(got.blue() - want.blue()) <= tol;
}

double mean_abs_diff(const QImage &a, const QByteArray &bgrx)
{
    const QImage img = a.convertToFormat(QImage::Format_RGB32);
    // A null picture or a size that differs gives a huge value, so a test for a small difference
    // fails and the loop below cannot run past the reference.
    if (img.isNull() || bgrx.size() != img.width() * img.height() * 4)
        return 1e9;
    double sum = 0;
    for (int y = 0; y < img.height(); ++y) {
        const uchar *row = img.constScanLine(y);
        const uchar *ref = reinterpret_cast<const uchar *>(bgrx.constData()) + y * img.width() * 4;
        for (int x = 0; x < img.width() * 4; ++x) {
            // The fourth byte of a pixel holds no colour, which is why the sum is divided by 3
            // channels and not 4.
            if (x % 4 != 3)
                sum += std::abs(int(row[x]) - int(ref[x]));
        }
    }
    return sum / (double(img.width()) * img.height() * 3);
}

} // namespace playsdk_test
