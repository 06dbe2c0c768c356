// The analytics overlay on a real paint layer: rule lines, blinking, counter
// texts, boxes and their expiry, and the drawer's hand-over from a stream
// thread through its ring.

#include "smart_frame_builder.h"

#include <client/analytics/SmartDecoder.h>
#include <client/overlay/PaintController.h>
#include <client/overlay/PaintUnit.h>
#include <client/overlay/WndMsg.h>
#include <client/video/SmartDrawer.h>
#include <client/video/VideoWnd.h>
#include <recorder_smart.h>
#include <support/message_capture.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);

// Puts a frame header in front of a payload. frame_len counts the payload without the header, and
// the item count is taken as given, so a caller can announce a number that does not match the
// payload.
QByteArray withHeader(uint32_t type, uint8_t codec, const QByteArray &payload, uint32_t items)
{
    kuvo_frame_hdr h{};
    h.start_code = KUVO_FRAME_STARTCODE;
    h.frame_type = type;
    h.codec_id = codec;
    h.item_count = items;
    h.frame_len = uint32_t(payload.size());
    return QByteArray(reinterpret_cast<const char *>(&h), sizeof h) + payload;
}

QByteArray recorderRule()
{
    uint32_t items = 0;
    // The payload function sets items through a reference, so it needs its own statement: inside
    // the withHeader call the order of evaluating the arguments would be open, and a count of 0
    // could be passed.
    const QByteArray p = recorder_smart::rule_payload(items);
    return withHeader(KUVO_FRAME_SMART_RULE, 0, p, items);
}

QByteArray recorderItems(uint32_t frameNo)
{
    uint32_t items = 0;
    const QByteArray p = recorder_smart::result_items_payload(frameNo, items);
    return withHeader(0, 0, p, items);
}

// JSON results have the same frame type 0 as binary ones; the codec id tells them apart, and the
// item count stays 0.
QByteArray recorderJson(uint32_t frameNo)
{
    return withHeader(0, KUVO_CODEC_SMART_JSON, recorder_smart::result_json_payload(frameNo), 0);
}

// A counter result of one rule.
void counter(smart_frame_builder &b, uint32_t ruleId, uint32_t total, uint32_t flow, bool alarm)
{
    const int p = b.item(1, 60, ruleId);
    b.put(p, 8, 1);
    b.put(p, 12, 1);
    // The counts at 16 and 20 and the limits at 24 and 28 surface in the text as flow/100 and
    // total/1000.
    b.put(p, 16, total);
    b.put(p, 20, flow);
    b.put(p, 24, 1000);
    b.put(p, 28, 100);
    b.put(p, 32, alarm ? 1 : 0);
    // The modulo keeps x between 100 and 899 thousandths, inside the picture for any rule id: rule
    // 1000 lands at 300.
    b.putPoint(p, 36, 100 + ruleId % 800, 1000, 100, 1000);
}

QByteArray counterFrame(uint32_t ruleId, bool alarm, uint32_t total = 3, uint32_t flow = 3)
{
    smart_frame_builder b;
    counter(b, ruleId, total, flow, alarm);
    return b.frame();
}

// Puts n counters with consecutive rule ids into one frame, which lets a single frame exceed the
// limit on text entries.
QByteArray countersFrame(uint32_t firstRule, int n)
{
    smart_frame_builder b;
    for (int i = 0; i < n; ++i)
        counter(b, firstRule + uint32_t(i), 1, 1, false);
    return b.frame();
}

// A box of rule 1 without any counter.
QByteArray boxFrame()
{
    smart_frame_builder b;
    const int p = b.item(2, 16);
    b.put(p, 4, 1);
    // nextOffset has to be read before block() appends the data, so that the item refers to the
    // block that follows it.
    b.put(p, 8, b.nextOffset());
    // The length is 36 for eight 32-bit values, and 4 for the empty block in countingRuleFrame:
    // four bytes more than the values themselves.
    b.put(p, 12, 36);
    b.block({100, 1000, 100, 1000, 200, 1000, 200, 1000});
    return b.frame();
}

// A counting rule (rule type 1) of rule 1 with its own limits and the
// stand-in's line as figure.
QByteArray countingRuleFrame()
{
    smart_frame_builder b(KUVO_FRAME_SMART_RULE);
    const int p = b.item(1, 264, 1);
    b.put(p, 44, 1);
    // This 50 is the flow limit and the 500 below is the total limit. They differ from the 100 and
    // 1000 of a counter result, so a text shows which frame its limits came from.
    b.put(p, 52, 50);
    b.put(p, 56, 1);
    b.put(p, 68, 500);
    b.putPoint(p, 72, 520, 1000, 80, 1000);
    b.put(p, 88, 0x3);
    b.putPoint(p, 92, 500, 1000, 100, 1000);
    b.putPoint(p, 108, 500, 1000, 900, 1000);
    b.put(p, 256, b.nextOffset());
    b.put(p, 260, 4);
    b.block({});
    return b.frame();
}

// A frame without items is still a valid message: as a result it clears the boxes, as a rule frame
// it clears the rules as well.
QByteArray emptyFrame(uint32_t type)
{
    smart_frame_builder b(type);
    return b.frame();
}

QByteArray badStartCode()
{
    // Starts from a good box frame, so the damaged first byte is the only reason to reject it.
    QByteArray f = boxFrame();
    f[0] = 1;
    return f;
}

QByteArray plateFrame()
{
    // Drawn as five units: the four that make up a box, and a label with the plate and its score.
    const QJsonObject plate{
        {"id", 2},
        {"score", 88},
        {"plate_num", "AB1"},
        {"rect", QJsonObject{{"x", 1000}, {"y", 1000}, {"w", 2000}, {"h", 500}}}};
    const QJsonObject doc{{"results", QJsonArray{QJsonObject{{"algo", "plate_recognition"},
                                                             {"objects", QJsonArray{plate}}}}}};
    return withHeader(0, KUVO_CODEC_SMART_JSON, QJsonDocument(doc).toJson(QJsonDocument::Compact),
                      0);
}

// A decoder wired to a real paint controller, plus helpers that turn what it holds into short
// strings for comparison.
class SmartOverlay
{
public:
    SmartOverlay() : client(new QWidget), paint(client.get(), QColor(0, 100, 0, 0))
    {
        client->resize(640, 360);
        drawer = std::make_unique<SmartDrawer>(&paint, nullptr);
    }

    SmartDecoder &decoder() { return *drawer->decoder(); }

    // Hands the frame straight to the decoder on the calling thread, past the drawer's ring and
    // its started state, so the result can be checked as soon as this returns.
    void decode(const QByteArray &frame)
    {
        decoder().decodeFrame(reinterpret_cast<const uint8_t *>(frame.constData()),
                              size_t(frame.size()));
    }

    QString colourName(int id) const
    {
        const QColor c = paint.unitColor(id);
        // An unexpected but valid colour is shown by its name to make a failure readable; an
        // invalid one means that no such unit exists.
        return c == kGreen ? "green" : c == kRed ? "red" : c.isValid() ? c.name() : "gone";
    }

    QString unitText(int id) const
    {
        if (id == 0)
            return "none";
        auto *msg = dynamic_cast<WndMsg *>(paint.unit(id));
        // A unit may still be found after it was marked as removed, so both cases count as gone.
        // The cast also yields null for a missing unit or one of another type.
        return msg && !msg->isRemoved() ? "'" + msg->text() + "'" : "gone";
    }

    // What the overlay holds, one line per rule line and text entry.
    QStringList state()
    {
        QStringList l;
        for (const SmartDecoder::rule_entry &e : decoder().ruleEntries())
            l << QString("rule r%1 %2").arg(e.ruleId).arg(colourName(e.paintId));
        l << QString("frame units %1").arg(decoder().frameUnits().size());
        const auto &texts = decoder().textEntries();
        // More than two entries shrink to a count, otherwise the rows about the limit would have
        // to list 256 texts.
        if (texts.size() > 2) {
            l << QString("texts %1").arg(texts.size());
            return l;
        }
        for (const SmartDecoder::text_entry &e : texts) {
            l << QString("text r%1 t%2 f%3 %4")
                     .arg(e.ruleId)
                     .arg(e.total)
                     .arg(e.flow)
                     .arg(unitText(e.paintId));
        }
        return l;
    }

    // Members are destroyed in reverse order: the drawer first, while the controller it draws on
    // exists, then the controller, and last the widget the controller was given.
    std::unique_ptr<QWidget> client;
    PaintController paint;
    std::unique_ptr<SmartDrawer> drawer;
};

// The frames come from a function, so they are built when the row runs and not while static
// objects are initialised.
struct sequence_row
{
    const char *name;
    std::function<QVector<QByteArray>()> frames;
    QStringList expected;
};

// googletest finds this overload and prints the row's name in place of the raw bytes of the
// struct.
void PrintTo(const sequence_row &row, std::ostream *os)
{
    *os << row.name;
}

class SmartDecoderSequence : public ::testing::TestWithParam<sequence_row>
{
};

TEST_P(SmartDecoderSequence, LeavesTheOverlayInItsState)
{
    // Each row gets a new overlay, so no rule, text or blink phase carries over from another.
    SmartOverlay o;
    for (const QByteArray &f : GetParam().frames())
        o.decode(f);
    EXPECT_EQ(o.state().join('\n').toStdString(), GetParam().expected.join('\n').toStdString());
}

// Flow comes first, then total, each as count/limit. It must stay above kSequenceRows, which uses
// it during static initialisation, as objects in one source file are initialised in order of
// definition.
const QString kCounterText = "'流量:3/100  总量:3/1000'";

const sequence_row kSequenceRows[] = {
    {"RuleLines",
     [] { return QVector<QByteArray>{recorderRule()}; },
     {"rule r1 green", "rule r1 green", "frame units 0"}},
    {"AlarmTurnsLinesRed",
     [] {
         return QVector<QByteArray>{recorderRule(), counterFrame(1, true)};
     },
     {"rule r1 red", "rule r1 red", "frame units 0", "text r1 t3 f3 " + kCounterText}},
    {"AlarmsKeepFlashing",
     [] {
         // Each alarm flips the colour: the first turns the lines red, the second green again.
         return QVector<QByteArray>{recorderRule(), counterFrame(1, true), counterFrame(1, true)};
     },
     {"rule r1 green", "rule r1 green", "frame units 0", "text r1 t3 f3 " + kCounterText}},
    {"AlarmOverWithoutCounterEndsGreen",
     [] {
         // The lines are already green after two alarms. Staying green shows that a frame without
         // an alarm does not flip them once more; the counter text survives the empty frame.
         return QVector<QByteArray>{recorderRule(), counterFrame(1, true), counterFrame(1, true),
                                    emptyFrame(0)};
     },
     {"rule r1 green", "rule r1 green", "frame units 0", "text r1 t3 f3 " + kCounterText}},
    {"CounterWithoutAlarmEndsGreen",
     [] {
         return QVector<QByteArray>{recorderRule(), counterFrame(1, true), counterFrame(1, false)};
     },
     {"rule r1 green", "rule r1 green", "frame units 0", "text r1 t3 f3 " + kCounterText}},
    {"OtherRuleAlarmLeavesLinesGreen",
     [] {
         return QVector<QByteArray>{recorderRule(), counterFrame(2, true)};
     },
     {"rule r1 green", "rule r1 green", "frame units 0", "text r2 t3 f3 " + kCounterText}},
    {"CounterReplacedPerRule",
     [] {
         // The new counts of rule 1 replace its entry in place, so it still comes before rule 2.
         return QVector<QByteArray>{counterFrame(1, false, 1, 1), counterFrame(2, false),
                                    counterFrame(1, false, 7, 4)};
     },
     {"frame units 0", "text r1 t7 f4 '流量:4/100  总量:7/1000'", "text r2 t3 f3 " + kCounterText}},
    {"RuleFrameKeepsLastCounts",
     [] {
         // The counts stay 3 and 3, while the limits change from 100 and 1000 to the rule frame's
         // 50 and 500.
         return QVector<QByteArray>{counterFrame(1, false), countingRuleFrame()};
     },
     {"rule r1 green", "frame units 0", "text r1 t3 f3 '流量:3/50  总量:3/500'"}},
    {"RuleFrameWithoutCountersDropsTexts",
     [] {
         // This rule frame defines rule 1 without counting, so the text of the earlier result
         // goes.
         return QVector<QByteArray>{counterFrame(1, false), recorderRule()};
     },
     {"rule r1 green", "rule r1 green", "frame units 0"}},
    {"BoxesOfLastFrameOnly",
     [] {
         // Four units and not eight: the boxes of a result replace those of the one before.
         return QVector<QByteArray>{recorderRule(), boxFrame(), recorderItems(30)};
     },
     {"rule r1 green", "rule r1 green", "frame units 4", "text r1 t3 f3 " + kCounterText}},
    {"ResultWithoutItemsClearsBoxes",
     [] {
         return QVector<QByteArray>{recorderRule(), boxFrame(), emptyFrame(0)};
     },
     {"rule r1 green", "rule r1 green", "frame units 0"}},
    {"RuleFrameWithoutItemsClearsRules",
     [] {
         // The boxes go together with the rules, unlike after an empty result frame, which leaves
         // the rules in place.
         return QVector<QByteArray>{recorderRule(), boxFrame(), emptyFrame(KUVO_FRAME_SMART_RULE)};
     },
     {"frame units 0"}},
    {"BadStartCodeChangesNothing",
     [] {
         // A box of rule 1 without a counter acts as an alarm and turns the lines red. Had the
         // damaged copy been decoded too, it would have flipped them back to green.
         return QVector<QByteArray>{recorderRule(), boxFrame(), badStartCode()};
     },
     {"rule r1 red", "rule r1 red", "frame units 4"}},
    {"JsonBoxes", [] { return QVector<QByteArray>{recorderJson(30)}; }, {"frame units 4"}},
    {"PlateLabel", [] { return QVector<QByteArray>{plateFrame()}; }, {"frame units 5"}},
    {"CounterTextsCappedInOneFrame",
     [] { return QVector<QByteArray>{countersFrame(1, 300)}; },
     {"frame units 0", "texts 256"}},
    {"CounterTextsCappedAcrossFrames",
     [] {
         // Entries from earlier frames count towards the limit: after the first 200 only 56 more
         // fit, giving 256 and not 400.
         return QVector<QByteArray>{countersFrame(1, 200), countersFrame(1000, 200)};
     },
     {"frame units 0", "texts 256"}},
    {"RuleFrameMakesRoomForTexts",
     [] {
         // The first frame fills all 256 places. The rule frame drops those texts, so the three
         // that follow find room.
         return QVector<QByteArray>{countersFrame(1, 300), recorderRule(), countersFrame(1000, 3)};
     },
     {"rule r1 green", "rule r1 green", "frame units 0", "texts 3"}},
};
INSTANTIATE_TEST_SUITE_P(Frames, SmartDecoderSequence, ::testing::ValuesIn(kSequenceRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SmartDecoder, RedrawnRulesAndBoxesKeepTheirUnits)
{
    SmartOverlay o;
    o.decode(recorderRule());
    o.decode(boxFrame());
    // These are copies; references would follow the decoder's lists and compare them with
    // themselves after the redraw.
    const auto rules = o.decoder().ruleEntries();
    const auto boxes = o.decoder().frameUnits();
    o.decode(recorderRule());
    o.decode(boxFrame());
    ASSERT_EQ(o.decoder().ruleEntries().size(), rules.size());
    for (int i = 0; i < rules.size(); ++i)
        EXPECT_EQ(o.decoder().ruleEntries()[i].paintId, rules[i].paintId);
    EXPECT_EQ(o.decoder().frameUnits(), boxes);
}

TEST(SmartDecoder, PlateLabelNamesThePlate)
{
    SmartOverlay o;
    o.decode(plateFrame());
    QStringList texts;
    for (int id : o.decoder().frameUnits()) {
        // The box lines are units of another type and fail the cast, so only the label is
        // collected.
        if (auto *msg = dynamic_cast<WndMsg *>(o.paint.unit(id)))
            texts << msg->text();
    }
    EXPECT_EQ(texts, QStringList{"车牌:AB1:88"});
}

// Runs the calling thread's events until the condition holds or the time is up, since the timers
// under test fire only from the event loop. With a condition that is always false it just lets
// that much time pass.
bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST(SmartDecoder, BoxesVanishASecondAfterTheLastFrameRulesStay)
{
    SmartOverlay o;
    o.decode(recorderRule());
    o.decode(boxFrame());
    ASSERT_EQ(o.decoder().frameUnits().size(), 4);
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(waitFor([&] { return o.decoder().frameUnits().isEmpty(); }, 5000));
    // The clock starts after the last decode and may show a little under a second, hence 900. The
    // 5000 above is only an upper bound for slow machines.
    EXPECT_GE(t.elapsed(), 900);
    EXPECT_EQ(o.decoder().ruleEntries().size(), 2);
}

TEST(SmartDecoder, EachMessageAtMostOnceASecond)
{
    SmartOverlay o;
    smart_frame_builder b;
    const int p = b.item(1, 60);
    // Raises the length stored eight bytes before the item's data to 61, one more than the 60
    // bytes present.
    b.put(p - 8, 0, 61);
    const QByteArray overflow = b.frame();
    // A thousand opening braces are no valid JSON and exceed the 256 characters that the message
    // quotes before it ends in dots.
    QByteArray notJson = withHeader(0, KUVO_CODEC_SMART_JSON, QByteArray(1000, '{'), 0);

    QStringList messages;
    {
        // The capture lives in its own block, so it has ended before the assertions below print
        // anything.
        test_support::message_capture log;
        // The two errors alternate and must be limited separately: a hundred bad frames leave one
        // line of each kind. This relies on the loop finishing within a second.
        for (int i = 0; i < 50; ++i) {
            o.decode(overflow);
            o.decode(notJson);
        }
        messages = log.lines();
    }
    ASSERT_EQ(messages.size(), 2) << messages.join('\n').toStdString();
    EXPECT_EQ(messages[0], "overflow.");
    EXPECT_EQ(messages[1], "Invalid data " + QString(256, '{') + "...");
}

TEST(SmartDecoder, StandInMalformedFramesDrawNothingAndGoodFramesStillDraw)
{
    for (int i = 0; i < recorder_smart::malformed_count(); ++i) {
        SCOPED_TRACE(i);
        SmartOverlay o;
        const recorder_smart::malformed_frame bad = recorder_smart::malformed_payload(i);
        o.decode(withHeader(bad.rule ? uint32_t(KUVO_FRAME_SMART_RULE) : 0u,
                            bad.json ? KUVO_CODEC_SMART_JSON : 0, bad.payload, bad.item_count));
        EXPECT_EQ(o.paint.unitCount(), 0);
        // The same decoder must go on working after the bad frame, so nothing left over from it
        // may disturb the next ones.
        o.decode(recorderRule());
        o.decode(recorderItems(30));
        EXPECT_EQ(o.decoder().ruleEntries().size(), 2);
        EXPECT_EQ(o.decoder().frameUnits().size(), 4);
    }
}

TEST(SmartDrawer, DrawsFramesPushedOnAnotherThreadAndClearsWhenStopped)
{
    SmartOverlay o;
    o.drawer->start();
    // Shared by both threads: the test clears it to end the producer's loop, which needs an
    // atomic.
    std::atomic<bool> run{true};
    std::thread producer([&] {
        const QByteArray frames[] = {recorderRule(), recorderItems(30), recorderJson(31)};
        for (uint32_t n = 0; run; ++n) {
            o.drawer->input(reinterpret_cast<const kuvo_frame_hdr *>(frames[n % 3].constData()));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // The result is stored and asserted only after join(): a failing ASSERT returns from the test,
    // and destroying a thread that is still joinable ends the program.
    const bool drawn = waitFor(
        [&] { return !o.decoder().ruleEntries().isEmpty() && !o.decoder().frameUnits().isEmpty(); },
        5000);
    run = false;
    producer.join();
    ASSERT_TRUE(drawn);

    o.drawer->stop();
    EXPECT_TRUE(o.decoder().ruleEntries().isEmpty());
    EXPECT_TRUE(o.decoder().frameUnits().isEmpty());
    EXPECT_TRUE(o.decoder().textEntries().isEmpty());
    // The decoder's lists are empty as soon as stop() returns, but the paint units disappear only
    // while events are processed, so this has to wait.
    EXPECT_TRUE(waitFor([&] { return o.paint.unitCount() == 0; }, 5000));
}

TEST(SmartDrawer, StoppedDrawerDropsFrames)
{
    SmartOverlay o;
    const QByteArray rule = recorderRule();
    o.drawer->input(reinterpret_cast<const kuvo_frame_hdr *>(rule.constData()));
    o.drawer->start();
    // Gives a started drawer 200 ms of event processing, time in which a frame wrongly kept would
    // be drawn.
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(o.decoder().ruleEntries().isEmpty());

    o.drawer->stop();
    // The same check after a stop: a frame that arrives in between must not wait in the ring for
    // the next start.
    o.drawer->input(reinterpret_cast<const kuvo_frame_hdr *>(rule.constData()));
    o.drawer->start();
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(o.decoder().ruleEntries().isEmpty());
}

TEST(SmartDrawer, DestroyedWhileStartedRemovesItsUnits)
{
    SmartOverlay o;
    o.drawer->start();
    o.decode(recorderRule());
    o.decode(boxFrame());
    ASSERT_GT(o.paint.unitCount(), 0);
    // From here on decoder() must not be called, as it goes through the drawer; only the paint
    // controller is left to ask.
    o.drawer.reset();
    EXPECT_TRUE(waitFor([&] { return o.paint.unitCount() == 0; }, 5000));
}

} // namespace

namespace {

TEST(SmartTile, AnalyticsFramesDrawOnlyWhileSmartIsOnAndGoWithoutVideo)
{
    QWidget top;
    top.resize(640, 360);
    auto *tile = new VideoWnd(0, 0, &top);
    tile->resize(640, 360);
    // The frame pointer below points into this array, which therefore has to outlive both producer
    // threads.
    const QByteArray rule = recorderRule();
    const auto *frame = reinterpret_cast<const kuvo_frame_hdr *>(rule.constData());
    SmartDecoder *decoder = tile->smartDrawer()->decoder();

    // Smart is still off, so the tile has to drop this frame.
    tile->inputFrame(FLINK_STREAM_SMART, frame);
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(decoder->ruleEntries().isEmpty());

    tile->setSmartVisible(true);
    // The tile has seen no picture since it was built: the no-video check
    // clears the rules about two seconds after they were drawn.
    std::atomic<bool> run{true};
    auto produce = [&] {
        while (run) {
            tile->inputFrame(FLINK_STREAM_SMART, frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    std::thread producer(produce);
    EXPECT_TRUE(waitFor([&] { return !decoder->ruleEntries().isEmpty(); }, 5000));
    run = false;
    producer.join();
    EXPECT_TRUE(waitFor([&] { return decoder->ruleEntries().isEmpty(); }, 5000));

    // Set before the new thread starts, or its loop could end at once.
    run = true;
    producer = std::thread(produce);
    EXPECT_TRUE(waitFor([&] { return !decoder->ruleEntries().isEmpty(); }, 5000));
    // The producer is still sending: the rules must go before the call returns, and no later frame
    // may bring them back during the next 200 ms.
    tile->setSmartVisible(false);
    EXPECT_TRUE(decoder->ruleEntries().isEmpty());
    waitFor([] { return false; }, 200);
    run = false;
    producer.join();
    EXPECT_TRUE(decoder->ruleEntries().isEmpty());
    EXPECT_TRUE(waitFor([&] { return tile->paintController()->unitCount() <= 1; }, 5000))
        << "only the focus border stays";
}

} // namespace
