// The hand-over of Control 24 to the thread that reads the video session,
// with real threads: made at once without a reader, made by the reader in
// the order asked and before the caller returns, and never waited for on the
// reader's own thread.
#include "client/rtsp/VideoStreamChange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// What the apply function saw: the payload types, and the thread of each.
struct Applied
{
    std::mutex lock;
    std::vector<int> payloadTypes;
    std::vector<std::thread::id> threads;

    VideoStreamChange::Apply Fn()
    {
        return [this](const VideoStreamSettings &s) {
            std::lock_guard<std::mutex> l(lock);
            payloadTypes.push_back(s.payloadType);
            threads.push_back(std::this_thread::get_id());
        };
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> l(lock);
        return payloadTypes.size();
    }
};

VideoStreamSettings payload(int pt)
{
    VideoStreamSettings s;
    s.payloadType = pt;
    return s;
}

// A reader that takes waiting changes between its passes until stopped.
class Reader
{
public:
    explicit Reader(VideoStreamChange &c) : m_change(c)
    {
        std::atomic<bool> started{false};
        m_thread = std::thread([this, &started] {
            m_change.ReaderStarted();
            started = true;
            while (!m_stop) {
                if (m_change.Waiting())
                    m_change.ApplyWaiting();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m_change.ReaderEnded();
        });
        while (!started)
            std::this_thread::yield();
        m_id = m_thread.get_id();
    }
    ~Reader() { Stop(); }
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    std::thread::id Id() const { return m_id; }

private:
    VideoStreamChange &m_change;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::thread::id m_id;
};

TEST(VideoStreamChange, WithoutAReaderTheCallerMakesTheChange)
{
    Applied a;
    VideoStreamChange c(a.Fn());
    c.Request(payload(96));
    ASSERT_EQ(a.Count(), 1u);
    EXPECT_EQ(a.threads[0], std::this_thread::get_id());
    EXPECT_FALSE(c.Waiting());
}

TEST(VideoStreamChange, TheReaderMakesEachChangeInOrderBeforeTheCallerReturns)
{
    Applied a;
    VideoStreamChange c(a.Fn());
    Reader r(c);
    for (int pt = 96; pt < 96 + 20; ++pt) {
        c.Request(payload(pt));
        // Made when the call returns, on the reader's thread.
        std::lock_guard<std::mutex> l(a.lock);
        ASSERT_EQ(a.payloadTypes.size(), static_cast<size_t>(pt - 95));
        EXPECT_EQ(a.payloadTypes.back(), pt);
        EXPECT_EQ(a.threads.back(), r.Id());
    }
}

TEST(VideoStreamChange, CallersOfSeveralThreadsAreEachServed)
{
    Applied a;
    VideoStreamChange c(a.Fn());
    Reader r(c);
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&c, t] {
            for (int i = 0; i < 25; ++i)
                c.Request(payload(t * 100 + i));
        });
    for (auto &t : callers)
        t.join();
    std::lock_guard<std::mutex> l(a.lock);
    ASSERT_EQ(a.payloadTypes.size(), 100u);
    // Each caller's changes keep their order.
    std::vector<int> last(4, -1);
    for (int pt : a.payloadTypes) {
        EXPECT_GT(pt % 100, last[static_cast<size_t>(pt / 100)]);
        last[static_cast<size_t>(pt / 100)] = pt % 100;
    }
}

TEST(VideoStreamChange, OnTheReadersOwnThreadTheChangeWaitsForTheNextPass)
{
    Applied a;
    VideoStreamChange c(a.Fn());
    c.ReaderStarted();
    // A callback on the reader's thread: no wait on itself.
    c.Request(payload(97));
    EXPECT_EQ(a.Count(), 0u);
    EXPECT_TRUE(c.Waiting());
    c.ApplyWaiting();
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_FALSE(c.Waiting());
    c.ReaderEnded();
}

TEST(VideoStreamChange, AnEndingReaderMakesWhatWaitsAndLaterCallersMakeTheirOwn)
{
    Applied a;
    VideoStreamChange c(a.Fn());
    c.ReaderStarted();
    c.Request(payload(98));
    c.ReaderEnded();
    EXPECT_EQ(a.Count(), 1u);
    c.Request(payload(99));
    ASSERT_EQ(a.Count(), 2u);
    EXPECT_EQ(a.payloadTypes[1], 99);
}

} // namespace
