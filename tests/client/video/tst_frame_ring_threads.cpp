// Built three times: plain, with AddressSanitizer and with ThreadSanitizer.
#include <client/video/FrameRingBuffer.h>

#include "ring_frames.h"
#include <support/message_capture.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Each build names its own suite, so the three runs are three tests.
#ifndef RING_THREADS_SUITE
#define RING_THREADS_SUITE FrameRingThreads
#endif

TEST(RING_THREADS_SUITE, FramesArriveWholeAndInOrder)
{
    // The analytics overlay's ring size.
    FrameRingBuffer ring(0x40000);
    ASSERT_TRUE(ring.init());
    test_support::message_capture quiet; // drops are expected and logged; keep them off the output

    constexpr uint32_t kFrames = 6000;
    std::atomic<bool> producerDone{false};
    std::thread producer([&] {
        for (uint32_t no = 1; no <= kFrames; ++no) {
            // Sizes from 36 bytes to 24 KiB, so frames wrap at every offset;
            // every seventh frame is a rule frame.
            const size_t size = KUVO_FRAME_HDR_SIZE + (no * 2654435761u) % (24 * 1024);
            const std::vector<uint8_t> frame =
                makeRingFrame(no, no % 7 == 0 ? uint32_t(KUVO_FRAME_SMART_RULE) : 9u, size);
            ring.push(ringHeader(frame));
            if (no % 64 == 0)
                std::this_thread::yield();
        }
        producerDone = true;
    });

    uint32_t last = 0;
    uint32_t received = 0;
    bool broken = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const bool done = producerDone;
        const kuvo_frame_hdr *frame = ring.fetch();
        if (!frame) {
            if (done || std::chrono::steady_clock::now() > deadline)
                break;
            std::this_thread::yield();
            continue;
        }
        if (!ringFrameIntact(frame) || frame->frame_no <= last) {
            broken = true;
            ring.release(frame);
            break;
        }
        last = frame->frame_no;
        ++received;
        ring.release(frame);
    }
    producer.join();
    ring.deinit();

    RecordProperty("received", int(received));
    EXPECT_FALSE(broken) << "frame after " << last << " damaged or out of order";
    EXPECT_GT(received, 0u);
    EXPECT_LE(received, kFrames);
}
