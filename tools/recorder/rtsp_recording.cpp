/*
 * Generates the frames of a recording by looping over clips and sound from recorder_media. Two
 * cursors hold the times of the next picture and the next sound block: seek() sets them, peek()
 * looks at them, and take() builds one frame and moves one cursor on. Picture content follows from
 * the offset into the range, so seeking back repeats the same pictures, while frame numbers keep
 * counting. Call peek() before take() with the same mode, since take() does not report the end of
 * the range.
 */
#include "rtsp_recording.h"

#include "recorder_media.h"

namespace {

constexpr qint64 kPeriod = 40; // 25 pictures/s, 320 samples at 8 kHz
constexpr qint64 kKeyPeriod = 1000;

void put_le32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

} // namespace

QByteArray rtsp_make_frame(uint32_t frame_type, uint32_t frame_no, qint64 time_ms,
                           const QByteArray &payload, const uint8_t kind_bytes[4], uint8_t codec_id,
                           bool logo, uint32_t timestamp)
{
    char p[36] = {};
    put_le32(p, 0xAB010000u);
    put_le32(p + 4, frame_type);
    put_le32(p + 8, frame_no);
    put_le32(p + 12, uint32_t(time_ms / 1000));
    // The remainder is stored in microseconds: 5042 ms becomes 5 and 42000.
    put_le32(p + 16, uint32_t((time_ms % 1000) * 1000));
    put_le32(p + 20, uint32_t(payload.size()));
    for (int i = 0; i < 4; ++i)
        p[24 + i] = char(kind_bytes[i]);
    p[28] = char(codec_id);
    if (logo) {
        p[29] = 24;
        p[30] = 71;
        p[31] = 57;
    }
    put_le32(p + 32, timestamp);
    QByteArray f(p, 36);
    f.append(payload);
    return f;
}

// The media is kept by reference and has to outlive this object.
rtsp_recording::rtsp_recording(const recorder_media &media, int channel, const settings &s,
                               qint64 start_ms, qint64 stop_ms)
    : m_media(media), m_channel(channel), m_settings(s), m_start(start_ms), m_stop(stop_ms)
{
    seek(start_ms);
}

void rtsp_recording::seek(qint64 ms)
{
    ms = qBound(m_start, ms, m_stop);
    const qint64 offset = ms - m_start;
    // Pictures round down to a key frame and sound rounds up to a block: offset 1510 gives 1000
    // for pictures and 1520 for sound.
    m_next_video = m_start + (offset / kKeyPeriod) * kKeyPeriod;
    m_next_audio = m_start + ((offset + kPeriod - 1) / kPeriod) * kPeriod;
    // A waiting logo belongs to the picture taken before the seek.
    m_logo_pending = false;
}

bool rtsp_recording::video_first(const mode &m) const
{
    if (m_logo_pending || !m.audio || m.intra || m.backward)
        return true;
    // On equal times the picture goes first.
    return m_next_video <= m_next_audio;
}

qint64 rtsp_recording::peek(const mode &m) const
{
    // A logo shares the time of the picture just taken, and the cursor already stands one period
    // past it.
    if (m_logo_pending)
        return m_next_video - kPeriod;
    if (m.backward)
        return m_next_video >= m_start && m_next_video < m_stop ? m_next_video : -1;
    const bool video_left = m_next_video < m_stop;
    const bool audio_left = m.audio && !m.intra && m_next_audio < m_stop;
    if (!video_left && !audio_left)
        return -1;
    if (!audio_left)
        return m_next_video;
    if (!video_left)
        return m_next_audio;
    return qMin(m_next_video, m_next_audio);
}

rtsp_recorded_frame rtsp_recording::take(const mode &m)
{
    if (m_logo_pending) {
        m_logo_pending = false;
        return make_video(m_next_video - kPeriod, true);
    }
    const bool video_left = m.backward ? m_next_video >= m_start : m_next_video < m_stop;
    const bool audio_left = m.audio && !m.intra && !m.backward && m_next_audio < m_stop;
    if (!video_left || (audio_left && !video_first(m))) {
        const qint64 t = m_next_audio;
        m_next_audio += kPeriod;
        return make_audio(t);
    }
    const qint64 t = m_next_video;
    // Backward, offset 3000 is followed by 2000, and offset 0 by -1000, which peek() reports as
    // the end. With key frames only, offset 1040 moves on to 1040 + 1000 - 40 = 2000.
    if (m.backward)
        m_next_video = t - (t - m_start) % kKeyPeriod - kKeyPeriod;
    else
        m_next_video = t + (m.intra ? kKeyPeriod - (t - m_start) % kKeyPeriod : kPeriod);
    rtsp_recorded_frame f = make_video(t, false);
    ++m_pictures;
    // With logo_every 3 a logo follows the 3rd and the 6th picture. The count includes pictures
    // taken in the other modes and is not reset by seek().
    if (m_settings.logo_every > 0 && m_pictures % uint32_t(m_settings.logo_every) == 0 &&
        !m.backward && !m.intra)
        m_logo_pending = true;
    return f;
}

rtsp_recorded_frame rtsp_recording::make_video(qint64 t, bool logo)
{
    const qint64 offset = t - m_start;
    // The limit is a whole number of seconds, so the first changed picture is always a key frame.
    const bool sized = m_settings.size_change_s >= 0 && offset >= m_settings.size_change_s * 1000;
    const bool changed =
        m_settings.codec_change_s >= 0 && offset >= m_settings.codec_change_s * 1000;
    const auto kind = recorder_media::stream_kind(sized ? recorder_media::SUB : m_settings.stream);
    const auto codec = m_settings.hevc || changed ? recorder_media::H265 : recorder_media::H264;
    const recorder_clip &clip = m_media.clip(m_channel, kind, codec);
    const int n = clip.frames.size();
    const qint64 index = offset / kPeriod;
    // The clip repeats when the range is longer; it must hold at least one frame.
    const recorder_video_frame &vf = clip.frames[int(index % n)];
    // Pictures count from the range's start: a key frame every 25, as the clips have them.
    const bool key = index % 25 == 0;
    // Width and height go low byte first: 640 by 360 gives 80 02 68 01 in hex.
    const uint8_t kind_bytes[4] = {uint8_t(clip.width & 0xFF), uint8_t(clip.width >> 8),
                                   uint8_t(clip.height & 0xFF), uint8_t(clip.height >> 8)};
    rtsp_recorded_frame f;
    f.time_ms = t;
    f.stream = m_settings.stream;
    f.logo = logo;
    // A logo frame has the key frame's type because its payload is the clip's first frame.
    f.frame_type = key || logo ? 1 : 9;
    const QByteArray &payload = logo ? clip.frames[0].data : vf.data;
    // A logo does not use up a number: after picture 7 it carries 8, and so does the next picture.
    f.frame_no = logo ? m_video_no : m_video_no++;
    // The timestamp runs at 90 kHz, so one 40 ms step adds 3600.
    f.data = rtsp_make_frame(f.frame_type, f.frame_no, t, payload, kind_bytes, clip.codec_id, logo,
                             uint32_t(offset * 90));
    return f;
}

rtsp_recorded_frame rtsp_recording::make_audio(qint64 t)
{
    const QByteArray &pcm = m_media.audio(m_channel, m_settings.ulaw);
    // A G.711 sample is one byte, so 320 bytes last 40 ms. Whole blocks are looped and a shorter
    // rest is left out; at least one block is needed.
    const qint64 blocks = pcm.size() / 320;
    const qint64 offset = t - m_start;
    const QByteArray block = pcm.mid(int(((offset / kPeriod) % blocks) * 320), 320);
    const uint8_t kind_bytes[4] = {uint8_t(m_settings.ulaw ? 2 : 1), 8, 16, 1};
    rtsp_recorded_frame f;
    f.time_ms = t;
    f.stream = 2;
    f.frame_type = 8;
    f.frame_no = m_audio_no++;
    // Sound timestamps run at 8 kHz, 320 per block.
    f.data = rtsp_make_frame(8, f.frame_no, t, block, kind_bytes, 0, false, uint32_t(offset * 8));
    return f;
}
