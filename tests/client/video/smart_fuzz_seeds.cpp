// Writes the stand-in recorder's analytics frames into a folder, as seeds of
// the analytics fuzzer.

#include <client/common/kuvo_frame_hdr.h>
#include <recorder_smart.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// The item count comes from the caller instead of being worked out from the payload, so a
// malformed seed can claim a count that its bytes do not bear out.
QByteArray frame(uint32_t type, uint8_t codec, const QByteArray &payload, uint32_t items)
{
    kuvo_frame_hdr h{};
    h.start_code = KUVO_FRAME_STARTCODE;
    h.frame_type = type;
    h.codec_id = codec;
    h.item_count = items;
    h.frame_len = uint32_t(payload.size());
    return QByteArray(reinterpret_cast<const char *>(&h), sizeof h) + payload;
}

// A short write counts as a failure too. An existing file of that name is truncated first.
bool write(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile f(dir.filePath(name));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Creates the folder with its missing parents; a folder that already exists is fine.
    if (!dir.mkpath("."))
        return 1;
    uint32_t items = 0;
    const QByteArray rule = recorder_smart::rule_payload(items);
    bool ok = write(dir, "rule", frame(KUVO_FRAME_SMART_RULE, 0, rule, items));
    for (uint32_t n : {1u, 30u}) {
        // Built in a statement of its own, so that items is passed to frame() after this call has
        // set it.
        const QByteArray result = recorder_smart::result_items_payload(n, items);
        // Once ok is false the && skips the remaining writes, and the exit code becomes 1.
        ok = ok && write(dir, QString("items-%1").arg(n), frame(0, 0, result, items));
        ok =
            ok && write(dir, QString("json-%1").arg(n),
                        frame(0, KUVO_CODEC_SMART_JSON, recorder_smart::result_json_payload(n), 0));
    }
    for (int i = 0; i < recorder_smart::malformed_count(); ++i) {
        const recorder_smart::malformed_frame bad = recorder_smart::malformed_payload(i);
        ok = ok && write(dir, QString("malformed-%1").arg(i),
                         frame(bad.rule ? KUVO_FRAME_SMART_RULE : 0,
                               bad.json ? KUVO_CODEC_SMART_JSON : 0, bad.payload, bad.item_count));
    }
    return ok ? 0 : 1;
}
