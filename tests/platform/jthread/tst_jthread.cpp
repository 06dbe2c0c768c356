// The RTSP library's thread object: who it says runs it, while another
// thread starts it anew (the watchdog re-opening a client that the caller
// is closing).
#include <platform/jthread/jthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ShortThread : public jthread::JThread
{
public:
    ~ShortThread() override { Join(); }
    std::atomic<bool> sawSelf{false};

protected:
    void *Thread() override
    {
        ThreadStarted();
        sawSelf = IsSelf();
        return nullptr;
    }
};

} // namespace

TEST(JThread, IsSelfOnlyOnItsOwnThread)
{
    ShortThread t;
    EXPECT_FALSE(t.IsSelf()) << "before any start";
    ASSERT_EQ(t.Start(), 0);
    t.Join();
    EXPECT_TRUE(t.sawSelf);
    EXPECT_FALSE(t.IsSelf());
}

TEST(JThread, StartsAgainOnceItsBodyHasEnded)
{
    ShortThread t;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(t.Start(), 0) << i;
        while (t.IsRunning())
            std::this_thread::yield();
    }
}

// Another thread asks IsSelf() while the object is started and joined over
// and over: the answer is no each time, and (under ThreadSanitizer) the read
// of the thread never races its replacement or its join.
TEST(JThread, IsSelfFromAnotherThreadDuringRestarts)
{
    ShortThread t;
    std::atomic<bool> done{false};
    std::thread restarter([&] {
        // Every other round joins first, as a stop does; the others leave
        // the ended thread for Start() to join.
        for (int i = 0; i < 200; ++i) {
            while (t.Start() != 0)
                std::this_thread::yield();
            if (i % 2 == 0)
                t.Join();
        }
        done = true;
    });
    int asked = 0;
    bool everSelf = false;
    while (!done) {
        everSelf = everSelf || t.IsSelf();
        ++asked;
    }
    restarter.join();
    EXPECT_FALSE(everSelf);
    EXPECT_GT(asked, 0);
}
