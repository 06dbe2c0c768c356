#include "recorder_smart.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>

namespace recorder_smart {

namespace {

constexpr uint32_t kFrameHdr = 36;
constexpr uint32_t kItemHdr = 20;

void put_u32(QByteArray &b, int offset, uint32_t v)
{
    memcpy(b.data() + offset, &v, 4);
}

QByteArray item(uint32_t type, uint32_t payload_len, uint32_t word = 0)
{
    QByteArray b(int(kItemHdr + payload_len), '\0');
    put_u32(b, 0, kItemMagic);
    put_u32(b, 4, word);
    put_u32(b, 8, kRuleId);
    put_u32(b, 12, payload_len);
    put_u32(b, 16, type);
    return b;
}

// A ratio_point: x num, x den, y num, y den.
void put_point(QByteArray &b, int offset, int x, int y)
{
    put_u32(b, offset, uint32_t(x));
    put_u32(b, offset + 4, 1000);
    put_u32(b, offset + 8, uint32_t(y));
    put_u32(b, offset + 12, 1000);
}

// Where the person is in thousandths of the picture, moving left to right.
void person_box(uint32_t frame_no, int &x, int &y, int &w, int &h)
{
    x = int(100 + (frame_no * 10) % 600);
    y = 300;
    w = 150;
    h = 400;
}

} // namespace

QByteArray rule_payload(uint32_t &item_count)
{
    // Line rule: a figure whose P0-P1 is the line, then a point block.
    constexpr uint32_t payload_len = 216;
    QByteArray rule = item(2, payload_len);
    const int p = int(kItemHdr);
    put_u32(rule, p + 40, 0x3); // figure mask: P0 to P1
    put_point(rule, p + 44, 500, 100);
    put_point(rule, p + 60, 500, 900);
    const uint32_t block_offset = kFrameHdr + uint32_t(rule.size());
    put_u32(rule, p + 204, 2);
    put_u32(rule, p + 208, block_offset);
    put_u32(rule, p + 212, 4 + 2 * 16);
    QByteArray block(4 + 2 * 16, '\0');
    put_u32(block, 0, kItemMagic);
    put_point(block, 4, 500, 100);
    put_point(block, 20, 500, 900);
    item_count = 1;
    return rule + block;
}

QByteArray result_items_payload(uint32_t frame_no, uint32_t &item_count)
{
    QByteArray counter = item(1, 60);
    const int p = int(kItemHdr);
    const uint32_t total = frame_no / 10;
    put_u32(counter, p + 8, 1);  // total shown
    put_u32(counter, p + 12, 1); // flow shown
    put_u32(counter, p + 16, total);
    put_u32(counter, p + 20, total % 7);
    put_u32(counter, p + 24, 1000);
    put_u32(counter, p + 28, 100);
    put_u32(counter, p + 32, (frame_no / 25) % 2); // alarm every other second
    put_point(counter, p + 36, 520, 80);

    QByteArray boxes = item(2, 16);
    const uint32_t block_offset = kFrameHdr + uint32_t(counter.size() + boxes.size());
    put_u32(boxes, p + 4, 1);
    put_u32(boxes, p + 8, block_offset);
    put_u32(boxes, p + 12, 4 + 32);
    QByteArray block(4 + 32, '\0');
    put_u32(block, 0, kItemMagic);
    int x, y, w, h;
    person_box(frame_no, x, y, w, h);
    put_point(block, 4, x, y);
    put_point(block, 20, w, h);
    item_count = 2;
    return counter + boxes + block;
}

QByteArray result_json_payload(uint32_t frame_no)
{
    int x, y, w, h;
    person_box(frame_no, x, y, w, h);
    QJsonObject rect{{"x", x * 10}, {"y", y * 10}, {"w", w * 10}, {"h", h * 10}};
    QJsonObject object{{"id", 1}, {"score", 90}, {"type", 0}, {"rect", rect}};
    QJsonObject result{{"algo", "personvehiclepet_detect"}, {"objects", QJsonArray{object}}};
    QJsonObject doc{{"results", QJsonArray{result}}};
    return QJsonDocument(doc).toJson(QJsonDocument::Compact);
}

int malformed_count()
{
    return 7;
}

malformed_frame malformed_payload(int index)
{
    malformed_frame f;
    const int p = int(kItemHdr);
    switch (index % malformed_count()) {
    case 0: { // box block far beyond the frame's end
        f.payload = item(2, 16);
        put_u32(f.payload, p + 4, 1);
        put_u32(f.payload, p + 8, 0x7ffffff0);
        put_u32(f.payload, p + 12, 36);
        f.item_count = 1;
        break;
    }
    case 1: { // "negative" block offset whose sum with the length wraps
        f.payload = item(2, 16);
        put_u32(f.payload, p + 4, 1);
        put_u32(f.payload, p + 8, 0xfffffff0);
        put_u32(f.payload, p + 12, 0x20);
        f.item_count = 1;
        break;
    }
    case 2: { // block of length 0 at the frame's start
        f.payload = item(2, 16);
        put_u32(f.payload, p + 4, 1);
        put_u32(f.payload, p + 8, 0);
        put_u32(f.payload, p + 12, 0);
        f.item_count = 1;
        break;
    }
    case 3: { // rule with a point count whose block size wraps 32 bits
        f.payload = item(2, 216);
        put_u32(f.payload, p + 40, 0x3);
        put_u32(f.payload, p + 204, 0x10000000);
        put_u32(f.payload, p + 208, kFrameHdr + uint32_t(f.payload.size()));
        put_u32(f.payload, p + 212, 4);
        f.payload.append(QByteArray(4, '\0'));
        put_u32(f.payload, f.payload.size() - 4, kItemMagic);
        f.item_count = 1;
        f.rule = true;
        break;
    }
    case 4: { // item length beyond the frame, then more items than there are
        f.payload = item(1, 60);
        put_u32(f.payload, 12, 0xffffff00);
        f.item_count = 1000;
        break;
    }
    case 5: { // wrong magic and a payload cut short
        f.payload = item(2, 16);
        put_u32(f.payload, 0, 0xdeadbeef);
        f.payload.truncate(10);
        f.item_count = 3;
        break;
    }
    default: // JSON cut in the middle, with values out of every range
        f.payload = QByteArray("{\"results\":[{\"algo\":\"personvehiclepet_detect\",\"objects\":"
                               "[{\"rect\":{\"x\":-2147483648,\"y\":1e300,\"w\":99999999999");
        f.json = true;
        break;
    }
    return f;
}

} // namespace recorder_smart
