#pragma once

#include <QByteArray>

#include <cstdint>

class recorder_media;

// One recorder frame of a recording, with its 36-byte header.
struct rtsp_recorded_frame
{
    QByteArray data;
    qint64 time_ms = 0; // since the epoch
    int stream = 0;     // 0 main, 1 sub, 2 audio
    uint32_t frame_type = 0;
    uint32_t frame_no = 0;
    bool logo = false;
};

// What the recorder holds for one channel over a range: a picture every
// 40 ms with a key frame every second counted from the range's start, and a
// 320-sample G.711 block every 40 ms; played forward (pictures and sound, or
// key frames only) or backward through key frames.
class rtsp_recording
{
public:
    struct settings
    {
        bool hevc = false;
        bool ulaw = false;
        int stream = 0;          // 0 main, 1 sub
        int size_change_s = -1;  // main pictures sub-sized from this offset on
        int codec_change_s = -1; // H.264 turns H.265 from this offset on
        int logo_every = 0;      // a logo frame after every Nth picture
    };
    struct mode
    {
        bool backward = false;
        bool intra = false;
        bool audio = true;
    };

    rtsp_recording(const recorder_media &media, int channel, const settings &s, qint64 start_ms,
                   qint64 stop_ms);

    // The next frames start at the key frame at or before ms (pictures) and
    // at the block at or after it (sound).
    void seek(qint64 ms);
    // Time of the next frame in that mode, -1 when the range is played out.
    qint64 peek(const mode &m) const;
    // Takes the next frame (peek must have given one).
    rtsp_recorded_frame take(const mode &m);

    int channel() const { return m_channel; }

private:
    bool video_first(const mode &m) const;
    rtsp_recorded_frame make_video(qint64 t, bool logo);
    rtsp_recorded_frame make_audio(qint64 t);

    const recorder_media &m_media;
    const int m_channel; // 0-based
    const settings m_settings;
    const qint64 m_start;
    const qint64 m_stop;
    qint64 m_next_video = 0;
    qint64 m_next_audio = 0;
    bool m_logo_pending = false;
    uint32_t m_video_no = 0;
    uint32_t m_audio_no = 0;
    uint32_t m_pictures = 0;
};

// The 36-byte frame header in front of payload.
QByteArray rtsp_make_frame(uint32_t frame_type, uint32_t frame_no, qint64 time_ms,
                           const QByteArray &payload, const uint8_t kind_bytes[4], uint8_t codec_id,
                           bool logo, uint32_t timestamp);
