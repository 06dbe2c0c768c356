// Decoding of analytics frames into drawing operations: crafted frames, one
// fault each, and the stand-in recorder's own frames.

#include "smart_frame_builder.h"

#include <client/analytics/smart_parse.h>
#include <recorder_smart.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <functional>

using namespace smart_parse;

namespace {

// The fraction stays unreduced and keeps its denominator, so an expected line also pins the scale
// of a value: 10/100 and 100/1000 are different text although they mark the same place.
QString fr(int32_t num, int32_t den)
{
    return QString::number(num) + QLatin1Char('/') + QString::number(den);
}

QString pt(const smart_point_rec &p)
{
    return fr(p.x_num, p.x_den) + QLatin1Char(',') + fr(p.y_num, p.y_den);
}

// Used for the two counter switches and for the alarm state of a blink, so "on" and "off" in an
// expected line can mean either.
QString flag(bool shown)
{
    return shown ? QStringLiteral("on") : QStringLiteral("off");
}

// One line per operation, so a failing row shows what was drawn.
QStringList describe(const result &r)
{
    // Operations are listed first and messages after them, whatever order the decoder produced
    // them in. A row therefore checks the order within each group, but not where a message fell
    // between two operations.
    QStringList lines;
    for (const op &o : r.ops) {
        // There is no default branch, so an operation kind without a case here adds no line and a
        // row could not notice it. A new kind needs its own case.
        switch (o.kind) {
        case op_kind::rule_line:
            lines << QString("line r%1 %2 %3").arg(o.rule_id).arg(pt(o.p0), pt(o.p1));
            break;
        case op_kind::box:
            lines << QString("box c%1 %2 %3").arg(o.colour).arg(pt(o.box.pos), pt(o.box.size));
            break;
        // A rule knows the limits of a counter but not its readings, so this line has nothing
        // before the slash. The readings appear in the result_counter line below.
        case op_kind::rule_counter:
            lines << QString("rulecount r%1 flow %2 /%3 total %4 /%5 at %6")
                         .arg(o.rule_id)
                         .arg(flag(o.cnt.flow_shown))
                         .arg(o.cnt.flow_limit)
                         .arg(flag(o.cnt.total_shown))
                         .arg(o.cnt.total_limit)
                         .arg(pt(o.cnt.pos));
            break;
        case op_kind::result_counter:
            lines << QString("count r%1 flow %2 %3/%4 total %5 %6/%7 at %8")
                         .arg(o.rule_id)
                         .arg(flag(o.cnt.flow_shown))
                         .arg(o.cnt.flow)
                         .arg(o.cnt.flow_limit)
                         .arg(flag(o.cnt.total_shown))
                         .arg(o.cnt.total)
                         .arg(o.cnt.total_limit)
                         .arg(pt(o.cnt.pos));
            break;
        // The three values go in through one arg call. Chained calls would search the label text
        // again and could take a percent sign and digit in it for a place marker.
        case op_kind::label:
            lines
                << QString("label %1 '%2' at %3").arg(o.plate ? "plate" : "text", o.text, pt(o.p0));
            break;
        case op_kind::blink:
            lines << QString("blink r%1 %2").arg(o.rule_id).arg(flag(o.alarm));
            break;
        }
    }
    for (const message &m : r.messages) {
        // Critical and debug messages get their own letter; every other level is shown as W.
        const char *level = m.level == QtCriticalMsg ? "C" : m.level == QtDebugMsg ? "D" : "W";
        lines << QString("%1 %2").arg(level, m.text);
    }
    return lines;
}

// Expands x, y pairs into the four integers of a stored point: {1, 2} becomes 1, 1000, 2, 1000. A
// point thus takes 16 bytes, and a block of n points takes 4 + 16 * n with its magic. A last value
// without a partner is dropped by the loop condition.
QVector<int32_t> points(std::initializer_list<int32_t> xy)
{
    QVector<int32_t> v;
    const int32_t *p = xy.begin();
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        v << p[i] << 1000 << p[i + 1] << 1000;
    }
    return v;
}

// A box record: x, y, w, h in thousandths.
QVector<int32_t> box(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Eight integers make 32 bytes, so a block with one record is 36 bytes long with its magic.
    // That is where the 36 in the box rows comes from.
    return {x, 1000, y, 1000, w, 1000, h, 1000};
}

// Box result of type 2 with its block; count and block size can be forged.
void boxResult(smart_frame_builder &b, const QVector<int32_t> &records, uint32_t count,
               int extraLength = 0)
{
    // The 16-byte body holds the record count at 4, the block's offset at 8 and its length at 12.
    // The count is written as given and not derived from the records, which lets a row claim more
    // boxes than it stores.
    const int p = b.item(2, 16);
    const uint32_t len = uint32_t(4 + 4 * records.size() + extraLength);
    b.put(p, 4, count);
    // nextOffset has to be read before block() appends the data, because it tells where the next
    // block will begin. Read afterwards, it would point behind the block.
    b.put(p, 8, b.nextOffset());
    b.put(p, 12, len);
    b.block(records);
}

// Rule of type 2 (line through points, figure at 40).
void lineRule(smart_frame_builder &b, uint32_t mask, const QVector<int32_t> &pts, uint32_t count,
              uint32_t ruleId = 1)
{
    // The two figure points sit at 44 and 60, 16 bytes apart, and give the line in kFigureLine
    // when mask bits 0 and 1 are set. Count, offset and length of the further points follow at
    // 204, 208 and 212.
    const int p = b.item(2, 216, ruleId);
    b.put(p, 40, mask);
    b.putPoint(p, 44, 100, 1000, 100, 1000);
    b.putPoint(p, 60, 900, 1000, 100, 1000);
    b.put(p, 204, count);
    b.put(p, 208, b.nextOffset());
    b.put(p, 212, uint32_t(4 + 4 * pts.size()));
    b.block(pts);
}

// The codec marks the payload as JSON. The item count is forced to 0, so whatever these rows draw
// cannot depend on a count in the header.
QByteArray jsonFrame(const QJsonObject &doc)
{
    smart_frame_builder b(0, KUVO_CODEC_SMART_JSON);
    b.raw(QJsonDocument(doc).toJson(QJsonDocument::Compact));
    b.claimItems(0);
    return b.frame();
}

// Wraps a single element, since the decoder looks for an array under "results".
QJsonObject results(const QJsonObject &element)
{
    return QJsonObject{{"results", QJsonArray{element}}};
}

QJsonObject rect(int x, int y, int w, int h)
{
    return QJsonObject{{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

// One row is one test. The frame is a function, so its bytes are built when the test runs, while
// the expected text is built with the table at start-up. An empty expected list demands that the
// decoder gives neither operations nor messages.
struct parse_row
{
    const char *name;
    std::function<QByteArray()> frame;
    frame_status status;
    QStringList expected;
};

// GoogleTest finds this overload through the namespace of parse_row and prints the name; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const parse_row &row, std::ostream *os)
{
    *os << row.name;
}

class SmartParse : public ::testing::TestWithParam<parse_row>
{
};

// The one test body behind all five tables. It builds the row's frame, decodes it into a fresh
// result and compares the status and the described text, so a message too many fails a row just as
// a missing line does.
TEST_P(SmartParse, DrawsWhatTheFrameHolds)
{
    const parse_row &row = GetParam();
    // The array must outlive the decodeFrame call, which receives a bare pointer into it.
    const QByteArray f = row.frame();
    result r;
    const frame_status status =
        decodeFrame(reinterpret_cast<const uint8_t *>(f.constData()), size_t(f.size()), r);
    EXPECT_EQ(int(status), int(row.status));
    // Joined to one string each, so the order and the number of lines count too, and a failure
    // shows both sides as readable text.
    EXPECT_EQ(describe(r).join('\n').toStdString(), row.expected.join('\n').toStdString());
}

// Defined ahead of the tables because they copy it while they are initialised, and objects in one
// source file are initialised from top to bottom. Colour 2 is what a box without a class gets.
const QString kBoxLine = "box c2 100/1000,200/1000 300/1000,400/1000";

// Faults in the frame header and in the walk over the items. Only a wrong size or start code
// changes the status; a fault further in leaves it ok and shows up as a message or as missing
// operations.
const parse_row kStructureRows[] = {
    {"TruncatedHeader",
     [] { return smart_frame_builder().frame().left(20); },
     frame_status::bad_size,
     {"C Invalid frame size 20."}},
    {"PayloadShorterThanFrameLen",
     [] {
         // The complete frame has 108 bytes. Cutting one off leaves the length in its header one
         // byte larger than what arrived, and the box in it must not be drawn.
         smart_frame_builder b;
         boxResult(b, box(100, 200, 300, 400), 1);
         return b.frame().chopped(1);
     },
     frame_status::bad_size,
     {"C Invalid frame size 107."}},
    {"WrongStartCode",
     [] {
         smart_frame_builder b;
         b.header().start_code = 0xAB010001;
         boxResult(b, box(100, 200, 300, 400), 1);
         return b.frame();
     },
     frame_status::bad_start_code,
     {"C Invalid start code 0xab010001."}},
    {"ItemCountZero",
     [] {
         // A complete item is present but claimed away, so the count decides whether the walk
         // starts at all.
         smart_frame_builder b;
         boxResult(b, box(100, 200, 300, 400), 1);
         b.claimItems(0);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"ItemCountNegative",
     [] {
         // Taken as unsigned, -1 would be a huge count; the walk would then draw the box, as in
         // the next row. The empty expectation shows that a negative count means no items.
         smart_frame_builder b;
         boxResult(b, box(100, 200, 300, 400), 1);
         b.claimItems(-1);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"ItemCountFarAboveItemsEndsAtFrameEnd",
     [] {
         smart_frame_builder b;
         boxResult(b, box(100, 200, 300, 400), 1);
         // The count is an upper limit here. The first item is drawn as usual, then the walk runs
         // out of data and ends with a single message instead of counting on.
         b.claimItems(0x7fffffff);
         return b.frame();
     },
     frame_status::ok,
     // The block behind the item is read as a header and has no room for one.
     {kBoxLine, "blink r1 on", "C overflow."}},
    {"ItemHeaderPastEnd",
     [] {
         // Raw bytes take the place of an item, so the count is set by hand to make the walk look
         // at them.
         smart_frame_builder b;
         b.raw(QByteArray(12, '\x28'));
         b.claimItems(1);
         return b.frame();
     },
     frame_status::ok,
     {"C overflow."}},
    {"WrongItemMagicEndsFrameSilently",
     [] {
         smart_frame_builder b;
         // A good box item follows the bad one and still draws nothing. The walk therefore ends at
         // a wrong magic and does not use the item's length to step over it.
         b.item(2, 16, 1, 0, 0x13149529);
         boxResult(b, box(100, 200, 300, 400), 1);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"ItemLengthPastEnd",
     [] {
         smart_frame_builder b;
         // One byte more than the 60 that are there. The item is not decoded in part: a counter
         // item that fits gives a count and a blink line, and neither appears here.
         const int p = b.item(1, 60);
         b.put(p - 8, 0, 61); // the header's length field
         return b.frame();
     },
     frame_status::ok,
     {"C overflow."}},
    {"ItemLengthNearFourGigabytes",
     [] {
         smart_frame_builder b;
         const int p = b.item(1, 60);
         // Added to a small position in 32 bits this length wraps to a small number, for example
         // 0xfffffff0 + 0x38 = 0x28, and would seem to fit. The overflow message shows that it is
         // not taken that way.
         b.put(p - 8, 0, 0xfffffff0u);
         return b.frame();
     },
     frame_status::ok,
     {"C overflow."}},
    {"SecondItemAfterFirst",
     [] {
         // Blocks follow the items; the alarm item points at the box block.
         smart_frame_builder b;
         // Type 19 stores offset and length at 8 and 12 like a box result, but draws nothing
         // besides the blink of its rule. Put in first, it has to come first in the output too.
         const int p = b.item(19, 16, 7);
         boxResult(b, box(100, 200, 300, 400), 1);
         // The box block was appended last and is 36 bytes long, so stepping back 36 from the next
         // free offset gives its start. This can be filled in only after boxResult has run.
         b.put(p, 8, b.nextOffset() - 36);
         b.put(p, 12, 36);
         return b.frame();
     },
     frame_status::ok,
     {"blink r7 on", kBoxLine, "blink r1 on"}},
};
// The row's name becomes the last part of the test name. It must be unique within its table and
// consist of letters, digits and underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(Structure, SmartParse, ::testing::ValuesIn(kStructureRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Items of a result frame, by type: counters, boxes with and without classes, boxes of 16-bit
// values and bare alarms. Good rows come with neighbours that break one field of the same layout.
const parse_row kResultRows[] = {
    {"CounterWithAlarm",
     [] {
         smart_frame_builder b;
         const int p = b.item(1, 60, 3);
         // The total's values lie at 8 (shown), 16 (reading 12) and 24 (limit 1000), the flow's at
         // 12, 20 and 28. The alarm state is at 32 and the position at 36. The flow limit of -1
         // comes through signed.
         b.put(p, 8, 1);
         b.put(p, 12, 1);
         b.put(p, 16, 12);
         b.put(p, 20, 5);
         b.put(p, 24, 1000);
         b.put(p, 28, uint32_t(-1));
         b.put(p, 32, 1);
         b.putPoint(p, 36, 520, 1000, 80, 1000);
         return b.frame();
     },
     frame_status::ok,
     {"count r3 flow on 5/-1 total on 12/1000 at 520/1000,80/1000", "blink r3 on"}},
    {"ShortCounterReadsAsZeroPadded",
     [] {
         smart_frame_builder b;
         // The body ends after the switch for the total at 8. The fields behind it count as zero:
         // the flow is off, limits and position are 0, and the blink is still issued but off.
         const int p = b.item(1, 12, 3);
         b.put(p, 8, 1);
         return b.frame();
     },
     frame_status::ok,
     {"count r3 flow off 0/0 total on 0/0 at 0/0,0/0", "blink r3 off"}},
    {"BoxType2",
     [] {
         smart_frame_builder b;
         boxResult(b, box(100, 200, 300, 400), 1);
         return b.frame();
     },
     frame_status::ok,
     {kBoxLine, "blink r1 on"}},
    {"BoxType12SameAsType2",
     [] {
         smart_frame_builder b;
         // Same offsets as boxResult writes for type 2, with the type as the sole difference.
         const int p = b.item(12, 16);
         b.put(p, 4, 1);
         b.put(p, 8, b.nextOffset());
         b.put(p, 12, 36);
         b.block(box(100, 200, 300, 400));
         return b.frame();
     },
     frame_status::ok,
     {kBoxLine, "blink r1 on"}},
    {"BoxBlockWrongMagic",
     [] {
         smart_frame_builder b;
         const int p = b.item(2, 16);
         b.put(p, 4, 1);
         b.put(p, 8, b.nextOffset());
         b.put(p, 12, 36);
         // With a wrong block magic the blink is missing as well as the box, and no message is
         // given. The alarm of a box result hangs on its block being accepted.
         b.block(box(100, 200, 300, 400), 0x28951413);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"BoxCountDoesNotFit",
     [] {
         smart_frame_builder b;
         // Two records need 4 + 2 * 32 = 68 bytes and the block has 36. The item is dropped whole;
         // the one box that is there is not drawn.
         boxResult(b, box(100, 200, 300, 400), 2);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"BoxCountWrapping32Bits",
     [] {
         // 32 * 0x08000000 + 4 is 4 in 32-bit arithmetic.
         smart_frame_builder b;
         // A size check done in 32 bits would compare 4 with the block's 36 bytes, pass, and let
         // the loop run over 134217728 records.
         boxResult(b, box(100, 200, 300, 400), 0x08000000);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"BoxBlockOffsetWrappingBack",
     [] {
         // 0xfffffff0 + 0x34 wraps to 0x24 in 32 bits, inside the frame.
         smart_frame_builder b;
         // Length 0x34 is enough for one record, and a proper block does follow, so the offset is
         // the one thing wrong. A check on the wrapped end alone would accept it.
         const int p = b.item(2, 16);
         b.put(p, 4, 1);
         b.put(p, 8, 0xfffffff0u);
         b.put(p, 12, 0x34);
         b.block(box(100, 200, 300, 400));
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"EmptyBlockAtFrameEnd",
     [] {
         // Offset + length is the end, but the magic would lie past it.
         smart_frame_builder b;
         // No block is appended, so nextOffset is the end of the frame. Type 19 needs nothing from
         // the block but its magic, and even so the blink is held back.
         const int p = b.item(19, 16);
         b.put(p, 8, b.nextOffset());
         b.put(p, 12, 0);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"BoxesWithClasses",
     [] {
         smart_frame_builder b;
         // Type 3 has its count at 8, offset at 12 and length at 16. The block is stored by
         // column: three rectangles, then three integers, then three classes, which makes 32 + 4 +
         // 4 = 40 bytes a box. Classes 0, 1 and 5 come out as colours 3, 4 and 2.
         const int p = b.item(3, 20);
         b.put(p, 8, 3);
         b.put(p, 12, b.nextOffset());
         b.put(p, 16, 4 + 40 * 3);
         b.block(box(1, 2, 3, 4) + box(5, 6, 7, 8) + box(9, 10, 11, 12) +
                 QVector<int32_t>{0, 0, 0} + QVector<int32_t>{0, 1, 5});
         return b.frame();
     },
     frame_status::ok,
     {"box c3 1/1000,2/1000 3/1000,4/1000", "box c4 5/1000,6/1000 7/1000,8/1000",
      "box c2 9/1000,10/1000 11/1000,12/1000", "blink r1 on"}},
    {"BoxesWithClassesButWordSet",
     [] {
         smart_frame_builder b;
         // The fourth argument is 1 here instead of 0. The class at the end of the block is 0 and
         // would give colour 3 as in the row above, but the box falls back to colour 2.
         const int p = b.item(3, 20, 1, 1);
         b.put(p, 8, 1);
         b.put(p, 12, b.nextOffset());
         b.put(p, 16, 4 + 40);
         b.block(box(1, 2, 3, 4) + QVector<int32_t>{0, 0});
         return b.frame();
     },
     frame_status::ok,
     {"box c2 1/1000,2/1000 3/1000,4/1000", "blink r1 on"}},
    {"BoxType4",
     [] {
         smart_frame_builder b;
         // The layout is that of type 3 and the last integer is again 0, yet the box has colour 2:
         // this type does not colour by class.
         const int p = b.item(4, 20);
         b.put(p, 8, 1);
         b.put(p, 12, b.nextOffset());
         b.put(p, 16, 4 + 40);
         b.block(box(1, 2, 3, 4) + QVector<int32_t>{0, 0});
         return b.frame();
     },
     frame_status::ok,
     {"box c2 1/1000,2/1000 3/1000,4/1000", "blink r1 on"}},
    {"ShortBoxes",
     [] {
         smart_frame_builder b;
         // Type 18 differs in three ways: its count, offset and length start at 0 of the body, its
         // records are 16-bit numbers, and no blink follows. A record is 24 bytes, of which the
         // first eight numbers are the rectangle; the four sevens must not show up.
         const int p = b.item(18, 68);
         b.put(p, 0, 1);
         b.put(p, 4, b.nextOffset());
         b.put(p, 8, 4 + 24);
         const int16_t v[12] = {-500, -1000, 250, 1000, 100, 1000, 100, 1000, 7, 7, 7, 7};
         // block() takes 32-bit integers, so it writes just the magic and the 16-bit values are
         // appended raw behind it. The length of 4 + 24 covers both parts.
         b.block({});
         b.raw(QByteArray(reinterpret_cast<const char *>(v), sizeof v));
         return b.frame();
     },
     frame_status::ok,
     {"box c2 -500/-1000,250/1000 100/1000,100/1000"}},
    {"ShortBoxesOtherLength",
     [] {
         smart_frame_builder b;
         // Same item with a body of 64 bytes instead of 68. Its count, offset and length are in
         // order, so the body length alone decides that nothing is drawn.
         const int p = b.item(18, 64);
         b.put(p, 0, 1);
         b.put(p, 4, b.nextOffset());
         b.put(p, 8, 4 + 24);
         b.block({0, 0, 0, 0, 0, 0});
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"AlarmOnlyBadBlock",
     [] {
         smart_frame_builder b;
         // Apart from the magic of 0 this is a proper alarm item: 8 bytes are the magic and one
         // integer. With the right magic it would give a blink for rule 4.
         const int p = b.item(19, 16, 4);
         b.put(p, 8, b.nextOffset());
         b.put(p, 12, 8);
         b.block({0}, 0);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"SkippedTypes",
     [] {
         smart_frame_builder b;
         // These types are passed over without an operation and without a message.
         for (uint32_t t : {5u, 11u, 13u, 17u, 20u})
             b.item(t, 16);
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"BoxesCappedPerFrame",
     [] {
         // 600 has to stay above kMaxBoxesPerFrame, or the row would no longer reach the cap. The
         // blink is expected after the last box that fits, so reaching the cap does not drop the
         // alarm.
         smart_frame_builder b;
         QVector<int32_t> records;
         for (int i = 0; i < 600; ++i)
             records += box(1, 1, 1, 1);
         boxResult(b, records, 600);
         return b.frame();
     },
     frame_status::ok,
     [] {
         // The lambda is called on the spot while the table is initialised; the expected count
         // follows the constant if that changes.
         QStringList l;
         for (int i = 0; i < kMaxBoxesPerFrame; ++i)
             l << "box c2 1/1000,1/1000 1/1000,1/1000";
         return l << "blink r1 on";
     }()},
    {"BoxValuesClampedToPicture",
     [] {
         smart_frame_builder b;
         // A fraction outside the picture is replaced by an edge in thousandths: 2147483647/1
         // becomes 1000/1000, while -7/1000 and 1/-3 become 0/1000. The width 300/0 has no value
         // to compare and is handed on with its zero denominator.
         boxResult(b, {2147483647, 1, -7, 1000, 300, 0, 1, -3}, 1);
         return b.frame();
     },
     frame_status::ok,
     {"box c2 1000/1000,0/1000 300/0,0/1000", "blink r1 on"}},
};
INSTANTIATE_TEST_SUITE_P(Results, SmartParse, ::testing::ValuesIn(kResultRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Builds a type 1 rule with both counters shown, a two-point figure and a block of further points.
// Count, magic and length of that block are the caller's to spoil; figure and counter text stay
// the same in each row that uses it.
QByteArray countingRule(uint32_t count, const QVector<int32_t> &pts, uint32_t magic,
                        int lengthExtra = 0)
{
    smart_frame_builder b(KUVO_FRAME_SMART_RULE);
    const int p = b.item(1, 264, 9);
    b.put(p, 44, 1);
    b.put(p, 52, 0xffffffffu);
    b.put(p, 56, 1);
    b.put(p, 68, 300);
    // Hundredths here, thousandths elsewhere, to see that the position keeps the denominator it
    // was stored with.
    b.putPoint(p, 72, 10, 100, 20, 100);
    b.put(p, 88, 0x3);
    b.putPoint(p, 92, 0, 1000, 500, 1000);
    b.putPoint(p, 108, 1000, 1000, 500, 1000);
    b.put(p, 252, count);
    b.put(p, 256, b.nextOffset());
    // A lengthExtra of 1 makes the block end one byte behind the frame, since it is the last thing
    // in it.
    b.put(p, 260, uint32_t(4 + 4 * pts.size() + lengthExtra));
    b.block(pts, magic);
    return b.frame();
}

const QString kCountingFigure = "line r9 0/1000,500/1000 1000/1000,500/1000";
// The limit stored as 0xffffffff appears as 4294967295 in a rule but as -1 in a result counter.
// Both go through the same field of the operation, so that field must be signed and wider than 32
// bits.
const QString kCountingText = "rulecount r9 flow on /4294967295 total on /300 at 10/100,20/100";
const QString kFigureLine = "line r1 100/1000,100/1000 900/1000,100/1000";

// Items of a rule frame. The rows differ mainly in how much survives a bad block: the counting
// rule keeps its figure and counter text, other types may lose everything.
const parse_row kRuleRows[] = {
    {"CountingRuleOnePoint",
     [] {
         // A line needs two points, so a single one adds nothing to the figure and the counter
         // text.
         return countingRule(1, points({1, 2}), SMART_ITEM_MAGIC);
     },
     frame_status::ok,
     {kCountingFigure, kCountingText}},
    {"CountingRuleLine",
     [] {
         // Three points give two segments and no closing one; the counting line stays open, unlike
         // the polygons further down.
         return countingRule(3, points({1, 2, 3, 4, 5, 6}), SMART_ITEM_MAGIC);
     },
     frame_status::ok,
     {kCountingFigure, kCountingText, "line r9 1/1000,2/1000 3/1000,4/1000",
      "line r9 3/1000,4/1000 5/1000,6/1000"}},
    {"CountingRuleWrongMagic",
     [] {
         // The figure and counter text are kept. Unlike a box block with a wrong magic, this one
         // is reported, with the value in hex.
         return countingRule(2, points({1, 2, 3, 4}), 0x12345678);
     },
     frame_status::ok,
     {kCountingFigure, kCountingText, "C Invalid magic 12345678."}},
    {"CountingRuleBlockPastEnd",
     [] {
         // A block past the end is a debug message here and not a critical one, and what does not
         // need the block is still drawn.
         return countingRule(2, points({1, 2, 3, 4}), SMART_ITEM_MAGIC, 1);
     },
     frame_status::ok,
     {kCountingFigure, kCountingText, "D Invalid rule"}},
    {"CountingRuleCountDoesNotFit",
     [] {
         // Three points need 4 + 3 * 16 = 52 bytes and the block has 36, so no point of it is
         // used. This case gives no message.
         return countingRule(3, points({1, 2, 3, 4}), SMART_ITEM_MAGIC);
     },
     frame_status::ok,
     {kCountingFigure, kCountingText}},
    {"LineRule",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         lineRule(b, 0x3, points({1, 2, 3, 4}), 2);
         return b.frame();
     },
     frame_status::ok,
     {kFigureLine, "line r1 1/1000,2/1000 3/1000,4/1000"}},
    {"LineRuleBlockPastEndDrawsNothing",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         // The block has 36 bytes and claims 100. For type 2 this drops the figure as well,
         // although mask bits 0 and 1 ask for it; the counting rule above keeps its figure in the
         // same case.
         const int p = b.item(2, 216);
         b.put(p, 40, 0x3);
         b.put(p, 204, 2);
         b.put(p, 208, b.nextOffset());
         b.put(p, 212, 100);
         b.block(points({1, 2, 3, 4}));
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"LineRuleWrongMagicDrawsFigure",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         const int p = b.item(2, 216);
         b.put(p, 40, 0x3);
         b.putPoint(p, 44, 100, 1000, 100, 1000);
         b.putPoint(p, 60, 900, 1000, 100, 1000);
         b.put(p, 204, 2);
         b.put(p, 208, b.nextOffset());
         b.put(p, 212, 36);
         // The block lies within the frame and only its magic is wrong. That costs the further
         // points but not the figure, and it is not reported.
         b.block(points({1, 2, 3, 4}), 0);
         return b.frame();
     },
     frame_status::ok,
     {kFigureLine}},
    {"FigureMaskBits",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         // Type 3 has its mask at 16 and ten figure points from 20 to 180, 16 bytes each. Point k
         // is placed at k/10, so the ends of an expected line tell which points were joined.
         const int p = b.item(3, 192, 2);
         b.put(p, 16, 0x1 | 0x4 | 0x20 | 0x40 | 0x200);
         for (int k = 0; k < 10; ++k)
             b.putPoint(p, 20 + 16 * k, k, 10, k, 10);
         b.put(p, 180, 0);
         b.put(p, 184, b.nextOffset());
         b.put(p, 188, 4);
         // An empty block still carries its magic and passes the checks. The row then shows the
         // effect of the mask alone.
         b.block({});
         return b.frame();
     },
     frame_status::ok,
     // Bit 0 alone draws no P0-P1; P0 to P2 and P5; P1 to P6 and P9.
     {"line r2 0/10,0/10 2/10,2/10", "line r2 0/10,0/10 5/10,5/10", "line r2 1/10,1/10 6/10,6/10",
      "line r2 1/10,1/10 9/10,9/10"}},
    {"AreaRuleTwoPointsNoPolygon",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         // Two points make a line but no area, so nothing is drawn, not even the single segment.
         const int p = b.item(4, 192);
         b.put(p, 180, 2);
         b.put(p, 184, b.nextOffset());
         b.put(p, 188, 36);
         b.block(points({1, 2, 3, 4}));
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"AreaRuleClosedPolygon",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         // A polygon is its open line plus one segment that closes it. The closing one is written
         // from the first point to the last, not back from the last to the first.
         const int p = b.item(3, 192);
         b.put(p, 180, 3);
         b.put(p, 184, b.nextOffset());
         b.put(p, 188, 52);
         b.block(points({1, 2, 3, 4, 5, 6}));
         return b.frame();
     },
     frame_status::ok,
     {"line r1 1/1000,2/1000 3/1000,4/1000", "line r1 3/1000,4/1000 5/1000,6/1000",
      "line r1 1/1000,2/1000 5/1000,6/1000"}},
    {"Type12ClosedWithFigure",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         // Type 12 keeps the field offsets of type 2, but its points are closed to a polygon. The
         // figure comes before them.
         const int p = b.item(12, 216);
         b.put(p, 40, 0x3);
         b.putPoint(p, 44, 100, 1000, 100, 1000);
         b.putPoint(p, 60, 900, 1000, 100, 1000);
         b.put(p, 204, 3);
         b.put(p, 208, b.nextOffset());
         b.put(p, 212, 52);
         b.block(points({1, 2, 3, 4, 5, 6}));
         return b.frame();
     },
     frame_status::ok,
     {kFigureLine, "line r1 1/1000,2/1000 3/1000,4/1000", "line r1 3/1000,4/1000 5/1000,6/1000",
      "line r1 1/1000,2/1000 5/1000,6/1000"}},
    {"Type19PolygonNoFigure",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         // The short body has no room for a mask or figure points: count, offset and length lie at
         // 8, 12 and 16, and the polygon is all there is.
         const int p = b.item(19, 20, 5);
         b.put(p, 8, 3);
         b.put(p, 12, b.nextOffset());
         b.put(p, 16, 52);
         b.block(points({1, 2, 3, 4, 5, 6}));
         return b.frame();
     },
     frame_status::ok,
     {"line r5 1/1000,2/1000 3/1000,4/1000", "line r5 3/1000,4/1000 5/1000,6/1000",
      "line r5 1/1000,2/1000 5/1000,6/1000"}},
    {"Type19PointCountWrapping32Bits",
     [] {
         // 16 * 0x10000000 + 4 is 4 in 32-bit arithmetic.
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         const int p = b.item(19, 20, 5);
         // The 52-byte block would pass a size check that sees 4, and the loop would then run far
         // past its three points.
         b.put(p, 8, 0x10000000);
         b.put(p, 12, b.nextOffset());
         b.put(p, 16, 52);
         b.block(points({1, 2, 3, 4, 5, 6}));
         return b.frame();
     },
     frame_status::ok,
     {}},
    {"RuleItemsInResultFrameAreResults",
     [] {
         // The builder's default frame type is not the rule type. Type numbers mean different
         // things in the two kinds of frame, so this line rule must not be drawn as one.
         smart_frame_builder b;
         lineRule(b, 0x3, points({1, 2, 3, 4}), 2);
         return b.frame();
     },
     frame_status::ok,
     // Read as a box result: count 0 boxes at the figure's offset fails the block test.
     {}},
    {"RuleLinesCappedPerFrame",
     [] {
         smart_frame_builder b(KUVO_FRAME_SMART_RULE);
         const int p = b.item(19, 20, 5);
         b.put(p, 8, 2000);
         b.put(p, 12, b.nextOffset());
         b.put(p, 16, 4 + 16 * 2000);
         QVector<int32_t> pts;
         // Consecutive points differ, (0,0), (0,1), (1,0), (1,1) and so on, so each segment has
         // its own text and a skipped or repeated one shows. 2000 points would give 1999 segments
         // and a closing one, more than the cap lets through.
         for (int i = 0; i < 2000; ++i)
             pts << i / 2 << 1000 << i % 2 << 1000;
         b.block(pts);
         return b.frame();
     },
     frame_status::ok,
     [] {
         QStringList l;
         // Segment i joins points i - 1 and i; for i = 3 that is 1/1000,0/1000 to 1/1000,1/1000.
         // The list ends at the cap, so the closing segment is not expected.
         for (int i = 1; i <= kMaxRuleLinesPerFrame; ++i) {
             l << QString("line r5 %1/1000,%2/1000 %3/1000,%4/1000")
                      .arg((i - 1) / 2)
                      .arg((i - 1) % 2)
                      .arg(i / 2)
                      .arg(i % 2);
         }
         return l;
     }()},
};
INSTANTIATE_TEST_SUITE_P(Rules, SmartParse, ::testing::ValuesIn(kRuleRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Results sent as JSON. The "algo" text picks how an object is read: targets come out in
// thousandths, plates and detected objects in ten-thousandths and with labels.
const parse_row kJsonRows[] = {
    {"NotJson",
     [] {
         smart_frame_builder b(0, KUVO_CODEC_SMART_JSON);
         // The message quotes the first 256 bytes of the payload: 13 for the opening text, the
         // control byte, the backslash and 241 letters. The two special bytes are written as \x
         // escapes, and the dots mark the cut. The status stays ok because the header was in
         // order.
         b.raw(QByteArray("{\"results\": [\x01\\") + QByteArray(300, 'a'));
         return b.frame();
     },
     frame_status::ok,
     {"C Invalid data {\"results\": [\\x01\\x5c" + QString(241, 'a') + "..."}},
    {"Targets",
     [] {
         // Target coordinates are divided by ten and the rest is dropped: 1234 becomes 123/1000,
         // 3009 becomes 300/1000 and 1 becomes 0/1000. Types 0, 9 and 17 give colours 6, 7 and 8,
         // and type 3 falls back to 2. A blink with the object's id follows each box.
         return jsonFrame(results(QJsonObject{
             {"algo", "personvehiclepet_detect"},
             {"objects",
              QJsonArray{QJsonObject{{"id", 4}, {"type", 0}, {"rect", rect(1234, 2000, 3009, 100)}},
                         QJsonObject{{"id", 5}, {"type", 9}, {"rect", rect(0, 0, 1, 1)}},
                         QJsonObject{{"id", 6}, {"type", 17}, {"rect", rect(0, 0, 1, 1)}},
                         QJsonObject{{"id", 7}, {"type", 3}, {"rect", rect(0, 0, 1, 1)}}}}}));
     },
     frame_status::ok,
     {"box c6 123/1000,200/1000 300/1000,10/1000", "blink r4 on",
      "box c7 0/1000,0/1000 0/1000,0/1000", "blink r5 on", "box c8 0/1000,0/1000 0/1000,0/1000",
      "blink r6 on", "box c2 0/1000,0/1000 0/1000,0/1000", "blink r7 on"}},
    {"MissingAlgoIsTargets",
     [] {
         // The object has no type either and gets colour 6, the same as type 0.
         return jsonFrame(results(QJsonObject{
             {"objects", QJsonArray{QJsonObject{{"id", 1}, {"rect", rect(0, 0, 5000, 5000)}}}}}));
     },
     frame_status::ok,
     {"box c6 0/1000,0/1000 500/1000,500/1000", "blink r1 on"}},
    {"EmptyAlgoIsTargets",
     [] {
         // Type 16 shares colour 8 with type 17 above. The object has no id, so its blink is for
         // rule 0.
         return jsonFrame(results(QJsonObject{
             {"algo", ""},
             {"objects",
              QJsonArray{QJsonObject{{"type", 16}, {"rect", rect(0, 0, 5000, 5000)}}}}}));
     },
     frame_status::ok,
     {"box c8 0/1000,0/1000 500/1000,500/1000", "blink r0 on"}},
    {"UnknownAlgo",
     [] {
         return jsonFrame(results(QJsonObject{{"algo", "face_wall"}}));
     },
     frame_status::ok,
     {"D Invalid algo type face_wall"}},
    {"Plates",
     [] {
         // The label joins number and score and sits at the rectangle's top left corner. Object 3
         // has no number and gets a box without a label. Object 4 carries picture data and is left
         // out entirely, blink included.
         return jsonFrame(results(QJsonObject{
             {"algo", "plate_recognition"},
             {"objects", QJsonArray{QJsonObject{{"id", 2},
                                                {"score", 88},
                                                {"plate_num", "AB123"},
                                                {"rect", rect(1000, 2000, 3000, 1000)}},
                                    QJsonObject{{"id", 3}, {"rect", rect(1, 1, 1, 1)}},
                                    QJsonObject{{"id", 4},
                                                {"plate_picture", QJsonObject{{"data_len", 10}}},
                                                {"rect", rect(1, 1, 1, 1)}}}}}));
     },
     frame_status::ok,
     {"box c4 1000/10000,2000/10000 3000/10000,1000/10000",
      "label plate 'AB123:88' at 1000/10000,2000/10000", "blink r2 on",
      "box c4 1/10000,1/10000 1/10000,1/10000", "blink r3 on"}},
    {"Objects",
     [] {
         // The label holds category, score and clarity, with 0 for what is missing. It is placed
         // at x + w/3 and y - 500: 1000 + 3001/3 = 2000 and 2000 - 500 = 1500. For the second
         // object 400 - 500 falls below the picture and becomes 0. Object 10 carries snapshot data
         // and is left out.
         return jsonFrame(results(QJsonObject{
             {"algo", "multi_object_detection"},
             {"objects",
              QJsonArray{QJsonObject{{"id", 8},
                                     {"score", 70},
                                     {"clarity", 3},
                                     {"category", "vehicle"},
                                     {"rect", rect(1000, 2000, 3001, 1000)}},
                         QJsonObject{
                             {"id", 9}, {"category", "cat"}, {"rect", rect(9000, 400, 3003, 1000)}},
                         QJsonObject{{"id", 10},
                                     {"category", "pet"},
                                     {"snapshot", QJsonObject{{"data_len", 1}}}}}}}));
     },
     frame_status::ok,
     {"box c7 1000/10000,2000/10000 3001/10000,1000/10000",
      "label text 'vehicle:70:3' at 2000/10000,1500/10000", "blink r8 on",
      "box c0 9000/10000,400/10000 3003/10000,1000/10000",
      // x + w/3 is past the picture's right edge and comes back to it.
      "label text 'cat:0:0' at 1000/1000,0/10000", "blink r9 on"}},
    {"RectClamped",
     [] {
         // Each number is limited to 0 to 10000 before the label is placed: x and h become 0, y
         // and w become 10000. The label then lands at 10000/3 = 3333 and 10000 - 500 = 9500
         // without any sum overflowing.
         return jsonFrame(results(QJsonObject{
             {"algo", "multi_object_detection"},
             {"objects", QJsonArray{QJsonObject{{"category", "person"},
                                                {"rect", QJsonObject{{"x", -5},
                                                                     {"y", 2147483647},
                                                                     {"w", 2147483647},
                                                                     {"h", -2147483648.0}}}}}}}));
     },
     frame_status::ok,
     {"box c6 0/10000,10000/10000 10000/10000,0/10000",
      "label text 'person:0:0' at 3333/10000,9500/10000", "blink r0 on"}},
    {"ResultsNotAnArray",
     [] {
         return jsonFrame(QJsonObject{{"results", 5}});
     },
     frame_status::ok,
     {}},
};
INSTANTIATE_TEST_SUITE_P(Json, SmartParse, ::testing::ValuesIn(kJsonRows),
                         [](const auto &info) { return std::string(info.param.name); });

// The stand-in recorder's three kinds of analytics frame, built by its own code.
QByteArray recorderFrame(uint32_t frameType, uint8_t codec, const QByteArray &payload,
                         uint32_t items)
{
    // The header is filled in here and not by smart_frame_builder, so these rows do not lean on
    // the test's own idea of a frame. frame_len counts the payload without the header.
    kuvo_frame_hdr h{};
    h.start_code = KUVO_FRAME_STARTCODE;
    h.frame_type = frameType;
    h.codec_id = codec;
    h.item_count = items;
    h.frame_len = uint32_t(payload.size());
    return QByteArray(reinterpret_cast<const char *>(&h), sizeof h) + payload;
}

const parse_row kRecorderRows[] = {
    {"RecorderRule",
     [] {
         uint32_t items = 0;
         // The call also sets items, so it needs a statement of its own. Nested in the
         // recorderFrame call, items could be read before it was set, as the order of arguments is
         // not fixed.
         const QByteArray p = recorder_smart::rule_payload(items);
         return recorderFrame(KUVO_FRAME_SMART_RULE, 0, p, items);
     },
     frame_status::ok,
     {"line r1 500/1000,100/1000 500/1000,900/1000",
      "line r1 500/1000,100/1000 500/1000,900/1000"}},
    {"RecorderItems",
     [] {
         uint32_t items = 0;
         const QByteArray p = recorder_smart::result_items_payload(30, items);
         return recorderFrame(0, 0, p, items);
     },
     frame_status::ok,
     {"count r1 flow on 3/100 total on 3/1000 at 520/1000,80/1000", "blink r1 on",
      "box c2 400/1000,300/1000 150/1000,400/1000", "blink r1 on"}},
    {"RecorderJson",
     [] {
         // No item count is needed for JSON. The box is the same as in the row above but has a
         // target's colour 6 instead of 2.
         return recorderFrame(0, KUVO_CODEC_SMART_JSON, recorder_smart::result_json_payload(30), 0);
     },
     frame_status::ok,
     {"box c6 400/1000,300/1000 150/1000,400/1000", "blink r1 on"}},
};
INSTANTIATE_TEST_SUITE_P(Recorder, SmartParse, ::testing::ValuesIn(kRecorderRows),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
