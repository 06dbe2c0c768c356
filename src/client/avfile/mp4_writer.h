#pragma once

// Writes one H.264 or H.265 video track and G.711 audio tracks into an MP4
// file. Used by one thread at a time.

#include "avfile_writer.h"

#include "platform/isomedia/IsoFile.h"

#include <cstdint>
#include <string>
#include <vector>

class mp4_writer final : public avfile_writer
{
public:
    mp4_writer();
    ~mp4_writer() override;

    bool open(const char *path) override;
    bool write_frame(const kuvo_frame_hdr *frame) override;
    bool close() override;
    bool io_failed() const override { return m_file.isOpen() && m_file.ioFailed(); }

private:
    enum { nalu_vps, nalu_sps, nalu_pps, nalu_count };

    struct nalu
    {
        const uint8_t *data;
        uint32_t size;
        int type;
    };

    void reset();
    bool write_video(const kuvo_frame_hdr *frame);
    bool write_audio(const kuvo_frame_hdr *frame);

    // Finds the next unit in [*pos, end); false when none is left.
    bool find_nalu(const uint8_t *&pos, const uint8_t *end, nalu *out) const;
    // Both codecs share the walk; the unit types differ by m_hevc.
    bool write_coded_frame(const kuvo_frame_hdr *frame, bool first);
    // Stores the frame's parameter sets and builds its sample; returns its size.
    size_t collect_frame(const kuvo_frame_hdr *frame);
    bool update_sample_desc();
    bool create_avc_track();
    bool create_hevc_track();
    bool add_avc_sample_desc();
    bool add_hevc_sample_desc();
    bool write_video_sample(const kuvo_frame_hdr *frame, size_t size, bool first);
    uint64_t next_video_dts(uint32_t timestamp) const;

    bool create_audio_track(const kuvo_frame_hdr *frame);
    bool write_audio_sample(const kuvo_frame_hdr *frame);
    uint64_t next_audio_dts(uint32_t frame_no, uint32_t own_duration) const;

    bool m_hevc = false;
    bool m_new_desc = false; // new size, new parameter sets or a restart wait for a description
    std::string m_path;
    isomedia::IsoFile m_file;
    bool m_file_made = false;

    uint32_t m_video_track = 0;
    uint32_t m_video_desc = 0;
    bool m_video_started = false;
    uint32_t m_video_samples = 0;
    uint32_t m_last_video_ts = 0;
    uint64_t m_last_video_dts = 0;
    uint16_t m_width = 0, m_height = 0;
    uint8_t m_video_codec = 0;
    int64_t m_first_video_us = 0;

    struct audio_track
    {
        uint32_t track;
        int64_t first_us;
    };
    bool m_audio_started = false;
    uint8_t m_audio_codec[5] = {};
    uint32_t m_audio_track = 0;
    uint32_t m_audio_desc = 0;
    uint32_t m_audio_timescale = 8000;
    uint32_t m_audio_samples = 0;
    uint64_t m_last_audio_dts = 0;
    uint32_t m_last_audio_no = 0;
    std::vector<audio_track> m_audio_tracks;

    // Parameter sets as last seen; they outlive a file so that a split
    // stream's next file can start at a key frame without sets.
    std::vector<uint8_t> m_nalus[nalu_count];
    uint8_t m_nalus_codec = 0;
    std::vector<nalu> m_frame_units; // sample units of the frame being written
    std::vector<uint8_t> m_media_buffer;
};
