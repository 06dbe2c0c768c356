/*
 * Turns the bytes of one frame into drawing operations, with each read preceded by a test against
 * the payload or the frame's end. decodeFrame() checks the header and picks the JSON or packed
 * decoder; decodeBinary() walks the packed items and hands each to the rule or the result decoder.
 * An item's payload holds plain fields and often the offset and length of a block elsewhere in the
 * frame, which is validated before its records are copied. The add_ helpers clamp coordinates and
 * cap the number of lines and boxes, so handlers need not do so themselves.
 */
#include "smart_parse.h"

#include <client/common/kuvo_frame_hdr.h>

#include <cstring>

namespace smart_parse {

namespace {

// A field of an item's payload; a payload shorter than its handler's
// structure reads as if padded with zero bytes.
uint32_t field_u32(const uint8_t *payload, uint64_t length, uint64_t offset)
{
    // A field that is only partly present also reads as 0: with a length of 10, offset 8 would
    // need 12 bytes.
    if (offset + 4 > length)
        return 0;
    uint32_t v;
    // Copied rather than cast because payload fields may lie at any alignment. The bytes are not
    // swapped, so the host must be little-endian like the wire.
    memcpy(&v, payload + offset, 4);
    return v;
}

smart_point_rec field_point(const uint8_t *payload, uint64_t length, uint64_t offset)
{
    smart_point_rec p;
    p.x_num = int32_t(field_u32(payload, length, offset));
    p.x_den = int32_t(field_u32(payload, length, offset + 4));
    p.y_num = int32_t(field_u32(payload, length, offset + 8));
    p.y_den = int32_t(field_u32(payload, length, offset + 12));
    return p;
}

smart_rule_figure field_figure(const uint8_t *payload, uint64_t length, uint64_t offset)
{
    smart_rule_figure f;
    f.mask = field_u32(payload, length, offset);
    // The points follow the 4-byte mask at 16 bytes each, so point 9 starts at offset + 148 and
    // the figure ends at offset + 164.
    for (int k = 0; k < 10; ++k)
        f.points[k] = field_point(payload, length, offset + 4 + 16 * uint64_t(k));
    return f;
}

// Tests nothing itself: the caller must know that 4 bytes at this offset lie inside the frame.
uint32_t frame_u32(const uint8_t *frame, uint64_t offset)
{
    uint32_t v;
    memcpy(&v, frame + offset, 4);
    return v;
}

// A block elsewhere in the frame: it lies inside the frame and starts with
// the item magic. All sums are in 64 bits, so no offset or length can wrap.
struct block
{
    uint64_t offset;
    uint64_t length;
};

bool block_in_frame(const block &b, uint64_t end)
{
    // The second test covers blocks too short for their own magic. With end 100, offset 98 and
    // length 2 pass the first test, but the magic would reach to 102.
    return b.offset + b.length <= end && b.offset + 4 <= end;
}

bool block_has_magic(const uint8_t *frame, const block &b)
{
    return frame_u32(frame, b.offset) == SMART_ITEM_MAGIC;
}

bool block_valid(const uint8_t *frame, const block &b, uint64_t end)
{
    // The order matters: the magic may be read only once the block is known to lie in the frame.
    return block_in_frame(b, end) && block_has_magic(frame, b);
}

bool count_fits(uint64_t count, uint64_t record, const block &b)
{
    // The 4 is the magic, which the block's length includes: three points of 16 bytes need a
    // length of 52. Counts come from 32-bit fields, so the product cannot overflow 64 bits.
    return record * count + 4 <= b.length;
}

smart_point_rec block_point(const uint8_t *frame, const block &b, uint64_t i)
{
    smart_point_rec p;
    memcpy(&p, frame + b.offset + 4 + 16 * i, sizeof p);
    return p;
}

void add_message(result &out, msg_id id, QtMsgType level, const QString &text)
{
    out.messages.append({id, level, text});
}

void add_rule_line(result &out, int ruleId, const smart_point_rec &p0, const smart_point_rec &p1)
{
    // Lines over the cap are dropped without a message, and those already added stay.
    if (out.ruleLines >= kMaxRuleLinesPerFrame)
        return;
    ++out.ruleLines;
    op o;
    o.kind = op_kind::rule_line;
    o.rule_id = ruleId;
    o.p0 = clampToPicture(p0);
    o.p1 = clampToPicture(p1);
    out.ops.append(o);
}

void add_blink(result &out, int ruleId, bool alarm)
{
    op o;
    o.kind = op_kind::blink;
    o.rule_id = ruleId;
    o.alarm = alarm;
    out.ops.append(o);
}

void add_box(result &out, const smart_box_rec &box, int colour)
{
    if (out.boxes >= kMaxBoxesPerFrame)
        return;
    ++out.boxes;
    op o;
    o.kind = op_kind::box;
    o.box = clampToPicture(box);
    o.colour = colour;
    out.ops.append(o);
}

// Open line P0-P1-...-Pn-1, closed by P0 to the last point when asked.
void add_point_lines(const uint8_t *frame, const block &b, uint64_t count, bool closed, int ruleId,
                     result &out)
{
    // The cap is tested here too, so a huge block does not keep the loop copying points that would
    // be dropped.
    for (uint64_t i = 1; i < count && out.ruleLines < kMaxRuleLinesPerFrame; ++i)
        add_rule_line(out, ruleId, block_point(frame, b, i - 1), block_point(frame, b, i));
    // Needs at least one point, or count - 1 would wrap; callers that close the line ask for
    // three. Four points give 0-1, 1-2, 2-3 and then 0-3.
    if (closed)
        add_rule_line(out, ruleId, block_point(frame, b, 0), block_point(frame, b, count - 1));
}

// Point block of a rule item, drawn when its magic is right, its count fits
// and there are enough points.
void draw_point_block(const uint8_t *frame, const block &b, uint64_t count, uint64_t minPoints,
                      bool closed, int ruleId, uint64_t end, result &out)
{
    if (!block_valid(frame, b, end) || !count_fits(count, 16, b) || count < minPoints)
        return;
    add_point_lines(frame, b, count, closed, ruleId, out);
}

// Rule with a figure at `figureAt` and count, offset and length of its point
// block at `countAt`.
void figure_rule(const uint8_t *frame, const uint8_t *payload, uint64_t length, int ruleId,
                 uint64_t figureAt, uint64_t countAt, uint64_t minPoints, bool closed, uint64_t end,
                 result &out)
{
    const uint64_t count = field_u32(payload, length, countAt);
    const block b{field_u32(payload, length, countAt + 4), field_u32(payload, length, countAt + 8)};
    // A block that runs past the frame drops the whole item, figure included. A wrong magic or
    // count found later costs only the block's lines.
    if (b.offset + b.length > end)
        return;
    drawRuleFigure(field_figure(payload, length, figureAt), ruleId, out);
    draw_point_block(frame, b, count, minPoints, closed, ruleId, end, out);
}

void counting_rule(const uint8_t *frame, const uint8_t *payload, uint64_t length, int ruleId,
                   uint64_t end, result &out)
{
    // The figure and the counter text are added before the block is looked at, so both are drawn
    // even when the block turns out to be bad.
    drawRuleFigure(field_figure(payload, length, 88), ruleId, out);

    op text;
    text.kind = op_kind::rule_counter;
    text.rule_id = ruleId;
    text.cnt.flow_shown = field_u32(payload, length, 44) != 0;
    // Read as unsigned into 64 bits, so a limit above the int32 range stays positive.
    text.cnt.flow_limit = field_u32(payload, length, 52);
    text.cnt.total_shown = field_u32(payload, length, 56) != 0;
    text.cnt.total_limit = field_u32(payload, length, 68);
    text.cnt.pos = clampToPicture(field_point(payload, length, 72));
    out.ops.append(text);

    const uint64_t count = field_u32(payload, length, 252);
    const block b{field_u32(payload, length, 256), field_u32(payload, length, 260)};
    if (!block_in_frame(b, end)) {
        add_message(out, msg_id::invalid_rule, QtDebugMsg, QStringLiteral("Invalid rule"));
        return;
    }
    if (!block_has_magic(frame, b)) {
        add_message(out, msg_id::invalid_magic, QtCriticalMsg,
                    QString::asprintf("Invalid magic %x.", frame_u32(frame, b.offset)));
        return;
    }
    // A count that does not fit, or fewer than two points, adds no lines and no message.
    if (count_fits(count, 16, b) && count >= 2)
        add_point_lines(frame, b, count, false, ruleId, out);
}

void box_block(const uint8_t *frame, const block &b, uint64_t count, bool classes, result &out)
{
    // The caller has already checked that count boxes fit the block.
    for (uint64_t i = 0; i < count && out.boxes < kMaxBoxesPerFrame; ++i) {
        smart_box_rec box;
        memcpy(&box, frame + b.offset + 4 + 32 * i, sizeof box);
        int colour = colour_box;
        if (classes) {
            // The class values start 36 bytes per box after the magic, though a box takes only 32.
            // With two boxes, the boxes fill bytes 4 to 67 and the classes stand at 76 and 80,
            // ending at 84.
            const uint32_t cls = frame_u32(frame, b.offset + 4 + 36 * count + 4 * i);
            colour = cls == 0 ? colour_class0 : cls == 1 ? colour_class1 : colour_box;
        }
        add_box(out, box, colour);
    }
}

// Boxes of result types 2 to 4 and 12: the count at `countAt`, then the
// block's offset and length.
bool box_result(const uint8_t *frame, const uint8_t *payload, uint64_t length,
                const smart_item_hdr &hdr, uint64_t countAt, bool withClasses, uint64_t end,
                result &out)
{
    const uint64_t count = field_u32(payload, length, countAt);
    const block b{field_u32(payload, length, countAt + 4), field_u32(payload, length, countAt + 8)};
    // A count of 0 passes when the block itself is valid, so the caller raises the alarm even
    // without a box to draw.
    if (!block_valid(frame, b, end) || !count_fits(count, 32, b))
        return false;
    // Classes are read only when the block is exactly 40 bytes per box plus the magic, which also
    // keeps those reads inside it. Otherwise the boxes get the plain box colour.
    const bool classes = withClasses && b.length == 40 * count + 4 && hdr.word == 0;
    box_block(frame, b, count, classes, out);
    return true;
}

// Result type 18: records of eight int16 values.
void short_box_result(const uint8_t *frame, const uint8_t *payload, uint64_t length, uint64_t end,
                      result &out)
{
    // This type needs its exact payload size; the other handlers read missing fields as 0.
    if (length != 68)
        return;
    const uint64_t count = field_u32(payload, length, 0);
    const block b{field_u32(payload, length, 4), field_u32(payload, length, 8)};
    if (b.length <= 4 || count == 0 || !block_valid(frame, b, end) || !count_fits(count, 24, b))
        return;
    for (uint64_t i = 0; i < count && out.boxes < kMaxBoxesPerFrame; ++i) {
        int16_t v[8];
        // Records are 24 bytes apart, but only the first 16 are used: numerator and denominator of
        // x, y, width and height in turn.
        memcpy(v, frame + b.offset + 4 + 24 * i, sizeof v);
        smart_box_rec box{{v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7]}};
        add_box(out, box, colour_box);
    }
}

void counter_result(const uint8_t *payload, uint64_t length, int ruleId, result &out)
{
    op text;
    text.kind = op_kind::result_counter;
    text.rule_id = ruleId;
    text.cnt.total_shown = field_u32(payload, length, 8) != 0;
    text.cnt.flow_shown = field_u32(payload, length, 12) != 0;
    text.cnt.total = int32_t(field_u32(payload, length, 16));
    text.cnt.flow = int32_t(field_u32(payload, length, 20));
    // Signed here, unlike in a rule item: 0xFFFFFFFF becomes -1, not 4294967295.
    text.cnt.total_limit = int32_t(field_u32(payload, length, 24));
    text.cnt.flow_limit = int32_t(field_u32(payload, length, 28));
    text.cnt.pos = clampToPicture(field_point(payload, length, 36));
    out.ops.append(text);
    // Sent for both states, because a zero is what ends a running alarm and brings back the rule
    // colour.
    add_blink(out, ruleId, field_u32(payload, length, 32) != 0);
}

void clamp_value(int32_t &num, int32_t &den)
{
    if (den == 0)
        return;
    // Divided as doubles, so INT32_MIN over -1 cannot overflow and two negative values count as
    // positive. 3/2 becomes 1000/1000 and -1/4 becomes 0/1000, while a value within range keeps
    // its own fraction.
    const double v = double(num) / double(den);
    if (v < 0) {
        num = 0;
        den = 1000;
    } else if (v > 1) {
        num = 1000;
        den = 1000;
    }
}

} // namespace

smart_point_rec clampToPicture(const smart_point_rec &p)
{
    smart_point_rec c = p;
    clamp_value(c.x_num, c.x_den);
    clamp_value(c.y_num, c.y_den);
    return c;
}

smart_box_rec clampToPicture(const smart_box_rec &b)
{
    return {clampToPicture(b.pos), clampToPicture(b.size)};
}

void drawRuleFigure(const smart_rule_figure &figure, int ruleId, result &out)
{
    const uint32_t m = figure.mask;
    // Bits 0 and 1 must both be set for the line between points 0 and 1. Each higher bit adds one
    // line, from point 0 for bits 2 to 5 and from point 1 for bits 6 to 9. Mask 0x47 has bits 0,
    // 1, 2 and 6, giving 0-1, 0-2 and 1-6.
    if ((m & 0x3) == 0x3)
        add_rule_line(out, ruleId, figure.points[0], figure.points[1]);
    for (int k = 2; k <= 5; ++k) {
        if (m & (1u << k))
            add_rule_line(out, ruleId, figure.points[0], figure.points[k]);
    }
    for (int k = 6; k <= 9; ++k) {
        if (m & (1u << k))
            add_rule_line(out, ruleId, figure.points[1], figure.points[k]);
    }
}

void decodeRuleItem(const uint8_t *frame, const smart_item_hdr &hdr, uint64_t pos, uint64_t end,
                    result &out)
{
    const uint8_t *payload = frame + pos;
    const uint64_t length = hdr.length;
    const int ruleId = int(hdr.rule_id);
    // The two offsets passed to figure_rule() are those of the figure and of the block's count
    // right behind it: 40 + 164 = 204 and 16 + 164 = 180. Types with closed outlines ask for three
    // points, the open line of type 2 for two.
    switch (hdr.type) {
    case 1:
        counting_rule(frame, payload, length, ruleId, end, out);
        break;
    case 2:
        figure_rule(frame, payload, length, ruleId, 40, 204, 2, false, end, out);
        break;
    case 3:
    case 4:
        figure_rule(frame, payload, length, ruleId, 16, 180, 3, true, end, out);
        break;
    case 12:
        figure_rule(frame, payload, length, ruleId, 40, 204, 3, true, end, out);
        break;
    case 19: {
        const uint64_t count = field_u32(payload, length, 8);
        const block b{field_u32(payload, length, 12), field_u32(payload, length, 16)};
        draw_point_block(frame, b, count, 3, true, ruleId, end, out);
        break;
    }
    default:
        break;
    }
}

void decodeResultItem(const uint8_t *frame, const smart_item_hdr &hdr, uint64_t pos, uint64_t end,
                      result &out)
{
    const uint8_t *payload = frame + pos;
    const uint64_t length = hdr.length;
    const int ruleId = int(hdr.rule_id);
    switch (hdr.type) {
    case 1:
        counter_result(payload, length, ruleId, out);
        break;
    case 2:
    case 12:
        // The alarm is raised only when the block was valid. The number passed is where the box
        // count stands, 4 for these types and 8 for types 3 and 4.
        if (box_result(frame, payload, length, hdr, 4, false, end, out))
            add_blink(out, ruleId, true);
        break;
    case 3:
        if (box_result(frame, payload, length, hdr, 8, true, end, out))
            add_blink(out, ruleId, true);
        break;
    case 4:
        if (box_result(frame, payload, length, hdr, 8, false, end, out))
            add_blink(out, ruleId, true);
        break;
    case 18:
        short_box_result(frame, payload, length, end, out);
        break;
    case 19: {
        const block b{field_u32(payload, length, 8), field_u32(payload, length, 12)};
        // Nothing is drawn for this type: a valid block alone raises the alarm.
        if (block_valid(frame, b, end))
            add_blink(out, ruleId, true);
        break;
    }
    default:
        break;
    }
}

void decodeBinary(const uint8_t *frame, bool ruleFrame, result &out)
{
    kuvo_frame_hdr fh;
    memcpy(&fh, frame, sizeof fh);
    const uint64_t end = uint64_t(fh.frame_len) + KUVO_FRAME_HDR_SIZE;
    // Taken as signed, so a count with the top bit set is negative and the loop does not run.
    const int32_t count = int32_t(fh.item_count);
    uint64_t pos = KUVO_FRAME_HDR_SIZE;
    // Each item moves pos by at least its header, so the frame's size bounds
    // the loop whatever the count claims.
    for (int32_t i = 0; i < count; ++i) {
        // Ending exactly at the frame's end is quiet even if the count promised more; only a
        // header or payload cut short is reported.
        if (pos >= end)
            break;
        const uint64_t at = pos;
        pos += sizeof(smart_item_hdr);
        if (pos > end) {
            add_message(out, msg_id::overflow, QtCriticalMsg, QStringLiteral("overflow."));
            break;
        }
        smart_item_hdr hdr;
        memcpy(&hdr, frame + at, sizeof hdr);
        // Without the magic the length cannot be relied on to find the next item, so the walk
        // stops. Operations from earlier items stay and are drawn.
        if (hdr.magic != SMART_ITEM_MAGIC)
            break;
        // Cannot wrap, because pos is known to be at most end here.
        if (hdr.length > end - pos) {
            add_message(out, msg_id::overflow, QtCriticalMsg, QStringLiteral("overflow."));
            break;
        }
        if (ruleFrame)
            decodeRuleItem(frame, hdr, pos, end, out);
        else
            decodeResultItem(frame, hdr, pos, end, out);
        // Also steps over items of unknown type, which the two decoders ignore.
        pos += hdr.length;
    }
}

frame_status decodeFrame(const uint8_t *frame, size_t size, result &out)
{
    if (frame == nullptr || size < KUVO_FRAME_HDR_SIZE) {
        add_message(out, msg_id::bad_frame_size, QtCriticalMsg,
                    QString::asprintf("Invalid frame size %zu.", size));
        return frame_status::bad_size;
    }
    kuvo_frame_hdr fh;
    memcpy(&fh, frame, sizeof fh);
    if (fh.start_code != KUVO_FRAME_STARTCODE) {
        add_message(out, msg_id::bad_start_code, QtCriticalMsg,
                    QString::asprintf("Invalid start code %#x.", fh.start_code));
        return frame_status::bad_start_code;
    }
    // Bytes beyond the claimed length are allowed and stay unread, since the decoders take their
    // end from frame_len.
    if (uint64_t(fh.frame_len) + KUVO_FRAME_HDR_SIZE > size) {
        add_message(out, msg_id::bad_frame_size, QtCriticalMsg,
                    QString::asprintf("Invalid frame size %zu.", size));
        return frame_status::bad_size;
    }
    // Any other codec value is decoded as packed items. That decoder gets the whole frame because
    // block offsets count from the header's first byte, while JSON needs only the payload.
    if (fh.codec_id == KUVO_CODEC_SMART_JSON)
        decodeJson(frame + KUVO_FRAME_HDR_SIZE, fh.frame_len, out);
    else
        decodeBinary(frame, fh.frame_type == KUVO_FRAME_SMART_RULE, out);
    return frame_status::ok;
}

} // namespace smart_parse
