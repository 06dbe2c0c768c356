#pragma once

// Streams made with the system's ffmpeg, cut into the frames a recorder
// sends, and the checks every written file must pass.

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace media_fixture {

struct video_frame
{
    QByteArray annexb;
    bool key;
};

// Encodes `frames` pictures of testsrc at 30 fps into an Annex B stream and
// cuts it into access units. `codec` is "libx264" or "libx265".
std::vector<video_frame> encode_video(const QString &dir, const QString &name, const QString &codec,
                                      int width, int height, int frames,
                                      const QStringList &options);

// `format` is "alaw" or "mulaw"; 8000 Hz mono.
QByteArray encode_audio(const QString &dir, const QString &format, double seconds);

// Sample size in a length-prefixed file: slices only, each with a 4-byte length.
uint32_t sample_size(const QByteArray &annexb, bool hevc);
// NAL unit types of an access unit in order.
std::vector<int> nal_types(const QByteArray &annexb, bool hevc);

QJsonObject probe(const QString &file);
// ffmpeg's error output when decoding the whole file.
QByteArray decode_errors(const QString &file);
// Picture hashes of the video stream, in decoding order.
QStringList picture_md5(const QString &file);

} // namespace media_fixture
