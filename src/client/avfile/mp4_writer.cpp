/*
 * Runs the life of one MP4 file: open() clears the state left by the file before, write_frame()
 * checks a frame and hands it to the audio or video path, and close() shifts the audio tracks
 * against the video and finishes the file. Frames are taken only between open() and close(). After
 * close() the object can open another file.
 */
#include "mp4_writer.h"

#include <QtGlobal>

#include <cstdio>
#include <cstring>

mp4_writer::mp4_writer()
{
    reset();
}

mp4_writer::~mp4_writer()
{
    close();
}

void mp4_writer::reset()
{
    m_hevc = false;
    m_new_desc = false;
    m_path.clear();
    m_file_made = false;
    m_video_track = m_video_desc = 0;
    m_video_started = false;
    m_video_samples = 0;
    m_last_video_ts = 0;
    m_last_video_dts = 0;
    m_width = m_height = 0;
    m_video_codec = 0;
    m_first_video_us = 0;
    m_audio_started = false;
    std::memset(m_audio_codec, 0, sizeof(m_audio_codec));
    m_audio_track = m_audio_desc = 0;
    m_audio_samples = 0;
    m_last_audio_dts = 0;
    m_last_audio_no = 0;
    m_audio_tracks.clear();
}

bool mp4_writer::open(const char *path)
{
    if (!path) {
        qCritical("Invalid param!\n");
        return false;
    }
    if (m_file.isOpen()) {
        qCritical("File Already opened!\n");
        return false;
    }
    reset();
    m_path = path;
    if (!m_file.open(m_path)) {
        qCritical("gf_isom_open %s failed!!!!\n", path);
        m_path.clear();
        return false;
    }
    // Set only after a successful open, so that close() after a failed one removes nothing.
    m_file_made = true;
    return true;
}

bool mp4_writer::write_frame(const kuvo_frame_hdr *frame)
{
    if (!frame) {
        qCritical("Invalid param!\n");
        return false;
    }
    if (!m_file.isOpen()) {
        qCritical("File not opened!!!!\n");
        return false;
    }
    if (frame->start_code != KUVO_FRAME_STARTCODE) {
        qCritical("The FrameHead start_code 0x%x is not match 0x%x!!\n", frame->start_code,
                  KUVO_FRAME_STARTCODE);
        return false;
    }
    if (frame->frame_type == KUVO_FRAME_AUDIO)
        return write_audio(frame);
    return write_video(frame);
}

// A file without video samples is deleted even if it holds audio, and that alone does not make the
// result false.
bool mp4_writer::close()
{
    bool ok = true;
    if (m_file.isOpen()) {
        // The offsets must be set while the file is still open. Audio that begins at 10.2 s with
        // video from 10.0 s gets 200000 us.
        for (const audio_track &a : m_audio_tracks) {
            if (isomedia::IsoTrack *t = m_file.track(a.track))
                t->setStartOffsetUs(m_video_samples ? a.first_us - m_first_video_us : 0);
        }
        if (!m_file.close()) {
            qCritical("gf_isom_close %s failed!!!!\n", m_path.c_str());
            ok = false;
        }
    }
    // Without its moov (a full disk) the file cannot be played: it goes too.
    if (m_file_made && (m_video_samples == 0 || !ok))
        std::remove(m_path.c_str());
    // Swapping with an empty vector gives the memory back, which clear() would not.
    std::vector<uint8_t>().swap(m_media_buffer);
    reset();
    return ok;
}
