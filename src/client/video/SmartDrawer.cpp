/*
 * Moves analytics frames from the caller of input() to the overlay: input() pushes them into a
 * ring, and a timer takes out at most one per tick for the decoder. mStarted is the gate between
 * the two sides, opened after the ring is set up and closed before it is taken down.
 */
#include "SmartDrawer.h"

#include <client/overlay/PaintController.h>

SmartDrawer::SmartDrawer(PaintController *paint, QObject *parent)
    : QObject(parent), mPaint(paint), mDecoder(paint, this)
{
    using namespace smart_parse;
    mDecoder.setColor(colour_rule, QColor(0, 255, 0));
    mDecoder.setColor(colour_blink, QColor(255, 0, 0));
    mDecoder.setColor(colour_box, QColor(0, 0, 255));
    mDecoder.setColor(colour_class0, QColor(139, 0, 255));
    mDecoder.setColor(colour_class1, QColor(255, 127, 0));
    mDecoder.setColor(colour_unused, QColor(0, 0, 0));
    mDecoder.setColor(colour_person, QColor(0, 255, 0));
    mDecoder.setColor(colour_vehicle, QColor(139, 0, 255));
    mDecoder.setColor(colour_pet, QColor(220, 20, 0));
    mDecoder.setColor(colour_text, QColor(0, 255, 0));
    mTimer.setInterval(kDecodeMs);
    connect(&mTimer, &QTimer::timeout, this, &SmartDrawer::docode);
}

SmartDrawer::~SmartDrawer()
{
    stop();
}

void SmartDrawer::input(const kuvo_frame_hdr *frame)
{
    // Pairs with the release store in start(): a thread that sees true also sees the initialised
    // ring.
    if (mStarted.load(std::memory_order_acquire))
        mRing.push(frame);
}

void SmartDrawer::start()
{
    if (isStarted())
        return;
    mTimer.start();
    // A ring without memory drops every push; the drawer counts as started.
    mRing.init();
    mStarted.store(true, std::memory_order_release);
}

void SmartDrawer::stop()
{
    if (!isStarted())
        return;
    // Cleared first, so that later input() calls turn away before the ring goes.
    mStarted.store(false, std::memory_order_release);
    mTimer.stop();
    mRing.deinit();
    mDecoder.clearFrameUnits();
    mDecoder.clearRuleUnits();
    mDecoder.clearMsgUnits(true);
    if (mPaint)
        mPaint->repaint();
}

void SmartDrawer::docode()
{
    const kuvo_frame_hdr *frame = mRing.fetch();
    if (frame == nullptr)
        return;
    mDecoder.decodeFrame(frame);
    // Released only after decoding, which still reads the frame.
    mRing.release(frame);
}
