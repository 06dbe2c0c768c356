#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace playsdk_test {

enum class codec { h264, h265, mjpeg };

struct access_unit
{
    QByteArray data;
    bool key = false;
};

// Pure splitters of an encoder's raw output into one entry per picture.
std::vector<access_unit> split_annexb(codec c, const QByteArray &stream);
std::vector<access_unit> split_jpegs(const QByteArray &stream);

uint8_t codec_id_of(codec c);

// A 36-byte frame header and the payload, as a device sends them.
QByteArray make_frame(const QByteArray &payload, uint32_t frame_type, uint8_t codec_id,
                      uint32_t frame_no, int width, int height, uint32_t timestamp_90k);
QByteArray make_audio_frame(const QByteArray &payload, uint8_t audio_format, uint32_t frame_no);

struct clip
{
    codec kind = codec::h264;
    int width = 0;
    int height = 0;
    QString file;                   // the encoder's raw output
    std::vector<access_unit> units; // one per picture, in decoding order
    std::vector<QByteArray> frames; // the same with frame headers, 25 pictures a second
};

// Encodes `count` pictures of an ffmpeg lavfi source (e.g. "color=c=red", or a
// whole graph ending in [out0]) at the size with Debian's ffmpeg, key frame every 10 pictures;
// empty on failure.
clip make_clip(codec c, const QString &source, int width, int height, int count);

// Wraps access units in frame headers, numbering from first_no.
std::vector<QByteArray> wrap_units(const clip &c, uint32_t first_no = 0);

// The access unit with every sequence parameter set (H.264, H.265) or JPEG
// frame header rewritten to announce width x height; the picture data stays
// as encoded. Empty when the unit's parameters are of a form this does not
// rewrite.
QByteArray with_announced_size(codec c, const QByteArray &unit, int width, int height);

// The clip's last picture decoded by ffmpeg, as 32-bit BGRX rows.
QByteArray reference_last_picture(const clip &c);

} // namespace playsdk_test
