#pragma once

#include "smart_parse.h"

#include <client/common/kuvo_frame_hdr.h>

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <cstddef>
#include <cstdint>

class PaintController;
struct ratio_point;
struct ratio_rect;

// Picture coordinates of the paint layer from decoded records.
ratio_point smartPoint(const smart_point_rec &p);
ratio_rect smartRect(const smart_box_rec &b);

// Turns decoded analytics frames into units of a tile's paint layer (GUI
// thread only): rule lines that flash while their rule alarms, counter texts
// beside the rules, and boxes and labels of the last frame, which vanish a
// second after the last decoded frame.
class SmartDecoder : public QObject
{
    Q_OBJECT
public:
    struct rule_entry
    {
        int ruleId;
        int paintId;
        int blink;
    };
    struct text_entry
    {
        int ruleId;
        int paintId;
        int kind; // 1: counter text
        int total;
        int flow;
    };

    // Counter texts one tile keeps at most: results can name new rules until
    // the next rule frame.
    static constexpr int kMaxTexts = 256;
    static constexpr int kLineWidth = 2;
    static constexpr int kExpiryMs = 1000;

    explicit SmartDecoder(PaintController *paint, QObject *parent = nullptr);
    ~SmartDecoder() override;

    void setColor(int index, const QColor &color);
    QColor color(int index) const { return mColors[index]; }

    // A frame of frame_len + 36 bytes, as the frame ring hands it out.
    void decodeFrame(const kuvo_frame_hdr *frame);
    // A frame of `size` bytes, whatever its header claims.
    void decodeFrame(const uint8_t *frame, size_t size);

    void clearFrameUnits();
    void clearRuleUnits();
    void clearMsgUnits(bool dropEntries);

    const QVector<rule_entry> &ruleEntries() const { return mRules; }
    const QVector<int> &frameUnits() const { return mFrameUnits; }
    const QVector<text_entry> &textEntries() const { return mTexts; }

private:
    void apply(const smart_parse::op &o);
    void drawRuleLine(const smart_parse::op &o);
    void drawBox(const smart_box_rec &box, int colour);
    void drawLabel(const smart_parse::op &o);
    void drawCounterText(const smart_parse::op &o);
    void drawRuleCounterText(const smart_parse::op &o);
    int addCounterText(const smart_parse::op &o, const QString &text);
    const text_entry *findText(int ruleId) const;
    void eraseTexts(int ruleId);
    bool textRoom() const;
    void armBlink(int ruleId, bool alarm);
    void blinkUnits();
    void log(const smart_parse::message &m);
    void expire();

    QPointer<PaintController> mPaint;
    QColor mColors[smart_parse::colour_count];
    QTimer mExpiry;
    QVector<rule_entry> mRules;
    QVector<int> mFrameUnits;
    QVector<text_entry> mTexts;
    QVector<text_entry> mMsgVec;
    bool mRuleFrame = false;
    // Each kind of message at most once a second per tile.
    QElapsedTimer mClock;
    QHash<int, qint64> mLastLogged;
};
