/*
 * Draws the counter texts of rules and remembers the counts behind them. Results bring counts and
 * limits, while rule items bring limits only and take their counts from the last entry of the same
 * rule. New entries gather in mMsgVec, which decodeFrame() merges into mTexts once the frame's
 * operations are done.
 */
#include "SmartDecoder.h"

#include <client/overlay/PaintController.h>
#include <client/overlay/default_label_font_size.h>

namespace {

QString counterText(const smart_parse::counter &c, int flow, int total)
{
    QString text;
    if (c.flow_shown) {
        text += QObject::tr("流量") + QLatin1Char(':') + QString::number(flow) + QLatin1Char('/') +
                QString::number(c.flow_limit);
    }
    if (c.flow_shown && c.total_shown)
        text += QLatin1String("  ");
    if (c.total_shown) {
        text += QObject::tr("总量") + QLatin1Char(':') + QString::number(total) + QLatin1Char('/') +
                QString::number(c.total_limit);
    }
    return text;
}

} // namespace

bool SmartDecoder::textRoom() const
{
    // Within a rule frame the old entries are about to be replaced.
    const int kept = mRuleFrame ? 0 : mTexts.size();
    return kept + mMsgVec.size() < kMaxTexts;
}

void SmartDecoder::eraseTexts(int ruleId)
{
    for (QVector<text_entry> *list : {&mTexts, &mMsgVec}) {
        // Runs backwards because remove() shifts the later entries down.
        for (int i = list->size() - 1; i >= 0; --i) {
            const text_entry &e = list->at(i);
            if (e.ruleId != ruleId || e.kind != 1)
                continue;
            mPaint->removeUnit(e.paintId);
            list->remove(i);
        }
    }
}

int SmartDecoder::addCounterText(const smart_parse::op &o, const QString &text)
{
    if (text.isEmpty())
        return 0;
    return mPaint->addMsg(text, smartPoint(o.cnt.pos), mColors[smart_parse::colour_text],
                          defaultLabelFontSize);
}

void SmartDecoder::drawCounterText(const smart_parse::op &o)
{
    // Erasing comes first, so a rule that already has a text can still be updated when the list is
    // full at 256.
    eraseTexts(o.rule_id);
    if (!textRoom())
        return;
    const int id = addCounterText(o, counterText(o.cnt, o.cnt.flow, o.cnt.total));
    // The entry is kept even when the text is empty and its id 0, so that a later rule frame finds
    // the counts.
    mMsgVec.append({o.rule_id, id, 1, o.cnt.total, o.cnt.flow});
}

const SmartDecoder::text_entry *SmartDecoder::findText(int ruleId) const
{
    // mMsgVec is searched first because it holds the counts of the frame being decoded, newer than
    // those in mTexts.
    for (const QVector<text_entry> *list : {&mMsgVec, &mTexts}) {
        for (const text_entry &e : *list) {
            if (e.ruleId == ruleId && e.kind == 1)
                return &e;
        }
    }
    return nullptr;
}

void SmartDecoder::drawRuleCounterText(const smart_parse::op &o)
{
    // A rule item carries limits only; the counts are those last shown.
    const text_entry *last = findText(o.rule_id);
    // The counts are copied now because the next call erases the entry that last points to.
    const int total = last ? last->total : 0;
    const int flow = last ? last->flow : 0;
    eraseTexts(o.rule_id);
    if (!textRoom())
        return;
    const QString text = counterText(o.cnt, flow, total);
    if (text.isEmpty())
        return;
    mMsgVec.append({o.rule_id, addCounterText(o, text), 1, total, flow});
}
