// Parameter sets and slice headers of H.264 and H.265, and the store of the
// sets a key frame is given.
#include "H26xParamSets.h"

#include "RtpFrameBuffer.h"
#include "VideoSizeNotice.h"
#include "h26x_bits.h"
#include "rtsp_defs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using jthread::JLocker;
using jthread::JMutex;

// The largest picture side any level of H.264 or H.265 allows (level 6.2).
static constexpr int64_t kMaxPictureSide = 16888;
// Parameter sets are read from a copy without emulation-prevention bytes;
// the elements read lie well inside the first few hundred bytes.
static constexpr int kMaxSetCopy = 4096;
// Enough for the leading elements read from an H.264 slice header, and from an H.265 PPS as well.
static constexpr int kMaxSliceCopy = 32;
static constexpr int kMaxH265SliceCopy = 20;

static const uint8_t kStartCode[4] = {0, 0, 0, 1};

// The lock belongs to the caller and guards the three stored sets; the parsed fields are written
// without it.
H26xParamSets::H26xParamSets(JMutex &lock, const SinkTarget &sink) : m_lock(lock), m_sink(sink) {}

H26xParamSets::~H26xParamSets()
{
    JLocker<JMutex> l(m_lock);
    free(m_sps.data);
    free(m_pps.data);
    free(m_vps.data);
    m_sps = m_pps = m_vps = Stored();
}

// Keeps a private copy behind a start code, so that InsertStored can append it as it is. Null or
// empty data forgets the set.
int H26xParamSets::StoreSet(Stored &s, const uint8_t *data, int len)
{
    JLocker<JMutex> l(m_lock);
    if (!data || len <= 0) {
        free(s.data);
        s = Stored();
        return 0;
    }
    // The stored length counts the start code: a set of 20 bytes is kept as 24. An identical set
    // keeps its copy; a different one is freed first, so a failed allocation leaves no set at all.
    if (s.data && (s.len != len + 4 || memcmp(s.data + 4, data, static_cast<size_t>(len)) != 0)) {
        free(s.data);
        s = Stored();
    }
    if (!s.data) {
        uint8_t *copy = static_cast<uint8_t *>(malloc(static_cast<size_t>(len) + 4));
        if (!copy)
            return -1;
        memcpy(copy, kStartCode, 4);
        memcpy(copy + 4, data, static_cast<size_t>(len));
        s.data = copy;
        s.len = len + 4;
    }
    return 0;
}

// The data begins with the NAL header and brings no start code, since StoreSet adds one. The same
// holds for the other two setters.
int H26xParamSets::SetSps(const uint8_t *data, int len)
{
    return StoreSet(m_sps, data, len);
}

int H26xParamSets::SetPps(const uint8_t *data, int len)
{
    return StoreSet(m_pps, data, len);
}

int H26xParamSets::SetVps(const uint8_t *data, int len)
{
    return StoreSet(m_vps, data, len);
}

// Appends the stored sets the frame does not have yet, as told by the in-frame flags, and reads
// those it inserted. It returns false when the frame has no room; sets appended before that stay
// in place with their flags set.
bool H26xParamSets::InsertStored(RtpFrameBuffer &frame, bool h265)
{
    // Offsets of what was inserted, read once the lock is released (reading an
    // SPS may report a size change to the sink).
    int spsAt = -1, spsLen = 0, ppsAt = -1, ppsLen = 0;
    {
        JLocker<JMutex> l(m_lock);
        // An SPS refers to a VPS and a PPS to an SPS, so they go in that order.
        Stored *order[3];
        int n = 0;
        if (h265)
            order[n++] = &m_vps;
        order[n++] = &m_sps;
        order[n++] = &m_pps;
        for (int i = 0; i < n; ++i) {
            Stored *s = order[i];
            bool *flag = s == &m_vps ? &vpsInFrame : s == &m_sps ? &spsInFrame : &ppsInFrame;
            // A set that came in the stream with this frame is not repeated, and one that was
            // never stored is passed over.
            if (*flag || !s->data)
                continue;
            if (frame.RoomLocked(s->len) != 0)
                return false;
            int at = frame.len;
            frame.Append(s->data, s->len);
            *flag = true;
            if (s == &m_sps) {
                spsAt = at;
                spsLen = s->len;
            } else if (s == &m_pps) {
                ppsAt = at;
                ppsLen = s->len;
            }
        }
    }
    if (spsAt < 0 && ppsAt < 0)
        return true;
    // Taken after the last append, so it holds even if making room moved the data.
    const uint8_t *base = frame.Data();
    // Behind the start code and the NAL header.
    int skip = h265 ? 6 : 5;
    if (spsAt >= 0 && spsLen > skip) {
        if (h265)
            ParseH265Sps(base + spsAt + skip, spsLen - skip);
        else
            ParseSps(base + spsAt + skip, spsLen - skip, false);
    }
    // The slice header parser needs values from the H.265 PPS; for H.264 it uses none from the
    // PPS.
    if (h265 && ppsAt >= 0 && ppsLen > skip)
        ParseH265Pps(base + ppsAt + skip, ppsLen - skip);
    return true;
}

void H26xParamSets::StoreInBand(int nalType, const uint8_t *nal, int len, bool h265)
{
    // A set sent in the stream replaces the one from the SDP, so a key frame
    // after a change of resolution is not given the old one.
    if (!h265) {
        if (nalType == H264_NAL_SPS)
            SetSps(nal, len);
        else if (nalType == H264_NAL_PPS)
            SetPps(nal, len);
    } else if (nalType == H265_NAL_VPS) {
        SetVps(nal, len);
    } else if (nalType == H265_NAL_SPS) {
        SetSps(nal, len);
    } else if (nalType == H265_NAL_PPS) {
        SetPps(nal, len);
    }
}

// Takes everything from the NAL header at "at" to the end of the frame as the set, so it must run
// before another unit is appended.
void H26xParamSets::StoreFragmented(RtpFrameBuffer &frame, int t, int at, bool h265)
{
    if (h265 ? (t < H265_NAL_VPS || t > H265_NAL_PPS) : (t != H264_NAL_SPS && t != H264_NAL_PPS))
        return;
    if (at < 0 || at >= frame.len)
        return;
    const uint8_t *nal = frame.Data() + at;
    int len = frame.len - at;
    // The set is read now that it is complete, because its first fragment alone may have ended too
    // early.
    if (!h265 && t == H264_NAL_SPS)
        ParseSps(nal + 1, len - 1, false);
    else if (h265 && t == H265_NAL_SPS && len > 2)
        ParseH265Sps(nal + 2, len - 2);
    else if (h265 && t == H265_NAL_PPS && len > 2)
        ParseH265Pps(nal + 2, len - 2);
    StoreInBand(t, nal, len, h265);
}

// Reports a change only: a repeated SPS of the same size stays silent. Must be called without
// m_lock held, since it calls into the sink.
void H26xParamSets::NoteSize(int w, int h, int code)
{
    if (w != width || h != height) {
        VideoSizeNotice notice;
        m_sink.Report(SESSION_EVENT_FRAME, code, 0, VIDEO_SIZE_NOTICE_FRAME_TYPE,
                      reinterpret_cast<uint8_t *>(&notice), static_cast<int>(sizeof notice));
    }
    width = w;
    height = h;
}

// Walks over one list so that the elements behind it are read at the right bit. Once next is 0 the
// list holds no further deltas.
void H26xParamSets::SkipScalingList(BitReader &br, int count)
{
    int last = 8, next = 8;
    for (int j = 0; j < count; ++j) {
        if (next != 0) {
            int64_t delta = br.ReadSe();
            // Wraps into 0 to 255, for negative sums too: 8 with a delta of -10 gives 254.
            next = static_cast<int>(((last + delta) % 256 + 256) % 256);
            if (br.Failed() || br.Overrun())
                return;
        }
        last = next == 0 ? last : next;
        if (j == 0 && next == 0)
            return;
    }
}

// Without search, data starts behind the NAL header. The fields used for slice headers are set
// only once the checks have passed, so a damaged SPS leaves the former ones in force.
int H26xParamSets::ParseSps(const uint8_t *data, int length, bool search)
{
    if (!data || length <= 0)
        return -1;
    if (search) {
        // The first SPS of Annex B data, before any slice.
        int code = 0;
        int at = FindStartCode(data, length, 0, &code);
        for (;;) {
            if (at < 0 || at + code >= length)
                return -1;
            uint8_t hdr = data[at + code];
            int type = videoCodec == 20 ? (hdr >> 2) & 0x0f : hdr & 0x1f;
            // A slice in front of any SPS ends the search without a result.
            if (H264IsSlice(type))
                return -1;
            if (type == H264_NAL_SPS) {
                data += at + code + 1;
                length -= at + code + 1;
                break;
            }
            at = FindStartCode(data, length, at + code, &code);
        }
    }
    uint8_t buf[kMaxSetCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    BitReader br;
    br.Init(buf, n);
    // 64 bits, so that adding 1 and multiplying by 16 cannot overflow on a huge value from damaged
    // data.
    int64_t outWidth = 0, outHeight = 0;
    int profile, level;
    if (videoCodec == 20) {
        profile = static_cast<int>(br.Read(8));
        level = static_cast<int>(br.Read(8));
        br.ReadUe();
        br.Read(2);
        br.ReadUe();
        br.ReadUe();
        int64_t w = br.ReadUe();
        int64_t h = br.ReadUe();
        outWidth = 16 * (w + 1);
        outHeight = 16 * (h + 1);
    } else {
        profile = static_cast<int>(br.Read(8));
        br.Read(3);
        br.Read(5);
        level = static_cast<int>(br.Read(8));
        if (br.ReadUe() > 31)
            return -1;
        int separate = 0;
        // Only these profiles carry the chroma, bit depth and scaling elements. Reading them for
        // another profile, or missing them here, would shift all that follows.
        static const int kHigh[] = {100, 110, 122, 244, 44, 83, 86, 118, 128};
        if (std::find(std::begin(kHigh), std::end(kHigh), profile) != std::end(kHigh)) {
            uint32_t chroma = br.ReadUe();
            if (chroma > 3)
                return -1;
            if (chroma == 3)
                separate = static_cast<int>(br.Read1());
            if (br.ReadUe() > 6 || br.ReadUe() > 6) // bit depth above 14
                return -1;
            br.Read1();
            if (br.Read1()) {
                int lists = chroma == 3 ? 12 : 8;
                // The first six lists have 16 entries, the others 64.
                for (int i = 0; i < lists; ++i)
                    if (br.Read1())
                        SkipScalingList(br, i < 6 ? 16 : 64);
            }
        }
        uint32_t log2MaxFrameNumMinus4 = br.ReadUe();
        if (log2MaxFrameNumMinus4 > 12)
            return -1;
        uint32_t pocType = br.ReadUe();
        if (pocType == 0) {
            if (br.ReadUe() > 12) // log2_max_pic_order_cnt_lsb above 16
                return -1;
        } else if (pocType == 1) {
            br.Read1();
            br.ReadSe();
            br.ReadSe();
            uint32_t cycle = br.ReadUe();
            if (cycle >= 255)
                return -1;
            for (uint32_t i = 0; i < cycle; ++i)
                br.ReadSe();
        } else if (pocType != 2) {
            return -1;
        }
        if (br.ReadUe() > 16)
            return -1;
        br.Read1();
        int64_t wMbs = br.ReadUe();
        int64_t hMaps = br.ReadUe();
        int mbsOnly = static_cast<int>(br.Read1());
        if (!mbsOnly)
            br.Read1();
        br.Read1();
        int64_t right = 0, bottom = 0;
        if (br.Read1()) {
            br.ReadUe();
            right = br.ReadUe();
            br.ReadUe();
            bottom = br.ReadUe();
        }
        // Checked before the sizes are used, since values read past the end mean nothing.
        if (br.Failed() || br.Overrun())
            return -1;
        // Without the frames-only flag a map unit covers two macroblock rows, hence the factor of
        // 2.
        if (16 * (wMbs + 1) > kMaxPictureSide || (2 - mbsOnly) * 16 * (hMaps + 1) > kMaxPictureSide)
            return -1;
        // A value of 119 gives 1920. Cropping counts in steps of two samples and is limited to 14,
        // less than one macroblock, so the width stays positive.
        outWidth = 16 * (wMbs + 1) - 2 * std::min<int64_t>(right, 7);
        // Frames only: 67 map units and a bottom crop of 4 give 1088 - 8 = 1080. Otherwise a step
        // is four rows: 33 and 2 give 1088 - 8 = 1080 again.
        if (mbsOnly)
            outHeight = 16 * (hMaps + 1) - 2 * std::min<int64_t>(bottom, 7);
        else
            outHeight = 2 * 16 * (hMaps + 1) - 4 * std::min<int64_t>(bottom, 3);
        // ParseSliceHeader reads frame_num with this many bits; a wrong count would spoil the
        // elements after it.
        log2MaxFrameNum = static_cast<int>(log2MaxFrameNumMinus4) + 4;
        frameMbsOnly = mbsOnly;
        separateColourPlane = separate;
    }
    if (br.Failed() || br.Overrun() || outWidth > kMaxPictureSide || outHeight > kMaxPictureSide)
        return -1;
    NoteSize(static_cast<int>(std::max<int64_t>(outWidth, 0)),
             static_cast<int>(std::max<int64_t>(outHeight, 0)), 0);
    profileIdc = profile;
    levelIdc = level;
    return 0;
}

// Skips a structure whose length depends on the sub-layers. The general part takes 88 bits when
// present, and the level 8 more.
void H26xParamSets::SkipProfileTierLevel(BitReader &br, bool profilePresent, int maxSubLayersMinus1)
{
    if (profilePresent)
        br.Skip(2 + 1 + 5 + 32 + 4 + 43 + 1);
    br.Skip(8); // general_level_idc
    bool subProfile[8] = {}, subLevel[8] = {};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        subProfile[i] = br.Read1();
        subLevel[i] = br.Read1();
    }
    // Fills the flag pairs up to eight: two sub-layers use 4 bits of flags and 12 of padding.
    // Without sub-layers there is neither.
    if (maxSubLayersMinus1 > 0)
        for (int i = maxSubLayersMinus1; i < 8; ++i)
            br.Skip(2);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (subProfile[i])
            br.Skip(88);
        if (subLevel[i])
            br.Skip(8);
    }
}

// Reads the picture size and the width of the slice address; data starts behind the two-byte NAL
// header. Nothing is changed when it returns -1.
int H26xParamSets::ParseH265Sps(const uint8_t *data, int length)
{
    uint8_t buf[kMaxSetCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    if (n <= 0)
        return -1;
    BitReader br;
    br.Init(buf, n);
    br.Read(4);
    int maxSubLayersMinus1 = static_cast<int>(br.Read(3));
    if (maxSubLayersMinus1 > 6)
        return -1;
    br.Read1();
    SkipProfileTierLevel(br, true, maxSubLayersMinus1);
    br.ReadUe();
    uint32_t chromaFormat = br.ReadUe();
    // The flag is in the stream only for chroma format 3, so the short circuit also decides
    // whether a bit is read.
    bool separateColourPlanes = chromaFormat == 3 && br.Read1();
    int64_t picWidth = br.ReadUe();
    int64_t picHeight = br.ReadUe();
    int64_t left = 0, right = 0, top = 0, bottom = 0;
    if (br.Read1()) {
        left = br.ReadUe();
        right = br.ReadUe();
        top = br.ReadUe();
        bottom = br.ReadUe();
    }
    br.ReadUe();
    br.ReadUe();
    br.ReadUe();
    bool orderingAll = br.Read1();
    // Without the flag just one group of three is sent: with maxSubLayersMinus1 at 2 the loop runs
    // once instead of three times.
    for (int i = orderingAll ? 0 : maxSubLayersMinus1; i <= maxSubLayersMinus1; ++i) {
        br.ReadUe();
        br.ReadUe();
        br.ReadUe();
    }
    uint32_t minCbMinus3 = br.ReadUe();
    uint32_t diff = br.ReadUe();
    if (br.Failed() || br.Overrun())
        return -1;
    int64_t ctbLog2 = static_cast<int64_t>(minCbMinus3) + 3 + diff;
    // The coding tree block must measure 16, 32 or 64 samples; this also bounds the shift below.
    if (ctbLog2 < 4 || ctbLog2 > 6 || picWidth <= 0 || picHeight <= 0 ||
        picWidth > kMaxPictureSide || picHeight > kMaxPictureSide)
        return -1;
    int64_t ctb = int64_t(1) << ctbLog2;
    // Partial blocks at the edges count as whole: 1920x1080 with blocks of 64 makes 30 * 17 = 510.
    int64_t ctbs = ((picWidth + ctb - 1) / ctb) * ((picHeight + ctb - 1) / ctb);
    // Equals the logarithm of the block count rounded up: 510 gives FloorLog2(1018) = 9, and 513
    // gives FloorLog2(1024) = 10.
    sliceAddressBits = FloorLog2(static_cast<uint32_t>(2 * ctbs - 2));
    // The conformance window counts chroma samples: two luma columns (rows) a
    // step where the chroma plane is halved across (down), one otherwise.
    int64_t subWidth = 1, subHeight = 1;
    if (!separateColourPlanes && (chromaFormat == 1 || chromaFormat == 2))
        subWidth = 2;
    if (!separateColourPlanes && chromaFormat == 1)
        subHeight = 2;
    int64_t outWidth = picWidth - subWidth * (left + right);
    int64_t outHeight = picHeight - subHeight * (top + bottom);
    NoteSize(static_cast<int>(std::max<int64_t>(outWidth, 0)),
             static_cast<int>(std::max<int64_t>(outHeight, 0)), RTSP_STREAM_H265);
    return 0;
}

// Only the two values that change the layout of a slice header are kept, and only when the read
// succeeded.
int H26xParamSets::ParseH265Pps(const uint8_t *data, int length)
{
    uint8_t buf[kMaxSliceCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    BitReader br;
    br.Init(buf, n);
    br.ReadUe();
    br.ReadUe();
    int dependent = static_cast<int>(br.Read1());
    br.Read1();
    int extra = static_cast<int>(br.Read(3));
    if (br.Failed())
        return -1;
    dependentSliceSegments = dependent;
    numExtraSliceHeaderBits = extra;
    return 0;
}

// curNal must already be that of this slice, and the SPS fields must come from its stream, because
// both decide which bits are present. On failure only sliceType is marked unknown, while the other
// results keep their last values.
int H26xParamSets::ParseSliceHeader(const uint8_t *data, int length)
{
    uint8_t buf[kMaxSliceCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    BitReader br;
    br.Init(buf, n);
    prevFirstMb = firstMb;
    uint32_t firstMbRead = br.ReadUe();
    uint32_t typeRead = br.ReadUe();
    br.ReadUe();
    if (separateColourPlane)
        br.Read(2);
    uint32_t frameNumRead = br.Read(log2MaxFrameNum);
    // A stream that is not frames only has a field flag here, and a second flag follows only when
    // the first is set.
    if (!frameMbsOnly && br.Read1())
        br.Read1();
    uint32_t idr = curNal == H264_NAL_IDR ? br.ReadUe() : 0;
    if (br.Failed()) {
        sliceType = -1;
        return -1;
    }
    // The mask keeps the value from turning negative as an int.
    firstMb = static_cast<int>(firstMbRead & 0x7fffffff);
    sliceType = typeRead >= 5 && typeRead <= 9 ? static_cast<int>(typeRead) - 5
                : typeRead <= 4                ? static_cast<int>(typeRead)
                                               : -1;
    frameNum = static_cast<int>(frameNumRead);
    idrPicId = static_cast<int>(idr & 0x7fffffff);
    return 0;
}

// Uses curNal and the values last read from the SPS and PPS, so those have to be parsed before the
// slice.
int H26xParamSets::ParseH265SliceHeader(const uint8_t *data, int length)
{
    uint8_t buf[kMaxH265SliceCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    BitReader br;
    br.Init(buf, n);
    bool first = br.Read1();
    if (curNal >= H265_NAL_IRAP_FIRST && curNal <= H265_NAL_VCL_LAST)
        br.Read1();
    br.ReadUe();
    bool dependent = false;
    // The first segment of a picture has no address. The others do, behind a dependency flag that
    // exists only if the PPS allows it.
    if (!first) {
        if (dependentSliceSegments)
            dependent = br.Read1();
        br.Read(sliceAddressBits);
    }
    // A dependent segment carries no type of its own, so sliceType stays that of the segment
    // before it.
    if (!dependent) {
        br.Skip(numExtraSliceHeaderBits);
        uint32_t typeRead = br.ReadUe();
        sliceType = typeRead <= 2 ? static_cast<int>(typeRead) : -1;
    }
    if (br.Failed()) {
        sliceType = -1;
        return -1;
    }
    return 0;
}
