#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

// One access unit of a clip, as the recorder sends it as a frame payload.
struct recorder_video_frame
{
    QByteArray data; // Annex-B NAL units of one picture
    bool key = false;
};

struct recorder_clip
{
    QVector<recorder_video_frame> frames;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t codec_id = 0; // 8 H.264, 16 H.265
};

// Splits an Annex-B elementary stream into access units at its access unit
// delimiters (type 9 for H.264, 35 for H.265); a unit is a key frame when it
// holds an IDR (H.264 type 5) or IRAP (H.265 types 16 to 21) slice.
QVector<recorder_video_frame> split_access_units(const QByteArray &stream, bool hevc);

// The clips of every channel the media folder holds.
class recorder_media
{
public:
    enum stream_kind { MAIN = 0, SUB = 1 };
    enum video_codec { H264 = 0, H265 = 1 };

    bool load(const QString &dir, QString *error);
    // The sub stream of every channel sends the main stream's clips: a live
    // view of many small cells then gets main-stream pictures.
    void use_main_for_sub();

    int channel_count() const { return m_channels.size(); }
    // Channels beyond the folder's reuse its clips in turn.
    const recorder_clip &clip(int channel, stream_kind kind, video_codec codec) const;
    // 2 s of G.711 samples at 8 kHz; ulaw picks u-law over A-law.
    const QByteArray &audio(int channel, bool ulaw) const;

    // The folder the program looks in by default: "media" beside it.
    static QString default_dir();

private:
    struct channel_media
    {
        recorder_clip clips[2][2]; // [kind][codec]
        QByteArray alaw;
        QByteArray ulaw;
    };
    QVector<channel_media> m_channels;
};
