#pragma once

#include "repeated_sets.h"

#include <cstddef>
#include <cstdint>

struct AVCodecContext;
struct AVCodecParserContext;

namespace playsdk {

// Largest picture a port decodes: a stream's parameter sets alone decide how
// much memory a decoder takes, so they are read before the decoder sees them.
constexpr int kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = int64_t(8192) * 4320;

bool picture_size_allowed(int width, int height);

// How much of an Annex B payload the size probe reads: everything in front
// of the first slice and the head of that slice, the only parts FFmpeg's
// parsers look at for the size; the whole payload when it has no slice.
// FFmpeg's H.264 parser makes and zeroes a buffer as large as its input on
// every call, and its H.265 parser copies the whole input, so a frame is
// not handed over whole. av_codec_id: AV_CODEC_ID_H264 or AV_CODEC_ID_HEVC.
size_t probe_head_length(int av_codec_id, const uint8_t *payload, size_t len);

// The units in front of the first slice of an Annex B payload (H.264 or
// H.265 by AVCodecID): their length up to the slice's start code, whether a
// sequence or picture parameter set is among them, and whether they are
// parameter sets and nothing else (access unit delimiters aside). Of those,
// the leading run of parameter sets and delimiters: its length up to the
// start code of the first other unit (an SEI), and whether a parameter set
// comes after it. All zero without a slice (`slice` false).
struct slice_prefix
{
    bool slice = false;
    size_t length = 0;
    bool parameter_sets = false;
    bool sets_only = false;
    size_t leading_sets = 0;
    bool later_sets = false;
};
slice_prefix find_slice_prefix(int av_codec_id, const uint8_t *payload, size_t len);

// Reads the picture size a frame's payload announces (H.264 and H.265
// sequence parameter sets through FFmpeg's parsers, a JPEG's frame header)
// without decoding it.
class picture_size_probe
{
public:
    picture_size_probe() = default;
    ~picture_size_probe();
    picture_size_probe(const picture_size_probe &) = delete;
    picture_size_probe &operator=(const picture_size_probe &) = delete;

    // Starts over for a stream of this AVCodecID.
    void reset(int av_codec_id);
    // The size in force after this payload, once any was announced; false
    // while none is known.
    bool probe(const uint8_t *payload, size_t len, int *width, int *height);

private:
    void close();

    int m_codec = 0;
    AVCodecParserContext *m_parser = nullptr;
    AVCodecContext *m_ctx = nullptr; // the parser's own, never the decoder's
    // The parameter sets the parser read last.
    repeated_sets m_sets;
};

} // namespace playsdk
