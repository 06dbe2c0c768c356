/*
 * Hands out the samples of a file as if a sound card were recording them. open loads and checks
 * the whole file, set_format fixes the size of the imagined ring, start sets the clock, and read
 * works out from the elapsed time how many samples are due. m_taken ties the reads together: it
 * gives both the samples still owed and the place in the file. After close the sequence begins
 * again with open.
 */
#include "pcm_capture_file.h"

#include <QDebug>

#include <cstring>
#include <fstream>
#include <iterator>

namespace sound {

namespace {

uint32_t le32(const char *p)
{
    // The step through uint8_t keeps a negative char from spreading its sign into the higher
    // bytes. The bytes 40 1F 00 00 give 0x1F40, which is 8000.
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

uint16_t le16(const char *p)
{
    return uint16_t(uint8_t(p[0]) | uint8_t(p[1]) << 8);
}

void take_samples(const char *p, size_t bytes, std::vector<int16_t> *out)
{
    // An odd last byte is dropped: 5 bytes give 2 samples.
    out->resize(bytes / 2);
    for (size_t i = 0; i < out->size(); ++i)
        (*out)[i] = int16_t(le16(p + 2 * i));
}

} // namespace

pcm_capture_file::pcm_capture_file(std::string path) : m_path(std::move(path)) {}

bool pcm_capture_file::parse(const std::vector<char> &bytes, std::vector<int16_t> *samples)
{
    samples->clear();
    const size_t n = bytes.size();
    const char *d = bytes.data();
    // Without a RIFF/WAVE head the bytes count as raw samples, whose format cannot be checked.
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        take_samples(d, n, samples);
        return true;
    }
    bool have_format = false;
    // Each chunk moves the position forward by at least its 8-byte head.
    for (size_t pos = 12; pos + 8 <= n;) {
        const uint32_t size = le32(d + pos + 4);
        const char *body = d + pos + 8;
        const size_t left = n - pos - 8;
        if (std::memcmp(d + pos, "fmt ", 4) == 0) {
            if (size < 16 || left < 16)
                return false;
            const uint16_t tag = le16(body);
            const uint16_t channels = le16(body + 2);
            const uint32_t rate = le32(body + 4);
            const uint16_t bits = le16(body + 14);
            if (tag != 1 || channels != 1 || rate != kRate || bits != 16)
                return false;
            have_format = true;
        } else if (std::memcmp(d + pos, "data", 4) == 0) {
            if (!have_format)
                return false;
            // A streamed WAV may say more than is there: take what is.
            take_samples(body, size < left ? size : left, samples);
            return true;
        }
        if (size > left)
            return false;
        // Chunks start at even offsets, so an odd body has a pad byte: size 5 moves on by 8 + 5 +
        // 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return false;
}

bool pcm_capture_file::open()
{
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return false;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (!parse(bytes, &m_samples) || m_samples.empty()) {
        qWarning("Capture file \"%s\" holds no 16-bit mono 8000 Hz samples.", m_path.c_str());
        m_samples.clear();
        return false;
    }
    return true;
}

bool pcm_capture_file::set_format(unsigned rate, unsigned period_frames, unsigned periods)
{
    if (m_samples.empty() || rate != kRate || period_frames == 0 || periods == 0)
        return false;
    m_ring_frames = size_t(period_frames) * periods;
    return true;
}

bool pcm_capture_file::start()
{
    if (m_samples.empty() || m_ring_frames == 0)
        return false;
    m_start = std::chrono::steady_clock::now();
    m_taken = 0;
    m_started = true;
    return true;
}

long pcm_capture_file::read(int16_t *out, size_t max_frames)
{
    if (!m_started)
        return -1;
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - m_start);
    // After 20 ms, 20000 * 8000 / 1000000 = 160 samples are due. Counting from the start and not
    // from the last read keeps rounding losses from adding up.
    const uint64_t due = uint64_t(elapsed.count()) * kRate / 1000000;
    uint64_t ready = due - m_taken;
    // Like a device's ring: what the reader left too long is overwritten.
    if (ready > m_ring_frames) {
        qWarning("Capture overrun, samples lost; capture goes on.");
        // With a ring of 640, 1000 due and 200 taken, 800 would be ready: m_taken jumps to 360 and
        // 640 remain.
        m_taken = due - m_ring_frames;
        ready = m_ring_frames;
    }
    const size_t n = ready < max_frames ? size_t(ready) : max_frames;
    size_t pos = size_t(m_taken % m_samples.size());
    for (size_t i = 0; i < n; ++i) {
        out[i] = m_samples[pos];
        if (++pos == m_samples.size())
            pos = 0;
    }
    m_taken += n;
    return long(n);
}

void pcm_capture_file::close()
{
    m_started = false;
    // Zero makes start fail until set_format has run again.
    m_ring_frames = 0;
    m_samples.clear();
}

} // namespace sound
