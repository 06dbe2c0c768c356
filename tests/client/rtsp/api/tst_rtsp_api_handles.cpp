// The exported functions' handle table and Control codes, against a plain
// loopback listener (it accepts nothing, the kernel completes the connect)
// and a port that refuses.
#include "api_events.h"

#include "client/rtsp/CRtspClient.h"
#include "client/rtsp/Kuvo_RTSPClient.h"
#include "client/rtsp/rtsp_clock.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Exercises the handle table, the refusals of Close and Control, the watchdog's re-opening and the
// read queue without a real RTSP server. Most tests open a client that stays idle until
// RTSP_CTRL_START, which lets them store the handle before a callback can need it. A Listener
// gives either a port where connects complete or, after Refuse(), one where they fail, and
// ApiEvents records what the client reports. Expected results depend on which slots are free, so
// the tests close what they open or shut the library down. The queue limit test alone uses the
// client class directly.
constexpr int kWait = 10000;

// A listening socket on a system-chosen loopback port; Refused() closes it,
// so connections to the port are refused from then on.
class Listener
{
public:
    Listener()
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The zeroed port asks the system to choose one; getsockname below reads it back.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        // If a step fails the port stays 0. The backlog holds completed connections, since nothing
        // here accepts them.
        if (bind(m_fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
            listen(m_fd, 300) == 0 &&
            getsockname(m_fd, reinterpret_cast<sockaddr *>(&sa), &len) == 0)
            m_port = ntohs(sa.sin_port);
    }
    ~Listener() { Refuse(); }
    void Refuse()
    {
        if (m_fd >= 0)
            close(m_fd);
        // Makes a second call, or the destructor after Refuse(), do nothing; otherwise it could
        // close a descriptor whose number has since been reused. The port is kept, so Url() still
        // names the refusing address.
        m_fd = -1;
    }
    std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/x"; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A client that waits for RTSP_CTRL_START and uses no sockets of its own.
int open_idle(const std::string &url, ApiEvents *events, int flags = 0)
{
    return Kuvo_RTSPClient_Open_V2(url.c_str(), RTSP_TRANSPORT_TCP,
                                   RTSP_OPEN_MANUAL_START | RTSP_OPEN_NO_REOPEN | flags,
                                   &ApiEvents::V2, nullptr, nullptr, events);
}

TEST(RtspApiHandles, CarrySlotCounterAndTickSeconds)
{
    Listener l;
    ApiEvents ev;
    uint32_t sec, usec;
    // Read before the open, which takes its own time a little later; the second may turn in
    // between, hence the sec + 1 below.
    tick_clock(&sec, &usec);
    int h = open_idle(l.Url(), &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    EXPECT_EQ(h & 0xFF, 0); // the first free slot of a fresh library
    EXPECT_EQ((h >> 8) & 0xFF, 1);
    // The 15 bits above slot and counter hold seconds, which keeps the handle positive. Slot 0,
    // counter 1 and second 5 give 0x00050100, or 327936.
    int ticks = (h >> 16) & 0x7FFF;
    EXPECT_TRUE(ticks == static_cast<int>(sec & 0x7FFF) ||
                ticks == static_cast<int>((sec + 1) & 0x7FFF));
    EXPECT_GT(h, 255);
    int h2 = open_idle(l.Url(), &ev);
    EXPECT_EQ(h2 & 0xFF, 1);
    // The counter goes up with the second open, independently of the slot.
    EXPECT_EQ((h2 >> 8) & 0xFF, 2);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h2), 0);
}

TEST(RtspApiHandles, The257thOpenFailsUntilAnEntryIsClosed)
{
    Listener l;
    ApiEvents ev;
    std::vector<int> handles;
    for (int i = 0; i < 256; ++i) {
        int h = open_idle(l.Url(), &ev);
        ASSERT_NE(h, 0) << "open " << i;
        handles.push_back(h);
    }
    EXPECT_EQ(open_idle(l.Url(), &ev), 0);
    // Frees one entry in the middle of the full table, so the next open has slot 17 as its only
    // choice.
    ASSERT_EQ(Kuvo_RTSPClient_Close(handles[17]), 0);
    int again = open_idle(l.Url(), &ev);
    EXPECT_EQ(again & 0xFF, 17);
    // Replaces the closed handle; the old one would be refused below because its slot is in use
    // again.
    handles[17] = again;
    // Closes in parallel: each waits for its client thread.
    std::vector<std::thread> closers;
    // Each thread takes every 16th handle from its own start: thread 1 closes 1, 17, 33 and so on.
    // That is 16 handles each, and no handle is closed by two threads.
    for (int t = 0; t < 16; ++t) {
        // t is copied because the loop goes on changing it; the rest is shared by reference, which
        // holds because the threads are joined before the vector goes.
        closers.emplace_back([&, t] {
            for (size_t i = t; i < handles.size(); i += 16)
                EXPECT_EQ(Kuvo_RTSPClient_Close(handles[i]), 0);
        });
    }
    for (auto &c : closers)
        c.join();
}

TEST(RtspApiHandles, AStaleHandleIsRefusedAndCloseTwiceIsHarmless)
{
    Listener l;
    ApiEvents ev;
    int old = open_idle(l.Url(), &ev);
    ASSERT_NE(old, 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(old), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(old), 0); // the slot is empty now
    EXPECT_EQ(Kuvo_RTSPClient_Control(old, RTSP_CTRL_NOOP, 0, nullptr, 0, nullptr, 0), -1);
    int now = open_idle(l.Url(), &ev);
    ASSERT_NE(now, 0);
    // The checks below need the slot to be reused; with another slot they would only repeat the
    // empty-slot case.
    ASSERT_EQ(now & 0xFF, old & 0xFF);
    EXPECT_EQ(Kuvo_RTSPClient_Control(old, RTSP_CTRL_NOOP, 0, nullptr, 0, nullptr, 0), -1);
    // Unlike the 0 for an empty slot above: the slot now belongs to another client, which this
    // call must not close.
    EXPECT_EQ(Kuvo_RTSPClient_Close(old), -1);
    EXPECT_EQ(Kuvo_RTSPClient_Control(now, RTSP_CTRL_NOOP, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(now), 0);
}

TEST(RtspApiHandles, ShutDownBeforeAnyOpenLeavesTheLibraryForTheNextOpen)
{
    EXPECT_EQ(Kuvo_RTSPClient_Init(1), 0);
    // 0x100 is slot 0 with counter 1, a well-formed handle whose slot is empty.
    EXPECT_EQ(Kuvo_RTSPClient_Control(0x100, RTSP_CTRL_NOOP, 0, nullptr, 0, nullptr, 0), -1);
    Listener l;
    ApiEvents ev;
    int h = open_idle(l.Url(), &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    EXPECT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_NOOP, 0, nullptr, 0, nullptr, 0), 0);
    // A shut-down closes what is open.
    EXPECT_EQ(Kuvo_RTSPClient_Init(1), 0);
    // The handle was not closed by itself; the shut-down alone made it invalid.
    EXPECT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_NOOP, 0, nullptr, 0, nullptr, 0), -1);
}

TEST(RtspApiHandles, OpenRefusesWhatItCannotUse)
{
    ApiEvents ev;
    EXPECT_EQ(Kuvo_RTSPClient_Open_V2(nullptr, 3, 0, &ApiEvents::V2, nullptr, nullptr, &ev), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Open_V2("", 3, 0, &ApiEvents::V2, nullptr, nullptr, &ev), 0);
    EXPECT_EQ(
        Kuvo_RTSPClient_Open_V2("http://127.0.0.1/x", 3, 0, &ApiEvents::V2, nullptr, nullptr, &ev),
        0);
    EXPECT_EQ(Kuvo_RTSPClient_Open_V2("rtp://nothing", 3, 0, &ApiEvents::V2, nullptr, nullptr, &ev),
              0);
}

// ---- Closing from inside a callback.

TEST(RtspApiHandles, CloseFromTheClientsOwnCallbackIsRefused)
{
    Listener l;
    ApiEvents ev;
    std::atomic<int> handle{0};
    // Starts at 1, a value these Close calls do not return, so a callback that did not run cannot
    // pass for a refusal.
    std::atomic<int> result{1};
    ev.onEvent = [&](int code, int) {
        if (code == RTSP_EVENT_CONNECTED)
            result = Kuvo_RTSPClient_Close(handle);
    };
    // The handle is stored before the client may connect.
    int h = Kuvo_RTSPClient_Open_V2(l.Url().c_str(), RTSP_TRANSPORT_TCP,
                                    RTSP_OPEN_MANUAL_START | RTSP_OPEN_NO_REOPEN, &ApiEvents::V2,
                                    nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    handle = h;
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(ev.WaitEvent(RTSP_EVENT_CONNECTED, kWait), 0);
    // A Close waits for the client's thread, which here would be the calling thread itself, so it
    // is refused.
    EXPECT_EQ(result, -1);
    // The refusal left the handle open, and from this thread it closes normally.
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// Two callbacks, each closing the other's handle while both are inside: a
// Close on a library thread would wait for a thread that waits for it.
TEST(RtspApiHandles, CloseFromAnotherHandlesCallbackIsRefused)
{
    Listener l;
    ApiEvents a, b;
    std::atomic<int> handleA{0}, handleB{0}, inside{0};
    std::atomic<int> resultA{1}, resultB{1};
    std::mutex m;
    std::condition_variable cv;
    auto closeOther = [&](std::atomic<int> &other, std::atomic<int> &result) {
        std::unique_lock<std::mutex> lock(m);
        ++inside;
        cv.notify_all();
        // Holds each callback until both are inside, so that both Close calls meet a busy client.
        // The wait is bounded, so a client that fails to connect does not hang the other.
        cv.wait_for(lock, std::chrono::milliseconds(kWait), [&] { return inside == 2; });
        // Released before the Close, so a Close that did block would not also keep the other
        // callback from getting the mutex.
        lock.unlock();
        result = Kuvo_RTSPClient_Close(other);
        cv.notify_all();
    };
    a.onEvent = [&](int code, int) {
        if (code == RTSP_EVENT_CONNECTED)
            closeOther(handleB, resultA);
    };
    b.onEvent = [&](int code, int) {
        if (code == RTSP_EVENT_CONNECTED)
            closeOther(handleA, resultB);
    };
    int ha = open_idle(l.Url(), &a);
    int hb = open_idle(l.Url(), &b);
    ASSERT_NE(ha, 0);
    ASSERT_NE(hb, 0);
    a.Own(ha);
    b.Own(hb);
    // Both handles are stored before either client is started, because each callback reads the
    // other's handle.
    handleA = ha;
    handleB = hb;
    ASSERT_EQ(Kuvo_RTSPClient_Control(ha, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0), 0);
    ASSERT_EQ(Kuvo_RTSPClient_Control(hb, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0), 0);
    {
        std::unique_lock<std::mutex> lock(m);
        // Three times the wait: the callbacks may spend one of them waiting for each other before
        // they call Close.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::milliseconds(3 * kWait),
                                [&] { return resultA != 1 && resultB != 1; }));
    }
    EXPECT_EQ(resultA, -1);
    EXPECT_EQ(resultB, -1);
    // Both handles are still open and close from here.
    int port = -2;
    // A query that succeeds shows that the refused Close left the client in the table.
    EXPECT_EQ(Kuvo_RTSPClient_Control(ha, RTSP_CTRL_GET_PORT, 0, nullptr, 0, &port, 4), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(ha), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(hb), 0);
    EXPECT_EQ(a.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
    EXPECT_EQ(b.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
}

// A device on IPv6, its address in brackets as the talk writes it.
TEST(RtspApiHandles, ConnectsToAnIpv6Address)
{
    int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in6 sa{};
    sa.sin6_family = AF_INET6;
    sa.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof sa;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len), 0);
    // The brackets separate the colons of the address from the one before the port.
    std::string url = "rtsp://[::1]:" + std::to_string(ntohs(sa.sin6_port)) + "/audioback/ch_01";
    ApiEvents ev;
    int h = open_idle(url, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    ASSERT_EQ(Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_CONNECTED, kWait), 0);
    // The connected event has been seen, so the connection is already queued and accept does not
    // have to wait for it.
    int peer = accept(fd, nullptr, nullptr);
    EXPECT_GE(peer, 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
    if (peer >= 0)
        close(peer);
    close(fd);
    // Over UDP the media of an IPv6 device cannot be set up: refused at once.
    EXPECT_EQ(Kuvo_RTSPClient_Open_V2(url.c_str(), RTSP_TRANSPORT_UDP, RTSP_OPEN_MANUAL_START,
                                      &ApiEvents::V2, nullptr, nullptr, &ev),
              0);
}

TEST(RtspApiHandles, CloseFromTheReopenEventIsRefused)
{
    Listener l;
    // Closed before the open, so the connect is refused, the client ends and the watchdog asks to
    // re-open it.
    l.Refuse();
    ApiEvents ev;
    std::atomic<int> handle{0};
    std::atomic<int> result{1};
    // Vetoing the re-open keeps the client from starting again while the test closes it.
    ev.vetoMask = 1u << RTSP_EVENT_REOPEN;
    ev.onEvent = [&](int code, int) {
        if (code == RTSP_EVENT_REOPEN)
            result = Kuvo_RTSPClient_Close(handle);
    };
    // RTSP_OPEN_NO_REOPEN is left out here, as the event under test would not come with it.
    int h = Kuvo_RTSPClient_Open_V2(l.Url().c_str(), RTSP_TRANSPORT_TCP, RTSP_OPEN_MANUAL_START,
                                    &ApiEvents::V2, nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    handle = h;
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    ASSERT_EQ(ev.WaitEvent(RTSP_EVENT_REOPEN, kWait), 0);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// ---- Re-open of a client whose server refuses.

struct ReopenCase
{
    const char *name;
    int flags;
    bool vetoed;
    // Whether the client is expected to connect again after its first end.
    bool reopens;
};

class RtspApiReopen : public testing::TestWithParam<ReopenCase>
{
};

TEST_P(RtspApiReopen, FollowsTheFlagsAndTheVeto)
{
    const ReopenCase &c = GetParam();
    Listener l;
    l.Refuse();
    ApiEvents ev;
    if (c.vetoed)
        ev.vetoMask = 1u << RTSP_EVENT_REOPEN;
    int h = Kuvo_RTSPClient_Open_V2(l.Url().c_str(), RTSP_TRANSPORT_TCP, c.flags, &ApiEvents::V2,
                                    nullptr, nullptr, &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    Kuvo_RTSPClient_Control(h, RTSP_CTRL_START, 0, nullptr, 0, nullptr, 0);
    // A refused connect ends the thread without an error event.
    ASSERT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait), 0);
    EXPECT_EQ(ev.Count(RTSP_EVENT_ERROR), 0);
    if (c.reopens) {
        // Each re-open is refused again and asks again.
        EXPECT_EQ(ev.WaitEvent(RTSP_EVENT_ENDED, kWait, 3), 0);
        // Three ends need two re-opens between them, and each re-open is preceded by its event.
        EXPECT_GE(ev.Count(RTSP_EVENT_REOPEN), 2);
    } else {
        // Two passes of the watchdog.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        EXPECT_EQ(ev.Count(RTSP_EVENT_ENDED), 1);
        // Separates the two ways of staying closed: a vetoed client was asked, while the other
        // rows were ruled out by their flags without an event.
        EXPECT_EQ(ev.Count(RTSP_EVENT_REOPEN) > 0, c.vetoed);
    }
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// A back channel alone is not re-opened, even without the no-reopen flag; adding video makes it
// eligible again.
INSTANTIATE_TEST_SUITE_P(
    Table, RtspApiReopen,
    testing::Values(
        ReopenCase{"Allowed", 0, false, true}, ReopenCase{"Vetoed", 0, true, false},
        ReopenCase{"NoReopenFlag", RTSP_OPEN_NO_REOPEN, false, false},
        ReopenCase{"Replay", RTSP_OPEN_REPLAY, false, false},
        ReopenCase{"TalkOnly", RTSP_OPEN_BACKCHANNEL | RTSP_OPEN_NO_REOPEN, false, false},
        ReopenCase{"BackChannelWithoutMedia", RTSP_OPEN_BACKCHANNEL, false, false},
        ReopenCase{"BackChannelWithVideo", RTSP_OPEN_BACKCHANNEL | RTSP_OPEN_VIDEO, false, true}),
    [](const testing::TestParamInfo<ReopenCase> &i) { return i.param.name; });

// ---- Control codes and the read queue on an idle client.

struct ControlCase
{
    const char *name;
    int code;
    std::vector<int> in; // ints; empty: null
    // Bytes for most codes, but a number of channels for 21 and 22: AddChannels passes 2 for two
    // ints, where SeekFull passes 12 for three.
    int inSize;          // as given
    int outSize;         // 0: null out
    int result;
};

class RtspApiControl : public testing::TestWithParam<ControlCase>
{
};

TEST_P(RtspApiControl, AnswersEachCode)
{
    const ControlCase &c = GetParam();
    Listener l;
    ApiEvents ev;
    int h = open_idle(l.Url(), &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    std::vector<int> in = c.in;
    // 64 bytes, more than the largest outSize in the table, which is 32.
    int out[16] = {};
    int r = Kuvo_RTSPClient_Control(h, c.code, 12345, in.empty() ? nullptr : in.data(), c.inSize,
                                    c.outSize ? out : nullptr, c.outSize);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

// Seek needs 12 bytes, so 8 or a null pointer fail, while codes 2, 3 and 24 accept missing or
// short input. Channel counts must be 1 to 512; the 513 row supplies one int, so the count has to
// be refused before the list is read.
INSTANTIATE_TEST_SUITE_P(
    Table, RtspApiControl,
    testing::Values(
        ControlCase{"Start", 1, {}, 0, 0, 0}, ControlCase{"PauseWithoutInput", 2, {}, 0, 0, 0},
        ControlCase{"ScaleShortInput", 3, {7}, 2, 0, 0},
        ControlCase{"SeekShort", 4, {0, 0}, 8, 0, -1}, ControlCase{"SeekNull", 4, {}, 12, 0, -1},
        ControlCase{"SeekFull", 4, {0x060A07EA, 0x0C, 0}, 12, 0, 0},
        ControlCase{"RateControl", 5, {1}, 4, 0, 0}, ControlCase{"IntraOnly", 6, {1}, 4, 0, 0},
        ControlCase{"Accepted7", 7, {1, 2, 3}, 12, 0, 0},
        ControlCase{"QueueLimit", 8, {1000}, 4, 0, 0},
        ControlCase{"TalkWithoutBackChannel", 20, {1, 2}, 8, 0, -1},
        ControlCase{"AddChannels", 21, {1, 2}, 2, 0, 0},
        ControlCase{"AddNoChannels", 21, {1}, 0, 0, -1},
        ControlCase{"AddTooManyChannels", 21, {1}, 513, 0, -1},
        ControlCase{"DelChannelsNull", 22, {}, 3, 0, -1},
        ControlCase{"GetPortNullOut", 23, {}, 0, 0, -1},
        ControlCase{"GetPortShortOut", 23, {}, 0, 2, -1}, ControlCase{"GetPort", 23, {}, 0, 4, 0},
        ControlCase{"SetStreamShort", 24, {1}, 2, 0, 0},
        ControlCase{"InputShort", 30, {1, 2}, 8, 0, -1},
        ControlCase{"PumpOutsideRtpMode", 31, {}, 0, 32, -1},
        ControlCase{"Unknown", 9, {}, 0, 0, -1}, ControlCase{"Negative", -1, {}, 0, 0, -1}),
    [](const testing::TestParamInfo<ControlCase> &i) { return i.param.name; });

TEST(RtspApiControl, AllChannelsAtOnceFitTheSets)
{
    Listener l;
    ApiEvents ev;
    int h = open_idle(l.Url(), &ev);
    ASSERT_NE(h, 0);
    ev.Own(h);
    std::vector<int> all(512);
    for (int i = 0; i < 512; ++i)
        all[i] = i + 1;
    // The size is the number of channels, here the largest accepted in one call.
    EXPECT_EQ(Kuvo_RTSPClient_Control(h, 21, 0, all.data(), 512, nullptr, 0), 0);
    // Adding the same channels again succeeds; duplicates are no error.
    EXPECT_EQ(Kuvo_RTSPClient_Control(h, 21, 0, all.data(), 512, nullptr, 0), 0);
    std::vector<int> more{600, 601};
    // Two further channels are also answered with 0, although 512 different ones were added
    // before.
    EXPECT_EQ(Kuvo_RTSPClient_Control(h, 21, 0, more.data(), 2, nullptr, 0), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Control(h, 22, 0, all.data(), 512, nullptr, 0), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

TEST(RtspApiQueue, ReadNeedsItsPointersAndAnEmptyQueueGivesNothing)
{
    Listener l;
    ApiEvents ev;
    int h = open_idle(l.Url(), &ev, RTSP_OPEN_QUEUE);
    ASSERT_NE(h, 0);
    ev.Own(h);
    void *data = nullptr;
    int len = 0;
    // Both output pointers are required, and each is left out once; an empty queue then gives 0,
    // not an error.
    EXPECT_EQ(Kuvo_RTSPClient_Read(h, nullptr, nullptr, 0, nullptr, &len), -1);
    EXPECT_EQ(Kuvo_RTSPClient_Read(h, nullptr, nullptr, 0, &data, nullptr), -1);
    EXPECT_EQ(Kuvo_RTSPClient_Read(h, nullptr, nullptr, 0, &data, &len), 0);
    // A release without a picture read before it is accepted.
    EXPECT_EQ(Kuvo_RTSPClient_ReadRelease(h), 0);
    EXPECT_EQ(Kuvo_RTSPClient_Close(h), 0);
}

struct LimitCase
{
    const char *name;
    std::vector<int> in;
    int limit;
};

class RtspClientQueueLimit : public testing::TestWithParam<LimitCase>
{
};

TEST_P(RtspClientQueueLimit, IsClamped)
{
    // A client outside the handle table, because the limit is read back through the class.
    CRtspClient c;
    // The initial limit is one below 65536, the smallest that the control code can set.
    EXPECT_EQ(c.QueueLimit(), 65535);
    std::vector<int> in = GetParam().in;
    // The size is in bytes, four for one int; the row without input passes null and 0 and still
    // succeeds.
    EXPECT_EQ(c.Control(RTSP_CTRL_QUEUE_LIMIT, in.empty() ? nullptr : in.data(),
                        static_cast<int>(in.size() * 4), nullptr, 0),
              0);
    EXPECT_EQ(c.QueueLimit(), GetParam().limit);
}

// Values are clamped to 65536 up to 10485760: -5 and 1000 both give 65536, 100000 is kept, and
// 10485761 becomes 10485760. Missing input gives the lower bound.
INSTANTIATE_TEST_SUITE_P(Table, RtspClientQueueLimit,
                         testing::Values(LimitCase{"NoInput", {}, 65536},
                                         LimitCase{"Small", {1000}, 65536},
                                         LimitCase{"Negative", {-5}, 65536},
                                         LimitCase{"Inside", {100000}, 100000},
                                         LimitCase{"Top", {10485760}, 10485760},
                                         LimitCase{"Above", {10485761}, 10485760},
                                         LimitCase{"Huge", {0x7FFFFFFF}, 10485760}),
                         [](const testing::TestParamInfo<LimitCase> &i) { return i.param.name; });

} // namespace
