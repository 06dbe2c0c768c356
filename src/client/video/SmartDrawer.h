#pragma once

#include "FrameRingBuffer.h"

#include <client/analytics/SmartDecoder.h>
#include <client/common/kuvo_frame_hdr.h>

#include <QObject>
#include <QTimer>

#include <atomic>

class PaintController;

// The analytics overlay of one tile. The stream thread copies frames into the
// ring (input); the GUI thread decodes one frame per 40 ms tick onto the
// tile's paint layer. Stopped, it drops frames and shows nothing.
class SmartDrawer : public QObject
{
    Q_OBJECT
public:
    static constexpr uint32_t kRingBytes = 0x40000;
    static constexpr int kDecodeMs = 40;

    SmartDrawer(PaintController *paint, QObject *parent);
    ~SmartDrawer() override;

    // Stream thread.
    void input(const kuvo_frame_hdr *frame);

    // GUI thread.
    void start();
    void stop();
    bool isStarted() const { return mStarted.load(std::memory_order_acquire); }
    SmartDecoder *decoder() { return &mDecoder; }

public slots:
    void docode();

private:
    std::atomic<bool> mStarted{false};
    QPointer<PaintController> mPaint;
    SmartDecoder mDecoder;
    FrameRingBuffer mRing{kRingBytes};
    QTimer mTimer;
};
