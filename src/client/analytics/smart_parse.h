#pragma once

// Decoding of analytics frames into plain drawing operations, apart from any
// painting: pure functions over the bytes of one frame (header and payload).
// Every header, length, offset and count is tested against the frame's end,
// so malformed data yields messages and fewer operations, never a read
// outside the frame.

#include "smart_items.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

class QJsonObject;

namespace smart_parse {

// Colour table indices of the overlay.
enum colour_index : int {
    colour_rule = 0,
    colour_blink = 1,
    colour_box = 2,
    colour_class0 = 3,
    colour_class1 = 4,
    colour_unused = 5,
    colour_person = 6,
    colour_vehicle = 7,
    colour_pet = 8,
    colour_text = 9,
    colour_count = 10,
};

// Boxes drawn from one frame at most; a frame can claim far more than a tile
// can show.
constexpr int kMaxBoxesPerFrame = 512;
// Rule lines drawn from one frame at most: real rules have a few points each,
// and every line costs the GUI thread work at each rule frame and paint.
constexpr int kMaxRuleLinesPerFrame = 1024;
// Payload bytes quoted when a JSON payload does not parse.
constexpr int kMaxQuotedBytes = 256;

enum class op_kind {
    rule_line,      // a line of a rule: p0, p1
    rule_counter,   // counter text of a rule item: counter
    result_counter, // counter text of a result item: counter
    box,            // box, colour
    label,          // text at p0, plate or plain
    blink,          // alarm state of rule_id: alarm
};

struct counter
{
    bool flow_shown = false;
    bool total_shown = false;
    int32_t flow = 0; // counts come only with results
    int32_t total = 0;
    int64_t flow_limit = 0; // a rule item's limits are unsigned, a result's signed
    int64_t total_limit = 0;
    smart_point_rec pos{};
};

struct op
{
    op_kind kind = op_kind::blink;
    int rule_id = 0;
    smart_point_rec p0{};
    smart_point_rec p1{};
    smart_box_rec box{};
    int colour = colour_rule;
    counter cnt;
    QString text; // label: for a plate the plate number and score, else the whole text
    bool plate = false;
    bool alarm = false;
};

// What went wrong, one id per kind of message so a caller can limit how often
// each is logged.
enum class msg_id {
    bad_start_code,
    bad_frame_size,
    overflow,
    invalid_magic,
    invalid_rule,
    invalid_data,
    invalid_algo,
};

struct message
{
    msg_id id;
    QtMsgType level;
    QString text;
};

struct result
{
    QVector<op> ops;
    QVector<message> messages;
    int boxes = 0;
    int ruleLines = 0;
};

enum class frame_status {
    ok,
    bad_start_code, // nothing is drawn and nothing is cleared
    bad_size,       // fewer bytes than the header and its payload length claim
};

// One whole frame of `size` bytes: header, then the packed items or the JSON
// document its codec byte names.
frame_status decodeFrame(const uint8_t *frame, size_t size, result &out);

// The packed items of a frame whose header and frame_len payload bytes are
// all present.
void decodeBinary(const uint8_t *frame, bool ruleFrame, result &out);
void decodeRuleItem(const uint8_t *frame, const smart_item_hdr &hdr, uint64_t pos, uint64_t end,
                    result &out);
void decodeResultItem(const uint8_t *frame, const smart_item_hdr &hdr, uint64_t pos, uint64_t end,
                      result &out);

// The JSON "results" document of frame_len bytes.
void decodeJson(const uint8_t *payload, size_t length, result &out);
void decodePlates(const QJsonObject &element, result &out);
void decodeObjects(const QJsonObject &element, result &out);
void decodeTargets(const QJsonObject &element, result &out);

// Lines of a rule figure, appended as rule lines of that rule.
void drawRuleFigure(const smart_rule_figure &figure, int ruleId, result &out);

// Every value of a record brought into the picture (0 to 1), so no later
// pixel conversion can overflow; a zero denominator stays, the paint layer
// refuses it.
smart_point_rec clampToPicture(const smart_point_rec &p);
smart_box_rec clampToPicture(const smart_box_rec &b);

// Payload bytes as printable text: printable ASCII stays, the rest is \xNN.
QString escapedBytes(const uint8_t *data, size_t length, int limit);

} // namespace smart_parse
