// What one talk block costs the thread that sends it: the back channel's
// packet goes out on the RTSP connection without a heap allocation, against
// GStreamer's ONVIF server, which decodes every block it gets.
#include "onvif_talk_server.h"

#include <client/rtsp/Kuvo_RTSPClient.h>
#include <client/rtsp/rtsp_talking.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Heap allocations on this thread while counting is on (through operator
// new; in a sanitizer build, any).
thread_local bool t_counting = false;
thread_local long t_allocations = 0;

} // namespace

#ifdef LUMI_SANITIZE_BUILD
// A sanitizer owns operator new and malloc: its allocation hook counts
// instead, every heap allocation of the thread, malloc's too.
#include <sanitizer/allocator_interface.h>

namespace {

void count_allocation(const volatile void *, std::size_t)
{
    if (t_counting)
        ++t_allocations;
}

void ignore_free(const volatile void *) {}

const int g_hooked = __sanitizer_install_malloc_and_free_hooks(&count_allocation, &ignore_free);

} // namespace
#else
namespace {

void *counted_alloc(std::size_t n)
{
    if (t_counting)
        ++t_allocations;
    return std::malloc(n ? n : 1);
}

} // namespace

void *operator new(std::size_t n)
{
    if (void *p = counted_alloc(n))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n)
{
    if (void *p = counted_alloc(n))
        return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    return counted_alloc(n);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return counted_alloc(n);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
#endif

namespace {

constexpr int kBlockBytes = 320;

int ignore_frames(int, int, int, void *, int, void *)
{
    return 0;
}

int send_block(int handle, char *block)
{
    return Kuvo_RTSPClient_Control(handle, RTSP_CTRL_TALK_AUDIO, 0, block, kBlockBytes, nullptr, 0);
}

bool spin_until(const std::function<bool()> &cond, int timeout_ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(TalkSendPath, ABlockGoesOutWithoutAHeapAllocation)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.filePath("backchannel.raw");
    onvif_talk_server server(out);
    ASSERT_NE(server.port(), 0) << server.errors().toStdString();
    const QByteArray url = rtsp_talking::talk_url("127.0.0.1", server.port(), 0).toUtf8();
    const int h = Kuvo_RTSPClient_Open_V2(url.constData(), RTSP_TRANSPORT_TCP,
                                          RTSP_OPEN_BACKCHANNEL | RTSP_OPEN_NO_REOPEN,
                                          &ignore_frames, "", "", nullptr);
    ASSERT_NE(h, 0);

    // A tone-like walk, so each block decodes to samples the server writes.
    char block[kBlockBytes];
    for (int i = 0; i < kBlockBytes; ++i)
        block[i] = char(0x80 + i % 0x7f);
    // The back channel takes blocks once the session plays; the first one
    // sent also gives the connection's send buffer its room.
    EXPECT_TRUE(spin_until([&] { return send_block(h, block) == 0; }, 20000));

#ifdef LUMI_SANITIZE_BUILD
    ASSERT_TRUE(g_hooked) << "the sanitizer took no allocation hook";
#endif
    constexpr int kBlocks = 50;
    int refused = 0;
    t_allocations = 0;
    t_counting = true;
    for (int i = 0; i < kBlocks; ++i)
        refused += send_block(h, block) != 0;
    t_counting = false;
    EXPECT_EQ(refused, 0);
    EXPECT_EQ(t_allocations, 0) << "allocations for " << kBlocks << " blocks";

    // Every block reached the server: it wrote their samples (two bytes each).
    const qint64 want = qint64(kBlocks + 1) * kBlockBytes * 2;
    EXPECT_TRUE(spin_until([&] { return QFileInfo(out).size() >= want; }, 20000))
        << QFileInfo(out).size() << " of " << want << " bytes";
    Kuvo_RTSPClient_Close(h);
}

} // namespace
