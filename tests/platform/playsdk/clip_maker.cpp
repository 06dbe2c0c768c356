/*
 * Makes test streams by having ffmpeg encode a synthetic source, cutting the raw output into one
 * unit per picture and putting a 36-byte header before each. make_clip runs that whole path:
 * encode to a file, read it back, split, then wrap_units. For H.264 and H.265 the splitter first
 * finds the NAL units and then groups them by what each says about picture boundaries. The clip
 * keeps its file's path, so that reference_last_picture can have ffmpeg decode the same bytes.
 * Failures come back as empty results, which the caller has to check.
 */
#include "clip_maker.h"

#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>

namespace playsdk_test {

namespace {

struct nal
{
    int start;   // of the start code
    int payload; // first byte after the start code
};

std::vector<nal> find_nals(const QByteArray &s)
{
    std::vector<nal> out;
    const int n = s.size();
    for (int i = 0; i + 3 <= n;) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            // A zero before the three-byte code belongs to it, so the unit that follows keeps its
            // four-byte start code and the one before does not end in a stray zero.
            const int start = (i > 0 && s[i - 1] == 0) ? i - 1 : i;
            out.push_back({start, i + 3});
            i += 3;
        } else {
            ++i;
        }
    }
    return out;
}

struct nal_kind
{
    bool vcl = false;
    bool first_slice = false;
    bool key = false;
    bool starts_unit = false; // parameter sets, SEI, delimiters
};

nal_kind kind_of(codec c, const QByteArray &s, int p)
{
    nal_kind k;
    // A start code at the very end has no header byte; such a unit counts as none of the kinds.
    if (p >= s.size())
        return k;
    const uint8_t b0 = uint8_t(s[p]);
    if (c == codec::h264) {
        const int t = b0 & 0x1f;
        k.vcl = t >= 1 && t <= 5;
        k.key = t == 5;
        // The slice header opens with the number of its first macroblock. Number 0 is coded as a
        // single 1 bit, so a set top bit means the slice begins a picture.
        k.first_slice = k.vcl && p + 1 < s.size() && (uint8_t(s[p + 1]) & 0x80);
        k.starts_unit = t == 6 || t == 7 || t == 8 || t == 9 || (t >= 14 && t <= 18);
    } else {
        const int t = (b0 >> 1) & 0x3f;
        k.vcl = t <= 31;
        k.key = t >= 16 && t <= 23;
        // The H.265 header is two bytes long, and the first bit after it is the flag for a
        // picture's first slice segment.
        k.first_slice = k.vcl && p + 2 < s.size() && (uint8_t(s[p + 2]) & 0x80);
        // Type 40, the SEI that follows its picture, is left out on purpose of this set: it must
        // stay with the unit before it.
        k.starts_unit =
            (t >= 32 && t <= 35) || t == 39 || (t >= 41 && t <= 44) || (t >= 48 && t <= 55);
    }
    return k;
}

QTemporaryDir &work_dir()
{
    // One directory serves the whole run and is removed with its files at exit, so a clip's file
    // can be read until then.
    static QTemporaryDir dir;
    return dir;
}

void put32(QByteArray &b, int at, uint32_t v)
{
    // Low byte first: 0xAB010000 is stored as 00 00 01 AB. The array must already reach at + 4
    // bytes.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xff);
}

} // namespace

std::vector<access_unit> split_annexb(codec c, const QByteArray &stream)
{
    std::vector<access_unit> units;
    const std::vector<nal> nals = find_nals(stream);
    int unit_start = -1;
    bool has_vcl = false;
    bool key = false;
    // Closes the open unit at end and starts the next one there. A unit without a picture, such as
    // parameter sets at the end of the stream, is not kept.
    auto flush = [&](int end) {
        if (unit_start >= 0 && has_vcl)
            units.push_back({stream.mid(unit_start, end - unit_start), key});
        unit_start = end;
        has_vcl = false;
        key = false;
    };
    for (size_t i = 0; i < nals.size(); ++i) {
        const nal_kind k = kind_of(c, stream, nals[i].payload);
        if (unit_start < 0)
            unit_start = nals[i].start;
        // A boundary needs a picture already in the unit. Parameter sets, SEI and the first slice
        // thus stay together, and further slices of the same picture join them.
        if (has_vcl && (k.starts_unit || k.first_slice))
            flush(nals[i].start);
        // Must come after the flush, which clears both flags, so that they describe the unit this
        // NAL belongs to.
        has_vcl = has_vcl || k.vcl;
        key = key || k.key;
    }
    flush(stream.size());
    return units;
}

std::vector<access_unit> split_jpegs(const QByteArray &s)
{
    std::vector<access_unit> units;
    const int n = s.size();
    int i = 0;
    while (i + 4 <= n) {
        if (uint8_t(s[i]) != 0xff || uint8_t(s[i + 1]) != 0xd8) {
            ++i;
            continue;
        }
        const int start = i;
        int p = i + 2;
        bool done = false;
        // Segments with lengths up to the scan, then entropy data up to EOI.
        while (p + 4 <= n && !done) {
            // Where a marker should stand but does not, splitting ends with the pictures found so
            // far.
            if (uint8_t(s[p]) != 0xff)
                return units;
            const uint8_t m = uint8_t(s[p + 1]);
            const int len = (uint8_t(s[p + 2]) << 8) | uint8_t(s[p + 3]);
            p += 2 + len;
            // Until the start of scan, each segment is skipped by its length.
            if (m != 0xda)
                continue;
            while (p + 1 < n) {
                if (uint8_t(s[p]) == 0xff) {
                    const uint8_t x = uint8_t(s[p + 1]);
                    if (x == 0xd9) {
                        units.push_back({s.mid(start, p + 2 - start), true});
                        p += 2;
                        done = true;
                        break;
                    }
                    // FF 00 is a data byte, D0 to D7 are restart markers and FF FF is fill; all of
                    // them belong to the scan. Another marker, as between the scans of a
                    // progressive picture, goes back to the segment loop.
                    if (x != 0 && !(x >= 0xd0 && x <= 0xd7) && x != 0xff) {
                        break; // another marker: next segment
                    }
                }
                ++p;
            }
            // The data ended inside a scan, so the unfinished picture is not returned.
            if (!done && p + 1 >= n)
                return units;
        }
        i = p;
    }
    return units;
}

uint8_t codec_id_of(codec c)
{
    switch (c) {
    case codec::h264:
        return 8;
    case codec::h265:
        return 16;
    case codec::mjpeg:
        return 2;
    }
    return 0;
}

QByteArray make_frame(const QByteArray &payload, uint32_t frame_type, uint8_t codec_id,
                      uint32_t frame_no, int width, int height, uint32_t timestamp_90k)
{
    QByteArray b(36, '\0');
    put32(b, 0, 0xAB010000u);
    put32(b, 4, frame_type);
    put32(b, 8, frame_no);
    // Seconds and microseconds at 25 pictures a second: frame 30 gets one second past the base and
    // 5 * 40000 = 200000.
    put32(b, 12, 1700000000u + frame_no / 25);
    put32(b, 16, (frame_no % 25) * 40000u);
    put32(b, 20, uint32_t(payload.size()));
    b[24] = char(width & 0xff);
    b[25] = char((width >> 8) & 0xff);
    b[26] = char(height & 0xff);
    b[27] = char((height >> 8) & 0xff);
    b[28] = char(codec_id);
    put32(b, 32, timestamp_90k);
    return b + payload;
}

QByteArray make_audio_frame(const QByteArray &payload, uint8_t audio_format, uint32_t frame_no)
{
    // Built as a video frame of size 0x0 first; the four bytes that would hold the size are then
    // overwritten with the audio fields.
    QByteArray b = make_frame(payload, 8, 0, frame_no, 0, 0, frame_no * 320);
    b[24] = char(audio_format);
    b[25] = 8;
    b[26] = 16;
    b[27] = 1;
    return b;
}

std::vector<QByteArray> wrap_units(const clip &c, uint32_t first_no)
{
    std::vector<QByteArray> frames;
    uint32_t no = first_no;
    for (const access_unit &u : c.units) {
        // Key pictures go out as type 1 and others as type 9. The clock runs at 90000 / 25 = 3600
        // ticks a picture, so first_no = 10 starts at 36000 and a second clip can follow a first
        // of ten pictures.
        frames.push_back(make_frame(u.data, u.key ? 1 : 9, codec_id_of(c.kind), no, c.width,
                                    c.height, no * 3600));
        ++no;
    }
    return frames;
}

// The source's own options decide how size and rate are attached: "testsrc" becomes
// "testsrc=size=320x240:rate=25", while "color=c=red" becomes "color=c=red:size=320x240:rate=25".
// A graph with ';' must set its size itself, and width and height must then match it, since they
// go into the headers.
clip make_clip(codec c, const QString &source, int width, int height, int count)
{
    clip out;
    if (!work_dir().isValid())
        return out;
    // Gives each clip a file of its own; an earlier clip's file may still be needed for its
    // reference picture.
    static int serial = 0;
    const QString file = QDir(work_dir().path()).filePath(QString("clip%1").arg(++serial));
    // A whole filter graph (with ';') is taken as it is; a single source gets
    // the size and rate.
    const QString input = source.contains(';') ? source
                                               : QString("%1%2size=%3x%4:rate=25")
                                                     .arg(source, source.contains('=') ? ":" : "=")
                                                     .arg(width)
                                                     .arg(height);
    QStringList args = {"-hide_banner", "-loglevel", "error", "-y",        "-f",
                        "lavfi",        "-i",        input,   "-frames:v", QString::number(count)};
    switch (c) {
    case codec::h264:
        // Without B-frames the decoding order is also the display order, so frame numbers and
        // timestamps rise together.
        args << "-c:v"
             << "libx264"
             << "-g"
             << "10"
             << "-bf"
             << "0"
             << "-pix_fmt"
             << "yuv420p"
             << "-bsf:v"
             << "h264_mp4toannexb"
             << "-f"
             << "h264";
        break;
    case codec::h265:
        args << "-c:v"
             << "libx265"
             << "-x265-params"
             << "keyint=10:min-keyint=10:bframes=0:log-level=error"
             << "-pix_fmt"
             << "yuv420p"
             << "-f"
             << "hevc";
        break;
    case codec::mjpeg:
        args << "-c:v"
             << "mjpeg"
             << "-pix_fmt"
             << "yuvj420p"
             << "-q:v"
             << "3"
             << "-f"
             << "mjpeg";
        break;
    }
    args << file;
    const test_support::run_result r = test_support::run("ffmpeg", args, 60000);
    if (!r.finished || r.exit_code != 0)
        return out;
    const QByteArray data = test_support::read_file(file);
    out.kind = c;
    out.width = width;
    out.height = height;
    out.file = file;
    out.units = c == codec::mjpeg ? split_jpegs(data) : split_annexb(c, data);
    // Needs kind, size and units to be set, as wrap_units reads them from the clip.
    out.frames = wrap_units(out);
    return out;
}

QByteArray reference_last_picture(const clip &c)
{
    const test_support::run_result r =
        test_support::run("ffmpeg",
                          {"-hide_banner", "-loglevel", "error", "-i", c.file, "-f", "rawvideo",
                           "-pix_fmt", "bgr0", "-"},
                          60000);
    // The raw output is all pictures one after another, four bytes a pixel, so the last 320 * 240
    // * 4 = 307200 bytes are the last picture of a 320x240 clip.
    const int bytes = c.width * c.height * 4;
    if (!r.finished || r.exit_code != 0 || r.out.size() < bytes)
        return {};
    return r.out.right(bytes);
}

} // namespace playsdk_test
