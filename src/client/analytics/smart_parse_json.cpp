/*
 * Turns a JSON payload of recognition results into drawing ops and log messages, all appended to
 * one result passed by reference. decodeJson parses the text and hands each entry of "results" to
 * a decoder chosen by its "algo" string; the decoder then appends a box, sometimes a label, and a
 * blink for each object it accepts. Coordinates are clamped when read, carried as numerator and
 * denominator pairs, and passed through clampToPicture when an op is built. The box count lives in
 * the result, so kMaxBoxesPerFrame limits all entries together.
 */
#include "smart_parse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <limits>

namespace smart_parse {

namespace {

// Rectangles come in ten-thousandths of the picture.
constexpr int64_t kJsonScale = 10000;

struct json_rect
{
    int64_t x, y, w, h;
};

// A missing or non-numeric key reads as 0, and anything outside 0..10000 is pulled to the nearer
// end: -5 gives 0, 12000 gives 10000.
int64_t clamped(const QJsonObject &o, const char *key)
{
    return std::clamp<int64_t>(o.value(QLatin1String(key)).toInt(), 0, kJsonScale);
}

json_rect read_rect(const QJsonObject &object)
{
    const QJsonObject r = object.value(QLatin1String("rect")).toObject();
    return {clamped(r, "x"), clamped(r, "y"), clamped(r, "w"), clamped(r, "h")};
}

// Each coordinate is followed by its own denominator. The casts cannot overflow, as the largest
// value passed here is a label's x of 10000 + 10000 / 3 = 13333.
smart_point_rec fraction_point(int64_t x, int64_t y, int64_t den)
{
    return {int32_t(x), int32_t(den), int32_t(y), int32_t(den)};
}

// The second point holds width and height, not the opposite corner.
smart_box_rec fraction_box(const json_rect &r)
{
    return {fraction_point(r.x, r.y, kJsonScale), fraction_point(r.w, r.h, kJsonScale)};
}

// Whole thousandths, as the picture coordinates of the paint layer keep them.
int32_t thousandths(int64_t v)
{
    // The cast drops the fraction instead of rounding: 1239 becomes 123.9 and is kept as 123.
    return int32_t(float(v) / float(kJsonScale) * 1000);
}

// A missing key, a value that is no object and a missing data_len all read as 0, so they count as
// no picture.
bool has_picture(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject().value(QLatin1String("data_len")).toInt() !=
           0;
}

int int_of(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toInt();
}

QString string_of(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

QJsonArray objects_of(const QJsonObject &element)
{
    return element.value(QLatin1String("objects")).toArray();
}

void add_box(result &out, const smart_box_rec &box, int colour)
{
    // This count is what full() tests, so every box has to be added through here for the limit to
    // hold.
    ++out.boxes;
    op o;
    o.kind = op_kind::box;
    o.box = clampToPicture(box);
    o.colour = colour;
    out.ops.append(o);
}

void add_label(result &out, const QString &text, const smart_point_rec &at, bool plate)
{
    op o;
    o.kind = op_kind::label;
    o.text = text;
    o.p0 = clampToPicture(at);
    o.plate = plate;
    out.ops.append(o);
}

// The op carries no position, only the object's id.
void add_blink(result &out, int id)
{
    op o;
    o.kind = op_kind::blink;
    o.rule_id = id;
    o.alarm = true;
    out.ops.append(o);
}

bool full(const result &out)
{
    return out.boxes >= kMaxBoxesPerFrame;
}

int category_colour(const QString &category)
{
    if (category == QLatin1String("person") || category == QLatin1String("face"))
        return colour_person;
    if (category == QLatin1String("vehicle") || category == QLatin1String("package"))
        return colour_vehicle;
    if (category == QLatin1String("pet"))
        return colour_pet;
    // Matching is exact and case-sensitive, so an empty or unknown category ends up here.
    return colour_rule;
}

// Types outside the listed values get the plain box colour: 9 gives colour_vehicle, 12 gives
// colour_box.
int target_colour(int type)
{
    if (type == 0)
        return colour_person;
    if (type >= 8 && type <= 10)
        return colour_vehicle;
    if (type == 16 || type == 17)
        return colour_pet;
    return colour_box;
}

} // namespace

void decodePlates(const QJsonObject &element, result &out)
{
    for (const QJsonValue &v : objects_of(element)) {
        // Tested before the box is added, so the last box allowed still gets its label and blink.
        if (full(out))
            return;
        const QJsonObject object = v.toObject();
        // An object that brings picture data adds no ops and does not count towards the limit.
        if (has_picture(object, "plate_picture"))
            continue;
        const json_rect r = read_rect(object);
        add_box(out, fraction_box(r), colour_class1);
        const QString plate = string_of(object, "plate_num");
        // The label needs a plate text, but the box and the blink are added without one. Plate
        // "AB12" with score 87 reads "AB12:87".
        if (!plate.isEmpty()) {
            add_label(out, plate + QLatin1Char(':') + QString::number(int_of(object, "score")),
                      fraction_point(r.x, r.y, kJsonScale), true);
        }
        add_blink(out, int_of(object, "id"));
    }
}

void decodeObjects(const QJsonObject &element, result &out)
{
    for (const QJsonValue &v : objects_of(element)) {
        if (full(out))
            return;
        const QJsonObject object = v.toObject();
        if (has_picture(object, "snapshot"))
            continue;
        const QString category = string_of(object, "category");
        const json_rect r = read_rect(object);
        add_box(out, fraction_box(r), category_colour(category));
        // Just above the box, a third of the way in.
        const int64_t x = r.x + r.w / 3;
        // 500 is a twentieth of the picture's height. A box at x 3000, y 2000 and width 900 gets
        // its label at 3300, 1500; with y at 500 or less the label goes to the top edge.
        const int64_t y = r.y > 500 ? r.y - 500 : 0;
        add_label(out,
                  category + QLatin1Char(':') + QString::number(int_of(object, "score")) +
                      QLatin1Char(':') + QString::number(int_of(object, "clarity")),
                  fraction_point(x, y, kJsonScale), false);
        add_blink(out, int_of(object, "id"));
    }
}

// Unlike the other two decoders, this one adds no label and does not look for picture data.
void decodeTargets(const QJsonObject &element, result &out)
{
    for (const QJsonValue &v : objects_of(element)) {
        if (full(out))
            return;
        const QJsonObject object = v.toObject();
        const json_rect r = read_rect(object);
        const smart_box_rec box{{thousandths(r.x), 1000, thousandths(r.y), 1000},
                                {thousandths(r.w), 1000, thousandths(r.h), 1000}};
        add_box(out, box, target_colour(int_of(object, "type")));
        add_blink(out, int_of(object, "id"));
    }
}

void decodeJson(const uint8_t *payload, size_t length, result &out)
{
    // The byte array below takes its length as an int, so a longer payload is refused before the
    // cast could change its value.
    if (length > size_t(std::numeric_limits<int>::max())) {
        out.messages.append(
            {msg_id::invalid_data, QtCriticalMsg,
             QStringLiteral("Invalid data ") + escapedBytes(payload, length, kMaxQuotedBytes)});
        return;
    }
    QJsonParseError error;
    // The array refers to the payload without copying it, so the payload must stay valid while it
    // is parsed.
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char *>(payload), int(length));
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        out.messages.append(
            {msg_id::invalid_data, QtCriticalMsg,
             QStringLiteral("Invalid data ") + escapedBytes(payload, length, kMaxQuotedBytes)});
        return;
    }
    // Valid JSON without a "results" array, or whose root is no object, yields an empty array
    // here: no ops and no message.
    const QJsonArray results = doc.object().value(QLatin1String("results")).toArray();
    for (const QJsonValue &v : results) {
        const QJsonObject element = v.toObject();
        // An entry with no "algo" gives an empty string and is decoded as targets.
        const QString algo = string_of(element, "algo");
        if (algo == QLatin1String("plate_recognition"))
            decodePlates(element, out);
        else if (algo == QLatin1String("multi_object_detection"))
            decodeObjects(element, out);
        else if (algo.isEmpty() || algo == QLatin1String("personvehiclepet_detect"))
            decodeTargets(element, out);
        else
            out.messages.append(
                {msg_id::invalid_algo, QtDebugMsg, QStringLiteral("Invalid algo type ") + algo});
    }
}

QString escapedBytes(const uint8_t *data, size_t length, int limit)
{
    // A zero or negative limit quotes no bytes, leaving just the dots for data that is not empty.
    const size_t n = std::min(length, size_t(limit > 0 ? limit : 0));
    QString s;
    s.reserve(int(n));
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = data[i];
        // The backslash is escaped too, as \x5c, so a literal one in the data cannot be mistaken
        // for the start of an escape.
        if (c >= 0x20 && c < 0x7f && c != '\\')
            s += QLatin1Char(char(c));
        else
            s += QString::asprintf("\\x%02x", c);
    }
    if (n < length)
        s += QStringLiteral("...");
    return s;
}

} // namespace smart_parse
