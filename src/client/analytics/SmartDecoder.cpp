/*
 * Parses one analytics frame into a list of drawing operations and then carries them out on the
 * paint layer, so a frame that fails to parse changes nothing on screen. An accepted frame first
 * removes the units it replaces, then adds its own, then steps the blinking, and repaints once at
 * the end. The ids the paint layer returns are kept in lists, which is how later frames and the
 * expiry timer find the units to remove or recolour.
 */
#include "SmartDecoder.h"

#include <client/overlay/PaintController.h>
#include <client/overlay/default_label_font_size.h>
#include <client/overlay/ratio_line.h>
#include <client/overlay/ratio_rect.h>

#include <QtDebug>

#include <cstring>

ratio_point smartPoint(const smart_point_rec &p)
{
    return ratio_point(ratio_value(p.x_num, p.x_den), ratio_value(p.y_num, p.y_den));
}

ratio_rect smartRect(const smart_box_rec &b)
{
    return ratio_rect(ratio_value(b.pos.x_num, b.pos.x_den), ratio_value(b.pos.y_num, b.pos.y_den),
                      ratio_value(b.size.x_num, b.size.x_den),
                      ratio_value(b.size.y_num, b.size.y_den));
}

SmartDecoder::SmartDecoder(PaintController *paint, QObject *parent) : QObject(parent), mPaint(paint)
{
    // Single shot, and started again by each accepted frame, so it fires only after a gap of
    // kExpiryMs without one.
    mExpiry.setSingleShot(true);
    mExpiry.setInterval(kExpiryMs);
    connect(&mExpiry, &QTimer::timeout, this, &SmartDecoder::expire);
    mClock.start();
}

SmartDecoder::~SmartDecoder() = default;

void SmartDecoder::setColor(int index, const QColor &color)
{
    if (index >= 0 && index < smart_parse::colour_count)
        mColors[index] = color;
}

void SmartDecoder::decodeFrame(const kuvo_frame_hdr *frame)
{
    if (frame == nullptr)
        return;
    // The length is widened before the header size is added, so one near 4 GiB cannot wrap to a
    // small size. As the size comes from the frame itself, the pointer must have that many bytes
    // behind it.
    decodeFrame(reinterpret_cast<const uint8_t *>(frame),
                size_t(uint64_t(frame->frame_len) + KUVO_FRAME_HDR_SIZE));
}

void SmartDecoder::decodeFrame(const uint8_t *frame, size_t size)
{
    smart_parse::result r;
    const smart_parse::frame_status status = smart_parse::decodeFrame(frame, size, r);
    for (const smart_parse::message &m : r.messages)
        log(m);
    // Messages are logged before this test, so a refused frame still reports its reason. It also
    // leaves the timer running, and the boxes of the last good frame expire on time. The drawing
    // methods below use mPaint untested and rely on this check.
    if (status != smart_parse::frame_status::ok || !mPaint)
        return;

    kuvo_frame_hdr hdr;
    memcpy(&hdr, frame, sizeof hdr);
    // Must be set before the operations run, because textRoom() reads it to decide whether the old
    // texts count.
    mRuleFrame = hdr.frame_type == KUVO_FRAME_SMART_RULE;
    mExpiry.start();
    clearFrameUnits();
    if (mRuleFrame) {
        // The old counter texts go, but their entries keep the last counts for
        // the rules drawn again.
        clearRuleUnits();
        clearMsgUnits(false);
    }
    for (const smart_parse::op &o : r.ops)
        apply(o);
    blinkUnits();
    // A rule frame drops the old entries, whose units are already gone. A result frame puts its
    // new texts before the ones it did not replace.
    if (mRuleFrame)
        mTexts = mMsgVec;
    else
        mTexts = mMsgVec + mTexts;
    mMsgVec.clear();
    mRuleFrame = false;
    mPaint->repaint();
}

void SmartDecoder::apply(const smart_parse::op &o)
{
    switch (o.kind) {
    case smart_parse::op_kind::rule_line:
        drawRuleLine(o);
        break;
    case smart_parse::op_kind::box:
        drawBox(o.box, o.colour);
        break;
    case smart_parse::op_kind::label:
        drawLabel(o);
        break;
    case smart_parse::op_kind::rule_counter:
        drawRuleCounterText(o);
        break;
    case smart_parse::op_kind::result_counter:
        drawCounterText(o);
        break;
    case smart_parse::op_kind::blink:
        armBlink(o.rule_id, o.alarm);
        break;
    }
}

void SmartDecoder::drawRuleLine(const smart_parse::op &o)
{
    const int id = mPaint->addLine(ratio_line(smartPoint(o.p0), smartPoint(o.p1)),
                                   mColors[smart_parse::colour_rule], kLineWidth, Qt::SolidLine);
    // An id of 0 means that no unit was added, so there is nothing to recolour or remove later.
    if (id != 0)
        mRules.append({o.rule_id, id, 0});
}

void SmartDecoder::drawBox(const smart_box_rec &box, int colour)
{
    for (const ratio_line &edge : ratioRectToLines(smartRect(box))) {
        const int id = mPaint->addLine(edge, mColors[colour], kLineWidth, Qt::SolidLine);
        if (id != 0)
            mFrameUnits.append(id);
    }
}

void SmartDecoder::drawLabel(const smart_parse::op &o)
{
    const QString text = o.plate ? tr("车牌") + QLatin1Char(':') + o.text : o.text;
    const int id = mPaint->addMsg(text, smartPoint(o.p0), mColors[smart_parse::colour_text],
                                  defaultLabelFontSize);
    if (id != 0)
        mFrameUnits.append(id);
}

void SmartDecoder::armBlink(int ruleId, bool alarm)
{
    for (rule_entry &e : mRules) {
        if (e.ruleId != ruleId)
            continue;
        // An alarm lasts two steps, and blinkUnits() takes the first in the same frame: 2 becomes
        // 1 and the line changes colour. If the next frame repeats the alarm, the count is 2 again
        // and the colour flips back; if not, 1 becomes 0 and the rule colour returns.
        e.blink = alarm ? 2 : 0;
        // The end of an alarm must not leave a line in the blink colour.
        if (!alarm)
            mPaint->setUnitColor(e.paintId, mColors[smart_parse::colour_rule]);
    }
}

void SmartDecoder::blinkUnits()
{
    const QColor &a = mColors[smart_parse::colour_rule];
    const QColor &b = mColors[smart_parse::colour_blink];
    for (rule_entry &e : mRules) {
        if (e.blink <= 0)
            continue;
        --e.blink;
        // The last step of a blink always ends on the rule colour, whichever
        // colour the alternation had reached.
        if (e.blink == 0)
            mPaint->setUnitColor(e.paintId, a);
        else
            mPaint->setUnitColor(e.paintId, mPaint->unitColor(e.paintId) == a ? b : a);
    }
}

void SmartDecoder::clearFrameUnits()
{
    if (mPaint)
        mPaint->removeUnits(mFrameUnits);
    mFrameUnits.clear();
}

void SmartDecoder::clearRuleUnits()
{
    if (mPaint) {
        for (const rule_entry &e : mRules)
            mPaint->removeUnit(e.paintId);
    }
    mRules.clear();
}

void SmartDecoder::clearMsgUnits(bool dropEntries)
{
    for (QVector<text_entry> *list : {&mTexts, &mMsgVec}) {
        for (text_entry &e : *list) {
            if (mPaint)
                mPaint->removeUnit(e.paintId);
            // The entry may outlive its unit, so the id is zeroed to keep it from naming a unit
            // that no longer exists.
            e.paintId = 0;
        }
        if (dropEntries)
            list->clear();
    }
}

void SmartDecoder::expire()
{
    // Rule lines and counter texts stay; only boxes and labels expire.
    clearFrameUnits();
    if (mPaint)
        mPaint->repaint();
}

void SmartDecoder::log(const smart_parse::message &m)
{
    const qint64 now = mClock.elapsed();
    const auto last = mLastLogged.constFind(int(m.id));
    if (last != mLastLogged.constEnd() && now - last.value() < 1000)
        return;
    // Only a message that is printed renews the time. With one printed at 0 ms, a repeat at 999 ms
    // is dropped and one at 1000 ms is printed.
    mLastLogged.insert(int(m.id), now);
    const QByteArray text = m.text.toUtf8();
    switch (m.level) {
    case QtDebugMsg:
        qDebug("%s", text.constData());
        break;
    case QtWarningMsg:
        qWarning("%s", text.constData());
        break;
    default:
        qCritical("%s", text.constData());
        break;
    }
}
