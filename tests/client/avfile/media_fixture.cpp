/*
 * Generates test media with ffmpeg and reads written files back with ffprobe and ffmpeg, so tests
 * can compare an export with known input. Encoded video is written to disk, then cut into frames
 * at the packet offsets ffprobe reports. A small Annex B splitter finds the NAL units from which
 * frame sizes and unit types are worked out.
 */
#include "media_fixture.h"

#include "support/test_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace media_fixture {

namespace {

// Half-open byte range into the split array: start is the NAL header byte, just past the start
// code. It holds offsets only, so it must be used with the same array.
struct unit
{
    int start;
    int end;
};

// Bytes before the first start code are skipped. For 00 00 00 01 67 42 00 00 01 68 the codes are
// found at 1 and 6, giving {4, 6} and {9, 10}.
std::vector<unit> split_units(const QByteArray &s)
{
    std::vector<unit> units;
    const int n = s.size();
    int i = 0;
    auto is_code = [&](int p) { return p + 2 < n && s[p] == 0 && s[p + 1] == 0 && s[p + 2] == 1; };
    while (i < n && !is_code(i))
        ++i;
    while (i < n) {
        const int start = i + 3;
        int j = start;
        while (j < n && !is_code(j))
            ++j;
        int end = j;
        // A four-byte start code is matched from its second zero, so its first zero lands at the
        // end of the previous unit. Trimming is harmless because a NAL unit never ends in a zero
        // byte.
        while (end > start && s[end - 1] == 0)
            --end;
        // Dropping empty units guarantees unit_type a header byte to read.
        if (end > start)
            units.push_back({start, end});
        i = j;
    }
    return units;
}

int unit_type(const QByteArray &s, unit u, bool hevc)
{
    // H.265 keeps the type in the six bits below the top one (0x40 gives 32), H.264 in the low
    // five (0x67 gives 7).
    const uint8_t b = uint8_t(s[u.start]);
    return hevc ? (b >> 1) & 0x3F : b & 0x1F;
}

} // namespace

std::vector<video_frame> encode_video(const QString &dir, const QString &name, const QString &codec,
                                      int width, int height, int frames, const QStringList &options)
{
    const bool hevc = codec == "libx265";
    const QString out = dir + "/" + name + (hevc ? ".hevc" : ".h264");
    QStringList args{"-v",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     QString("testsrc=size=%1x%2:rate=30").arg(width).arg(height),
                     "-frames:v",
                     QString::number(frames),
                     "-pix_fmt",
                     "yuv420p",
                     "-c:v",
                     codec};
    args << options << "-f" << (hevc ? "hevc" : "h264") << out;
    const auto enc = test_support::run("ffmpeg", args, 60000);
    if (enc.exit_code != 0)
        return {};
    const auto pk = test_support::run(
        "ffprobe", {"-v", "error", "-show_entries", "packet=pos,size,flags", "-of", "json", out});
    const QByteArray stream = test_support::read_file(out);
    std::vector<video_frame> result;
    for (const auto &p : QJsonDocument::fromJson(pk.out)["packets"].toArray()) {
        const QJsonObject o = p.toObject();
        // ffprobe writes pos and size as JSON strings, so a direct toInt() would give 0.
        const int pos = o["pos"].toString().toInt();
        const int size = o["size"].toString().toInt();
        result.push_back({stream.mid(pos, size), o["flags"].toString().startsWith('K')});
    }
    return result;
}

QByteArray encode_audio(const QString &dir, const QString &format, double seconds)
{
    // One byte per sample at 8000 Hz: 2 seconds make 16000 bytes.
    const QString out = dir + "/audio." + format;
    test_support::run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=8000", "-t",
                                 QString::number(seconds), "-ac", "1", "-f", format, out});
    return test_support::read_file(out);
}

uint32_t sample_size(const QByteArray &annexb, bool hevc)
{
    uint32_t size = 0;
    for (const unit &u : split_units(annexb)) {
        const int t = unit_type(annexb, u, hevc);
        // Parameter sets and SEI are left out: an SPS, a PPS and a 1000-byte IDR slice count as
        // 1004.
        if (hevc ? t < 32 : (t >= 1 && t <= 5))
            size += 4 + uint32_t(u.end - u.start);
    }
    return size;
}

std::vector<int> nal_types(const QByteArray &annexb, bool hevc)
{
    std::vector<int> types;
    for (const unit &u : split_units(annexb))
        types.push_back(unit_type(annexb, u, hevc));
    return types;
}

QJsonObject probe(const QString &file)
{
    const auto r = test_support::run(
        "ffprobe", {"-v", "error", "-show_streams", "-show_packets", "-of", "json", file});
    return QJsonDocument::fromJson(r.out).object();
}

QByteArray decode_errors(const QString &file)
{
    // A loaded machine decodes a long export slowly: give it time, and tell
    // a decoder that never finished from one that found errors.
    const auto r =
        test_support::run("ffmpeg", {"-v", "error", "-i", file, "-f", "null", "-"}, 180000);
    if (!r.finished)
        return r.err + "still decoding after 180 s";
    // Empty means a full decode without errors; the exit code is added so that a silent failure is
    // not empty too.
    return r.err + (r.exit_code == 0 ? QByteArray()
                                     : QByteArray("exit code ") + QByteArray::number(r.exit_code));
}

QStringList picture_md5(const QString &file)
{
    const auto r = test_support::run(
        "ffmpeg", {"-v", "error", "-i", file, "-map", "0:v", "-f", "framemd5", "-"}, 60000);
    QStringList md5;
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // The hash is the last comma-separated field, padded with a space.
        md5 << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return md5;
}

} // namespace media_fixture
