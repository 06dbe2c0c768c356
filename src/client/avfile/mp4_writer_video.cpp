/*
 * Turns H.264 and H.265 frames with start codes into samples of the file's one video track.
 * write_video() decides whether a frame may follow the ones before; collect_frame() then splits
 * it, keeps its parameter sets in m_nalus and builds the sample in m_media_buffer.
 * update_sample_desc() has to run between that and the sample add, because it makes the track and
 * the description the sample refers to. Sample times follow the frames' 90 kHz timestamps, with a
 * fixed step where these jump.
 */
#include "mp4_writer.h"

#include "platform/isomedia/SampleEntry.h"

#include <QtGlobal>

#include <cstring>

namespace {

constexpr uint32_t kVideoTimescale = 90000;  // the frames' own clock
constexpr uint32_t kDefaultVideoStep = 3600; // 40 ms
constexpr int64_t kMaxVideoStep = 900000;    // 10 s
// Spare room, so that a slightly larger frame does not make the buffer grow again.
constexpr uint32_t kMediaBufferHeadroom = 1024;

// Widened before the multiplication, since 5000 s in microseconds already exceed 32 bits.
int64_t frame_time_us(const kuvo_frame_hdr *frame)
{
    return int64_t(frame->time_sec) * 1000000 + frame->time_usec;
}

// The view borrows the bytes: the vector must not change while it is in use.
isomedia::ByteView view(const std::vector<uint8_t> &v)
{
    return {v.data(), v.size()};
}

} // namespace

// m_video_started means that the stream can go on from the frame before. Once it is cleared,
// frames are refused until a key frame of the track's codec comes, because other frames need
// pictures that the file does not have.
bool mp4_writer::write_video(const kuvo_frame_hdr *frame)
{
    const bool key = kuvo_is_key_frame(frame->frame_type);
    if (m_video_started) {
        if (frame->codec_id != m_video_codec) {
            qCritical("Video codec changed, need switch file, old[codec_id %d], new[codec_id %d]\n",
                      int(m_video_codec), int(frame->codec_id));
            m_video_started = false;
            return false;
        }
        if (frame->width != m_width || frame->height != m_height) {
            if (!key) {
                qCritical("Resolution changed on non-I-frame, need switch file!\n");
                // The new size cannot begin in the middle of a group of pictures, so the frames up
                // to the next key frame are lost; that one restarts the same track.
                m_video_started = false;
                return false;
            }
            qCritical("Video resolution changed [%dx%d] -> [%dx%d], adding new sample desc\n",
                      int(m_width), int(m_height), int(frame->width), int(frame->height));
            m_width = frame->width;
            m_height = frame->height;
            // Samples already in the track keep their old description; update_sample_desc() adds
            // one with the new size before this frame is stored.
            m_new_desc = true;
        }
    } else {
        if (!key) {
            qCritical("Have not first i frame!!!\n");
            return false;
        }
        if (frame->codec_id != KUVO_CODEC_H264 && frame->codec_id != KUVO_CODEC_H265) {
            qCritical("Unsupported video codec_id %d\n", int(frame->codec_id));
            return false;
        }
        // One video track per file: another codec needs another file.
        if (m_video_track && frame->codec_id != m_video_codec) {
            qCritical("Video codec changed, need switch file, old[codec_id %d], new[codec_id %d]\n",
                      int(m_video_codec), int(frame->codec_id));
            return false;
        }
        // A restart continues the one video track with a description of its own.
        if (m_video_track && (frame->width != m_width || frame->height != m_height))
            m_new_desc = true;
        m_width = frame->width;
        m_height = frame->height;
        m_video_codec = frame->codec_id;
        m_hevc = frame->codec_id == KUVO_CODEC_H265;
        m_video_started = true;
    }
    // The track is made further down, so whether this is its first frame must be found out before
    // the call.
    return write_coded_frame(frame, m_video_track == 0);
}

// The first 00 00 01 in [p, end), or end. memchr finds the rare 01 bytes
// fast; frames are scanned whole, so this is the writer's hot loop.
static const uint8_t *find_start_code(const uint8_t *p, const uint8_t *end)
{
    // Starting at the third byte keeps q[-2] inside the range; with fewer than three bytes the
    // loop does not run.
    const uint8_t *q = p + 2;
    while (q < end) {
        q = static_cast<const uint8_t *>(std::memchr(q, 1, size_t(end - q)));
        if (!q)
            return end;
        if (q[-1] == 0 && q[-2] == 0)
            return q - 2;
        // This 01 ends no start code, so the search goes on behind it. In 00 00 00 01 the match is
        // at the second zero, and the first is left to the unit before.
        ++q;
    }
    return end;
}

// Moves pos to the start code after the unit, so that repeated calls walk the frame. The unit
// points into the frame and is valid only as long as that is.
bool mp4_writer::find_nalu(const uint8_t *&pos, const uint8_t *end, nalu *out) const
{
    const uint8_t *p = find_start_code(pos, end);
    // A start code with no byte behind it is no unit; this also covers a search that ended at end.
    if (end - p < 4)
        return false;
    const uint8_t *start = p + 3;
    const uint8_t *next = find_start_code(start, end);
    // In 67 AA 00 00 00 01 the next start code is found at the fourth byte, and the zero left
    // before it is cut: the unit is 67 AA.
    const uint8_t *unit_end = next;
    pos = next;
    // Zeros before the next start code belong to the byte stream, not the unit.
    while (unit_end > start && unit_end[-1] == 0)
        --unit_end;
    out->data = start;
    out->size = uint32_t(unit_end - start);
    // The type sits in different bits of the first byte: 0x67 is type 7 in H.264, 0x40 is type 32
    // in H.265. An empty unit has no byte to read and gets -1.
    out->type = out->size == 0 ? -1 : m_hevc ? (start[0] >> 1) & 0x3F : start[0] & 0x1F;
    return true;
}

// Slices go into the sample and parameter sets into m_nalus; units of other types are dropped.
// m_frame_units points into the frame's payload, so it has no meaning after the frame is written.
size_t mp4_writer::collect_frame(const kuvo_frame_hdr *frame)
{
    // Sets of one codec cannot describe a stream of the other.
    if (m_nalus_codec != frame->codec_id) {
        for (auto &set : m_nalus)
            set.clear();
        m_nalus_codec = frame->codec_id;
    }
    m_frame_units.clear();
    size_t sample_size = 0;
    const uint8_t *pos = kuvo_frame_payload(frame);
    const uint8_t *end = pos + frame->frame_len;
    nalu unit;
    while (find_nalu(pos, end, &unit)) {
        if (unit.size == 0)
            continue;
        int slot = -1;
        bool vcl;
        if (m_hevc) {
            vcl = unit.type < 32;
            slot = unit.type == 32   ? nalu_vps
                   : unit.type == 33 ? nalu_sps
                   : unit.type == 34 ? nalu_pps
                                     : -1;
        } else {
            vcl = unit.type >= 1 && unit.type <= 5;
            slot = unit.type == 7 ? nalu_sps : unit.type == 8 ? nalu_pps : -1;
        }
        if (vcl) {
            m_frame_units.push_back(unit);
            sample_size += 4 + unit.size;
        } else if (slot >= 0) {
            std::vector<uint8_t> &set = m_nalus[slot];
            // Streams commonly repeat their sets at key frames; only a real change may ask for a
            // new description. Before there is a track none is asked for, as its creation takes
            // the sets from m_nalus.
            if (set.size() != unit.size || std::memcmp(set.data(), unit.data, unit.size) != 0) {
                set.assign(unit.data, unit.data + unit.size);
                if (m_video_track)
                    m_new_desc = true;
            }
        }
    }
    if (m_media_buffer.size() < sample_size)
        m_media_buffer.resize(sample_size + kMediaBufferHeadroom);
    uint8_t *out = m_media_buffer.data();
    for (const nalu &u : m_frame_units) {
        // MP4 stores a big-endian length in place of the start code: a unit of 0x1234 bytes is led
        // by 00 00 12 34. The 4 bytes per unit are already counted in sample_size.
        out[0] = uint8_t(u.size >> 24);
        out[1] = uint8_t(u.size >> 16);
        out[2] = uint8_t(u.size >> 8);
        out[3] = uint8_t(u.size);
        std::memcpy(out + 4, u.data, u.size);
        out += 4 + u.size;
    }
    return sample_size;
}

// Makes the track as soon as all needed sets are known: SPS and PPS, for H.265 also VPS. Later it
// adds a description only when m_new_desc asks for one.
bool mp4_writer::update_sample_desc()
{
    const bool have_sets = !m_nalus[nalu_sps].empty() && !m_nalus[nalu_pps].empty() &&
                           (!m_hevc || !m_nalus[nalu_vps].empty());
    if (!have_sets)
        return true; // the sample add below reports the missing track
    if (!m_video_track)
        return m_hevc ? create_hevc_track() : create_avc_track();
    if (!m_new_desc)
        return true;
    if (!(m_hevc ? add_hevc_sample_desc() : add_avc_sample_desc()))
        return false;
    // Cleared only on success, so that after a failure the next frame tries again.
    m_new_desc = false;
    return true;
}

bool mp4_writer::write_coded_frame(const kuvo_frame_hdr *frame, bool first)
{
    const size_t size = collect_frame(frame);
    if (!update_sample_desc())
        return false;
    // A frame that held no slices, such as one with parameter sets only, counts as written without
    // a sample.
    return size == 0 || write_video_sample(frame, size, first);
}

// The entry is built first, so that unusable parameter sets leave no empty track behind and a
// later frame can try again.
bool mp4_writer::create_avc_track()
{
    const auto entry = isomedia::makeAvcSampleEntry(m_width, m_height, view(m_nalus[nalu_sps]),
                                                    view(m_nalus[nalu_pps]));
    if (entry.empty()) {
        qCritical("%s: gf_isom_avc_config_update failed!\n", "Invalid parameter set");
        return false;
    }
    m_video_track = m_file.newTrack(isomedia::MediaKind::Video, kVideoTimescale);
    if (!m_video_track) {
        qCritical("gf_isom_new_track failed!\n");
        return false;
    }
    m_video_desc = m_file.addSampleEntry(m_video_track, entry, m_width, m_height);
    // The first description already has the current size and sets, so an earlier request is
    // settled.
    m_new_desc = false;
    return true;
}

// Same order as create_avc_track(), with the VPS as a third set.
bool mp4_writer::create_hevc_track()
{
    const auto entry =
        isomedia::makeHevcSampleEntry(m_width, m_height, view(m_nalus[nalu_vps]),
                                      view(m_nalus[nalu_sps]), view(m_nalus[nalu_pps]));
    if (entry.empty()) {
        qCritical("%s: Video HEVC Config Update Failed\n", "Invalid parameter set");
        return false;
    }
    m_video_track = m_file.newTrack(isomedia::MediaKind::Video, kVideoTimescale);
    if (!m_video_track) {
        qCritical("gf_isom_new_track failed!\n");
        return false;
    }
    m_video_desc = m_file.addSampleEntry(m_video_track, entry, m_width, m_height);
    m_new_desc = false;
    return true;
}

// Adds to the existing track; samples stored from here on refer to the new m_video_desc. If the
// entry cannot be built, the old description stays current.
bool mp4_writer::add_avc_sample_desc()
{
    const auto entry = isomedia::makeAvcSampleEntry(m_width, m_height, view(m_nalus[nalu_sps]),
                                                    view(m_nalus[nalu_pps]));
    if (entry.empty()) {
        qCritical("%s: gf_isom_avc_config_update failed for new sample desc!\n",
                  "Invalid parameter set");
        return false;
    }
    m_video_desc = m_file.addSampleEntry(m_video_track, entry, m_width, m_height);
    return true;
}

bool mp4_writer::add_hevc_sample_desc()
{
    const auto entry =
        isomedia::makeHevcSampleEntry(m_width, m_height, view(m_nalus[nalu_vps]),
                                      view(m_nalus[nalu_sps]), view(m_nalus[nalu_pps]));
    if (entry.empty()) {
        qCritical("%s: Video HEVC Config Update Failed for new sample desc\n",
                  "Invalid parameter set");
        return false;
    }
    m_video_desc = m_file.addSampleEntry(m_video_track, entry, m_width, m_height);
    return true;
}

bool mp4_writer::write_video_sample(const kuvo_frame_hdr *frame, size_t size, bool first)
{
    // The first stored sample starts the track at 0, whatever its timestamp.
    const uint64_t dts = first || m_video_samples == 0 ? 0 : next_video_dts(frame->timestamp);
    // The track is still 0 while parameter sets are missing, and the frame is then refused.
    const bool ok =
        m_video_track && m_file.addSample(m_video_track, m_video_desc, m_media_buffer.data(), size,
                                          dts, kuvo_is_key_frame(frame->frame_type));
    if (!ok)
        qCritical("%s: Add Video Sample Failed, iso_sample->DTS = %llu, frame_type = %d\n",
                  "write_video_sample", static_cast<unsigned long long>(dts),
                  int(frame->frame_type));
    if (!ok)
        return false;
    // Only a sample the file took moves the time line on.
    if (m_video_samples == 0)
        m_first_video_us = frame_time_us(frame);
    ++m_video_samples;
    m_last_video_dts = dts;
    m_last_video_ts = frame->timestamp;
    return true;
}

// The 90 kHz clock wraps after about 13 hours, which the signed difference survives: 2304 after
// 4294966000 is a step of 3600. A timestamp that repeats, goes back or jumps by more than 10 s
// moves on by 40 ms instead, so decode times keep rising.
uint64_t mp4_writer::next_video_dts(uint32_t timestamp) const
{
    const int64_t step = int32_t(timestamp - m_last_video_ts);
    if (step <= 0 || step > kMaxVideoStep)
        return m_last_video_dts + kDefaultVideoStep;
    return m_last_video_dts + uint64_t(step);
}
