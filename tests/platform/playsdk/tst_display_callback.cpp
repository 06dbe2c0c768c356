// The display callback: closing or stopping its own port from inside, and a
// newly set callback answered with the picture on screen.
#include "clip_maker.h"
#include "sdk_helpers.h"

#include <QImage>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <ostream>

using namespace playsdk_test;

namespace {

// Takes ports in turn until the table hands out `want` again; false when it
// does not come back.
bool reacquire(int want)
{
    // Ports that are not the wanted one stay taken until the search ends; given back at once, they
    // could be handed out again and hide the wanted one.
    std::vector<int> others;
    bool got = false;
    // One try per port in the table is enough, because no port taken here is released inside the
    // loop.
    for (int i = 0; i < playsdk_inspect::port_count(); ++i) {
        const int p = Z7_MP4Play_GetFreePort();
        if (p == want) {
            got = true;
            break;
        }
        // A negative number means that no port is free, so further tries are pointless.
        if (p < 0)
            break;
        others.push_back(p);
    }
    // Only the others are released; the wanted port stays taken for the caller.
    for (int p : others)
        Z7_MP4Play_Stop(p);
    return got;
}

// Sets up and starts the port before opening its stream. Only the result of OpenStream is
// returned, so a failure in an earlier step shows up there or not at all.
bool open_on(int port, Z7_WND wnd = 0)
{
    Z7_MP4Play_SetStreamOpenMode(port, 2);
    Z7_MP4Play_SetPlayerBufNumber(port, 50);
    Z7_MP4Play_Play(port, wnd);
    const QByteArray h = stream_header();
    return Z7_MP4Play_OpenStream(port, reinterpret_cast<const uchar *>(h.data()), 28, 0x200000);
}

enum class ending { close_stream, stop };

// What the closing callback does and saw; one test at a time uses it.
struct closing_state
{
    // The members are atomic because the test changes and reads them while the callback is
    // running.
    std::atomic<ending> how{ending::close_stream};
    std::atomic<int> calls{0};
    std::atomic<bool> closed{false};
    // Keeps the callback from returning after it has ended its port. The test clears it to let go;
    // otherwise the callback gives up after 200 x 5 ms, about one second.
    std::atomic<bool> linger{true};
};
closing_state g_closing;

void closing_callback(int port, const char *, int, int, int, int, int, int)
{
    // Only the first call ends the port. A later one, for instance from the reopened stream,
    // returns at once and leaves the new stream alone.
    if (++g_closing.calls > 1)
        return;
    if (g_closing.how == ending::stop)
        Z7_MP4Play_Stop(port);
    else
        Z7_MP4Play_CloseStream(port);
    // Set only after the ending call has returned, so a test that sees it knows the port can be
    // opened again.
    g_closing.closed = true;
    // Still inside the callback while the port is opened again.
    for (int i = 0; i < 200 && g_closing.linger; ++i)
        QThread::msleep(5);
}

struct closing_row
{
    const char *name;
    ending how;
};

void PrintTo(const closing_row &row, std::ostream *os)
{
    *os << row.name;
}

class CallbackEndsItsPort : public ::testing::TestWithParam<closing_row>
{
};

TEST_P(CallbackEndsItsPort, AQuickReopenHasOneDisplayThreadThatShowsEveryPicture)
{
    const closing_row &row = GetParam();
    // Made once for both rows; each row feeds the first ten frames before the reopen and the last
    // ten after it.
    static const clip c = make_clip(codec::h264, "testsrc2", 320, 240, 20);
    ASSERT_EQ(c.frames.size(), 20u);
    g_closing.how = row.how;
    g_closing.calls = 0;
    g_closing.closed = false;
    g_closing.linger = true;

    const int port = Z7_MP4Play_GetFreePort();
    ASSERT_GE(port, 0);
    ASSERT_TRUE(open_on(port));
    ASSERT_TRUE(Z7_MP4Play_SetDisplayCallBack(port, closing_callback));
    ASSERT_TRUE(feed(port, {c.frames.begin(), c.frames.begin() + 10}));
    ASSERT_TRUE(wait_events([] { return g_closing.closed.load(); }));

    // Open again at once, while the callback that ended the port still runs.
    if (row.how == ending::stop) {
        // Stop gives the port number back to the table, so it has to be taken again before use.
        // After CloseStream the port is still held.
        ASSERT_TRUE(reacquire(port));
    }
    ASSERT_TRUE(open_on(port));
    playsdk_inspect::port_stats base;
    // Counts taken at the reopen are subtracted below, so the result covers the second stream
    // whether or not the counters start again.
    playsdk_inspect::stats(port, &base);
    ASSERT_TRUE(feed(port, {c.frames.begin() + 10, c.frames.end()}));
    // Cleared only after the new frames are fed, so that the old callback can still be running
    // when the reopened port receives them.
    g_closing.linger = false;
    auto shown = [&] {
        playsdk_inspect::port_stats s;
        playsdk_inspect::stats(port, &s);
        // Skipped pictures count as well, so the sum reaches 10 once each new picture has been
        // dealt with either way.
        return s.frames_displayed + s.frames_skipped - base.frames_displayed - base.frames_skipped;
    };
    EXPECT_TRUE(wait_events([&] { return shown() == 10; })) << shown();
    // Extra time in which a leftover display thread or a picture handled twice would show up in
    // the counts checked next.
    QThread::msleep(100);
    playsdk_inspect::port_stats s;
    ASSERT_TRUE(playsdk_inspect::stats(port, &s));
    EXPECT_EQ(s.display_threads, 1);
    EXPECT_EQ(shown(), 10u);
    EXPECT_EQ(playsdk_inspect::last_picture(port).size(), QSize(320, 240));
    // This port was taken by hand, without open_port, so the test closes and releases it itself.
    Z7_MP4Play_CloseStream(port);
    Z7_MP4Play_Stop(port);
}

INSTANTIATE_TEST_SUITE_P(Endings, CallbackEndsItsPort,
                         ::testing::Values(closing_row{"CloseStream", ending::close_stream},
                                           closing_row{"Stop", ending::stop}),
                         [](const auto &info) { return std::string(info.param.name); });

// Snapshot-style callback: writes the picture it is given, then removes or
// (re-arm) sets itself again.
struct snap_state
{
    // Guards path and rearm, which the callback reads together.
    std::mutex mutex;
    QString path;
    bool rearm = false;
    std::atomic<int> calls{0};
    std::atomic<int> written{0};
};
snap_state g_snap;

void snap_callback(int port, const char *buf, int size, int width, int height, int stamp, int type,
                   int reserved)
{
    ++g_snap.calls;
    QByteArray path;
    bool rearm;
    {
        std::lock_guard<std::mutex> lock(g_snap.mutex);
        path = g_snap.path.toLocal8Bit();
        rearm = g_snap.rearm;
    }
    if (Z7_MP4Play_ConvertToJpgFileEx(buf, size, width, height, stamp, type, reserved,
                                      path.constData()))
        ++g_snap.written;
    // Set again from inside the callback, which makes it a newly set one: the tests below check
    // that this alone does not bring the same picture a second time.
    Z7_MP4Play_SetDisplayCallBack(port, rearm ? snap_callback : nullptr);
}

TEST(NewDisplayCallback, IsAnsweredWithThePictureOnScreenWhenNoNewOneComes)
{
    const clip c = make_clip(codec::h264, "color=c=blue", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    QTemporaryDir dir;
    {
        std::lock_guard<std::mutex> lock(g_snap.mutex);
        g_snap.path = dir.filePath("still.jpg");
        g_snap.rearm = false;
    }
    g_snap.calls = 0;
    g_snap.written = 0;
    open_port p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    // All ten pictures are through before the callback is set, so what it receives can only be the
    // picture kept from before.
    ASSERT_TRUE(wait_events([&] { return p.settled(10); }));
    // Paused: no picture comes any more.
    ASSERT_TRUE(Z7_MP4Play_SetDisplayCallBack(p.port(), snap_callback));
    // Waits for written and not for calls, because calls goes up before the file exists.
    ASSERT_TRUE(wait_events([] { return g_snap.written == 1; }, 5000));
    // The port counts the answer once the callback has returned.
    EXPECT_TRUE(wait_events([&] { return p.stats().callbacks_answered >= 1; }, 5000));
    EXPECT_EQ(p.stats().callbacks_answered, 1u);
    const QImage shot(dir.filePath("still.jpg"), "JPG");
    ASSERT_EQ(shot.size(), QSize(320, 240));
    EXPECT_TRUE(near(shot.pixelColor(160, 120), Qt::blue));
}

TEST(NewDisplayCallback, ACallbackThatSetsItselfAgainWaitsForTheNextPicture)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 11);
    ASSERT_EQ(c.frames.size(), 11u);
    QTemporaryDir dir;
    {
        std::lock_guard<std::mutex> lock(g_snap.mutex);
        g_snap.path = dir.filePath("again.jpg");
        g_snap.rearm = true;
    }
    g_snap.calls = 0;
    g_snap.written = 0;
    open_port p;
    ASSERT_TRUE(p.ok());
    // The eleventh frame is held back to be the one new picture later in the test.
    ASSERT_TRUE(feed(p.port(), {c.frames.begin(), c.frames.begin() + 10}));
    ASSERT_TRUE(wait_events([&] { return p.settled(10); }));
    ASSERT_TRUE(Z7_MP4Play_SetDisplayCallBack(p.port(), snap_callback));
    ASSERT_TRUE(wait_events([] { return g_snap.calls == 1; }, 5000));
    // Time for a wrong second answer to arrive: if setting the callback again were answered with
    // the same still picture, calls would keep growing here.
    QThread::msleep(300);
    EXPECT_EQ(g_snap.calls, 1);
    ASSERT_TRUE(feed(p.port(), {c.frames.back()}));
    EXPECT_TRUE(wait_events([] { return g_snap.calls == 2; }, 5000));
    // The callback sets itself again each time, so it has to be removed from outside before the
    // test ends.
    Z7_MP4Play_SetDisplayCallBack(p.port(), nullptr);
}

TEST(NewDisplayCallback, IsNotAnsweredWithAPictureOfAStreamBefore)
{
    const clip c = make_clip(codec::h264, "color=c=red", 320, 240, 10);
    ASSERT_EQ(c.frames.size(), 10u);
    QTemporaryDir dir;
    {
        std::lock_guard<std::mutex> lock(g_snap.mutex);
        g_snap.path = dir.filePath("old.jpg");
        g_snap.rearm = false;
    }
    g_snap.calls = 0;
    open_port p;
    ASSERT_TRUE(p.ok());
    ASSERT_TRUE(feed(p.port(), c.frames));
    ASSERT_TRUE(wait_events([&] { return p.settled(10); }));
    // Another channel on the same port: nothing of it is on screen yet.
    ASSERT_TRUE(Z7_MP4Play_CloseStream(p.port()));
    const QByteArray h = stream_header();
    ASSERT_TRUE(
        Z7_MP4Play_OpenStream(p.port(), reinterpret_cast<const uchar *>(h.data()), 28, 0x200000));
    ASSERT_TRUE(Z7_MP4Play_SetDisplayCallBack(p.port(), snap_callback));
    // That no call comes can only be seen by waiting; no frame of the new stream is fed, so any
    // call would carry the old picture.
    QThread::msleep(300);
    EXPECT_EQ(g_snap.calls, 0);
    Z7_MP4Play_SetDisplayCallBack(p.port(), nullptr);
}

} // namespace
