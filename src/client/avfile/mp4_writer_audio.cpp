/*
 * Puts G.711 frames into audio tracks of the open MP4 file. The first frame makes a track, and
 * later ones add samples whose times come from frame numbers, not from the clock. The clock time
 * of a track's first frame is kept so that close() can place the track against the video.
 */
#include "mp4_writer.h"

#include "platform/isomedia/SampleEntry.h"

#include <QtGlobal>

#include <cstring>

namespace {

constexpr uint32_t kAudioStepMs = 40;
constexpr uint32_t kMaxAudioStep = 250;

int64_t frame_time_us(const kuvo_frame_hdr *frame)
{
    return int64_t(frame->time_sec) * 1000000 + frame->time_usec;
}

} // namespace

bool mp4_writer::write_audio(const kuvo_frame_hdr *frame)
{
    const uint8_t *codec = reinterpret_cast<const uint8_t *>(frame) + 24;
    if (m_audio_started && std::memcmp(codec, m_audio_codec, sizeof(m_audio_codec)) != 0) {
        qCritical("Audio codec param changed, need switch file!!!\n");
        // This frame is lost; the next audio frame makes a new track in the same file.
        m_audio_started = false;
        return false;
    }
    if (!m_audio_started) {
        if (!create_audio_track(frame))
            return false;
        std::memcpy(m_audio_codec, codec, sizeof(m_audio_codec));
        m_audio_started = true;
    }
    return write_audio_sample(frame);
}

bool mp4_writer::create_audio_track(const kuvo_frame_hdr *frame)
{
    const audio_header &a = frame->audio;
    isomedia::G711Law law;
    if (a.audio_format == KUVO_AUDIO_G711A) {
        law = isomedia::G711Law::ALaw;
    } else if (a.audio_format == KUVO_AUDIO_G711U) {
        law = isomedia::G711Law::MuLaw;
    } else {
        qCritical("Unsupport Audio Format!\n");
        return false;
    }
    // The entry holds the rate as 16.16 fixed point.
    if (a.sample_rate == 0 || a.sample_rate > 65 || a.channels == 0) {
        qCritical("%s:set audio info failed\n", "create_audio_track");
        return false;
    }
    // The header counts in kHz, so 8 gives 8000. The limit of 65 gives 65000, which still fits 16
    // integer bits; 66000 would not.
    const uint32_t rate = uint32_t(a.sample_rate) * 1000;
    const uint32_t track = m_file.newTrack(isomedia::MediaKind::Audio, rate);
    if (!track) {
        qCritical("New Audio Track Failed\n");
        return false;
    }
    m_audio_desc =
        m_file.addSampleEntry(track, isomedia::makeG711SampleEntry(law, rate, a.channels));
    qWarning("Set Audio Info : SampleRate: %d, audio_header->channels = %d, bitwidth = %d\n",
             int(rate), int(a.channels), 8);
    m_audio_track = track;
    m_audio_timescale = rate;
    // Makes the next sample start the new track at time 0.
    m_audio_samples = 0;
    m_audio_tracks.push_back({track, frame_time_us(frame)});
    return true;
}

// At 8 kHz mono a frame of 320 bytes lasts 320 ticks, or 40 ms. An empty frame is refused, as it
// would have no duration. The last time and number move on only once a sample was added.
bool mp4_writer::write_audio_sample(const kuvo_frame_hdr *frame)
{
    // G.711 has one byte per sample and channel.
    const uint32_t own_duration = frame->frame_len / frame->audio.channels;
    const uint64_t dts = m_audio_samples == 0 ? 0 : next_audio_dts(frame->frame_no, own_duration);
    if (own_duration == 0 ||
        !m_file.addSample(m_audio_track, m_audio_desc, kuvo_frame_payload(frame), frame->frame_len,
                          dts, true, own_duration)) {
        qCritical("%s: Add Audio Sample Failed!, pts = %llu\n", "write_audio_sample",
                  static_cast<unsigned long long>(dts));
        return false;
    }
    m_last_audio_dts = dts;
    m_last_audio_no = frame->frame_no;
    ++m_audio_samples;
    return true;
}

uint64_t mp4_writer::next_audio_dts(uint32_t frame_no, uint32_t own_duration) const
{
    // The signed difference survives the wrap of the number: 0 after 0xFFFFFFFF is a step of 1.
    const int64_t step = int32_t(frame_no - m_last_audio_no);
    // A repeated or older number still needs time of its own.
    if (step <= 0)
        return m_last_audio_dts + own_duration;
    // At 8000 Hz a step of 3 moves on by 3 * 320 = 960 ticks, which keeps the gap of lost frames;
    // a step of 251 counts as 1.
    const uint64_t count = step > kMaxAudioStep ? 1 : uint64_t(step);
    return m_last_audio_dts + count * (uint64_t(m_audio_timescale) * kAudioStepMs / 1000);
}
