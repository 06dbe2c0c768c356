/*
 * Turns a folder of raw video and audio files into per-channel clips held in memory. Loading walks
 * ch0, ch1 and so on, reads two picture sizes in two codecs plus two audio files for each, and
 * cuts the video into access units that carry a key flag. The lookups then wrap the channel number
 * over what was loaded, so they need a load that found at least one channel.
 */
#include "recorder_media.h"

#include <QCoreApplication>
#include <QFile>

namespace {

// H.265 keeps the type in bits 1 to 6 of the first header byte, H.264 in the low five: 0x46 gives
// 35, 0x65 gives 5.
int nal_type(const char *nal, bool hevc)
{
    const uint8_t b = uint8_t(nal[0]);
    return hevc ? (b >> 1) & 0x3F : b & 0x1F;
}

bool is_key_nal(int type, bool hevc)
{
    return hevc ? (type >= 16 && type <= 21) : type == 5;
}

bool read_all(const QString &path, QByteArray &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // An empty file counts as unreadable, so load() rejects it by path.
    out = f.readAll();
    return !out.isEmpty();
}

} // namespace

QVector<recorder_video_frame> split_access_units(const QByteArray &stream, bool hevc)
{
    QVector<recorder_video_frame> frames;
    const int aud = hevc ? 35 : 9;
    const char *p = stream.constData();
    const int n = stream.size();
    // Stays -1 until the first delimiter; bytes before it belong to no unit and are dropped.
    int unit_start = -1;
    bool unit_key = false;
    // Walk the start codes (00 00 01, possibly after a further 00).
    for (int i = 0; i + 3 < n; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1)
            continue;
        // A fourth start-code byte goes with the unit it opens: for 00 00 00 01 at offset 20, i is
        // 21 and the cut falls at 20.
        const int code_start = (i > 0 && p[i - 1] == 0) ? i - 1 : i;
        const int type = nal_type(p + i + 3, hevc);
        if (type == aud) {
            if (unit_start >= 0)
                frames.append({stream.mid(unit_start, code_start - unit_start), unit_key});
            unit_start = code_start;
            unit_key = false;
        } else if (is_key_nal(type, hevc)) {
            unit_key = true;
        }
        i += 2;
    }
    if (unit_start >= 0 && unit_start < n)
        frames.append({stream.mid(unit_start), unit_key});
    return frames;
}

QString recorder_media::default_dir()
{
    return QCoreApplication::applicationDirPath() + "/media";
}

bool recorder_media::load(const QString &dir, QString *error)
{
    m_channels.clear();
    for (int c = 0;; ++c) {
        const QString base = QString("%1/ch%2").arg(dir).arg(c);
        // The first gap ends the scan: with ch0, ch1 and ch3 present, two channels load.
        if (!QFile::exists(base + "_main.h264"))
            break;
        channel_media media;
        const char *kinds[2] = {"main", "sub"};
        const char *exts[2] = {"h264", "h265"};
        for (int k = 0; k < 2; ++k) {
            for (int v = 0; v < 2; ++v) {
                QByteArray es;
                const QString path = QString("%1_%2.%3").arg(base, kinds[k], exts[v]);
                if (!read_all(path, es)) {
                    if (error)
                        *error = "Cannot read " + path;
                    return false;
                }
                recorder_clip &clip = media.clips[k][v];
                clip.frames = split_access_units(es, v == H265);
                clip.width = k == MAIN ? 640 : 320;
                clip.height = k == MAIN ? 360 : 180;
                clip.codec_id = v == H265 ? 16 : 8;
                if (clip.frames.isEmpty() || !clip.frames.first().key) {
                    if (error)
                        *error = "No key frame at the start of " + path;
                    return false;
                }
            }
        }
        if (!read_all(base + ".alaw", media.alaw) || !read_all(base + ".ulaw", media.ulaw)) {
            if (error)
                *error = "Cannot read the audio of " + base;
            return false;
        }
        m_channels.append(media);
    }
    if (m_channels.isEmpty()) {
        if (error)
            *error = "No clips in " + dir;
        return false;
    }
    return true;
}

void recorder_media::use_main_for_sub()
{
    for (channel_media &media : m_channels) {
        for (int v = 0; v < 2; ++v)
            media.clips[SUB][v] = media.clips[MAIN][v];
    }
}

const recorder_clip &recorder_media::clip(int channel, stream_kind kind, video_codec codec) const
{
    // With 4 channels loaded, channel 5 gets the clips of channel 1; an empty list would divide by
    // zero.
    return m_channels[channel % m_channels.size()].clips[kind][codec];
}

const QByteArray &recorder_media::audio(int channel, bool ulaw) const
{
    const channel_media &m = m_channels[channel % m_channels.size()];
    return ulaw ? m.ulaw : m.alaw;
}
