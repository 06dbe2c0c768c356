/*
 * Reads picture size and slice facts out of H.264 and H.265 parameter sets and slice headers. Each
 * parser strips emulation-prevention bytes into a stack buffer and walks it in syntax order, so
 * even a read whose value is dropped is needed to reach the next element. The parameter-set
 * parsers keep field widths and flags that the slice parsers depend on, so sets must be parsed
 * before the slices that use them. A set that is rejected leaves the values of the earlier one in
 * force. New sizes go through NoteSize, which tells the sink about a change.
 */
#include "CH264RtpSession.h"

#include "VideoSizeNotice.h"
#include "h26x_bits.h"

#include <algorithm>

// The largest picture side any level of H.264 or H.265 allows (level 6.2).
static constexpr int64_t kMaxPictureSide = 16888;
// Parameter sets are read from a copy without emulation-prevention bytes;
// the elements read lie well inside the first few hundred bytes.
static constexpr int kMaxSetCopy = 4096;
// The slice and PPS elements wanted stand at the very front, so a short copy avoids stripping a
// whole slice.
static constexpr int kMaxSliceCopy = 32;
static constexpr int kMaxH265SliceCopy = 20;

void CH264RtpSession::NoteSize(int width, int height, int code)
{
    // A repeated set with the same size sends no notice. The notice lives on the stack, so its
    // pointer is valid only during the call, and a sink that looks at the session then still finds
    // the old size.
    if ((width != m_width || height != m_height) && m_sink) {
        VideoSizeNotice notice;
        m_sink(m_owner, SESSION_EVENT_FRAME, code, 0, VIDEO_SIZE_NOTICE_FRAME_TYPE,
               reinterpret_cast<uint8_t *>(&notice), static_cast<int>(sizeof notice), m_user);
    }
    m_width = width;
    m_height = height;
}

// Walks one scaling list without keeping it. Its coded length depends on its values, so the deltas
// have to be followed to find where the list ends.
void CH264RtpSession::SkipScalingList(BitReader &br, int count)
{
    int last = 8, next = 8;
    for (int j = 0; j < count; ++j) {
        if (next != 0) {
            int64_t delta = br.ReadSe();
            // Wraps into 0 to 255: last 8 and delta -10 give 254. The 64-bit delta keeps the sum
            // from overflowing.
            next = static_cast<int>(((last + delta) % 256 + 256) % 256);
            if (br.Failed() || br.Overrun())
                return;
        }
        last = next == 0 ? last : next;
        // A first delta of -8 makes next 0, which selects the default list. Later on, a 0 means
        // that the last value repeats and no more deltas are coded.
        if (j == 0 && next == 0)
            return;
    }
}

// Without search, data starts just after the NAL header; with it, data is a start-code-delimited
// stream in which the SPS is looked up first.
int CH264RtpSession::ParseSps(const uint8_t *data, int length, bool search)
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
            int type = m_videoCodec == 20 ? (hdr >> 2) & 0x0f : hdr & 0x1f;
            // A slice ahead of any SPS ends the search.
            if (type == 1 || type == 5)
                return -1;
            if (type == 7) {
                data += at + code + 1;
                length -= at + code + 1;
                break;
            }
            // Resumes behind the start code just handled; otherwise the same one would be found
            // again.
            at = FindStartCode(data, length, at + code, &code);
        }
    }
    uint8_t buf[kMaxSetCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    BitReader br;
    br.Init(buf, n);
    int64_t width = 0, height = 0;
    int profile, level;
    if (m_videoCodec == 20) {
        profile = static_cast<int>(br.Read(8));
        level = static_cast<int>(br.Read(8));
        br.ReadUe();
        br.Read(2);
        br.ReadUe();
        br.ReadUe();
        int64_t w = br.ReadUe();
        int64_t h = br.ReadUe();
        // Sides are coded as macroblocks minus one. In 64 bits the addition cannot wrap, so the
        // size limit further down sees the true value.
        width = 16 * (w + 1);
        height = 16 * (h + 1);
    } else {
        profile = static_cast<int>(br.Read(8));
        br.Read(3);
        br.Read(5);
        level = static_cast<int>(br.Read(8));
        if (br.ReadUe() > 31)
            return -1;
        int separate = 0;
        // Only these profiles code the chroma format, bit depths and scaling lists. For the others
        // these elements are absent and must not be read.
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
                // Six 4x4 lists of 16 entries come first, then 8x8 lists of 64: two of them, or
                // six for 4:4:4.
                int lists = chroma == 3 ? 12 : 8;
                for (int i = 0; i < lists; ++i)
                    if (br.Read1())
                        SkipScalingList(br, i < 6 ? 16 : 64);
            }
        }
        uint32_t log2MaxFrameNumMinus4 = br.ReadUe();
        // Keeps the width of frame_num, which ParseSliceHeader reads with it, between 4 and 16
        // bits.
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
            // Bounds the loop below, whose count comes from the stream.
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
        int frameMbsOnly = static_cast<int>(br.Read1());
        if (!frameMbsOnly)
            br.Read1();
        br.Read1();
        int64_t right = 0, bottom = 0;
        if (br.Read1()) {
            br.ReadUe();
            right = br.ReadUe();
            br.ReadUe();
            bottom = br.ReadUe();
        }
        if (br.Failed() || br.Overrun())
            return -1;
        // Without frameMbsOnly a map unit covers two macroblock rows, hence the factor 2 -
        // frameMbsOnly. The check comes before the results are narrowed to int.
        if (16 * (wMbs + 1) > kMaxPictureSide ||
            (2 - frameMbsOnly) * 16 * (hMaps + 1) > kMaxPictureSide)
            return -1;
        // A crop step is taken as two luma samples, or four rows when frames may be coded as
        // fields. 1080 rows arrive as hMaps 67 and bottom 4: 1088 - 8. The field-capable form is
        // hMaps 33 and bottom 2: again 1088 - 8. The caps keep the crop below one macroblock, or
        // 16 rows in the field case.
        width = 16 * (wMbs + 1) - 2 * std::min<int64_t>(right, 7);
        if (frameMbsOnly)
            height = 16 * (hMaps + 1) - 2 * std::min<int64_t>(bottom, 7);
        else
            height = 2 * 16 * (hMaps + 1) - 4 * std::min<int64_t>(bottom, 3);
        m_log2MaxFrameNum = static_cast<int>(log2MaxFrameNumMinus4) + 4;
        m_frameMbsOnly = frameMbsOnly;
        m_separateColourPlane = separate;
    }
    if (br.Failed() || br.Overrun() || width > kMaxPictureSide || height > kMaxPictureSide)
        return -1;
    NoteSize(static_cast<int>(std::max<int64_t>(width, 0)),
             static_cast<int>(std::max<int64_t>(height, 0)), 0);
    m_profileIdc = profile;
    m_levelIdc = level;
    return 0;
}

void CH264RtpSession::SkipProfileTierLevel(BitReader &br, bool profilePresent,
                                           int maxSubLayersMinus1)
{
    // These add up to 88 bits, the same size as a sub-layer profile below.
    if (profilePresent)
        br.Skip(2 + 1 + 5 + 32 + 4 + 43 + 1);
    br.Skip(8); // general_level_idc
    bool subProfile[8] = {}, subLevel[8] = {};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        subProfile[i] = br.Read1();
        subLevel[i] = br.Read1();
    }
    // The flag pairs are padded to eight entries as soon as there is one: with two sub-layers, six
    // pairs of filler bits follow.
    if (maxSubLayersMinus1 > 0)
        for (int i = maxSubLayersMinus1; i < 8; ++i)
            br.Skip(2);
    // The sub-layer data follows all the flags, so it needs a second pass over them.
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
        if (subProfile[i])
            br.Skip(88);
        if (subLevel[i])
            br.Skip(8);
    }
}

int CH264RtpSession::ParseH265Sps(const uint8_t *data, int length)
{
    uint8_t buf[kMaxSetCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    if (n <= 0)
        return -1;
    BitReader br;
    br.Init(buf, n);
    br.Read(4);
    int maxSubLayersMinus1 = static_cast<int>(br.Read(3));
    // The three bits could say 7, but the standard allows at most seven sub-layers, which is 6
    // here.
    if (maxSubLayersMinus1 > 6)
        return -1;
    br.Read1();
    SkipProfileTierLevel(br, true, maxSubLayersMinus1);
    br.ReadUe();
    uint32_t chromaFormat = br.ReadUe();
    // The flag is coded only for chroma format 3; the short circuit keeps the reader in step for
    // the others.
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
    // Without the flag only the entry of the highest sub-layer is coded, so the loop runs once.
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
    // Coding tree blocks measure 16, 32 or 64 samples a side. This also keeps the shift below in
    // range.
    if (ctbLog2 < 4 || ctbLog2 > 6 || picWidth <= 0 || picHeight <= 0 ||
        picWidth > kMaxPictureSide || picHeight > kMaxPictureSide)
        return -1;
    int64_t ctb = int64_t(1) << ctbLog2;
    int64_t ctbs = ((picWidth + ctb - 1) / ctb) * ((picHeight + ctb - 1) / ctb);
    // The slice address takes ceil(log2(ctbs)) bits. 1920x1080 with 64-sample blocks has 30 * 17 =
    // 510 of them, and FloorLog2(1018) is 9.
    m_sliceAddressBits = FloorLog2(static_cast<uint32_t>(2 * ctbs - 2));
    // The conformance window counts chroma samples: two luma columns (rows) a
    // step where the chroma plane is halved across (down), one otherwise.
    int64_t subWidth = 1, subHeight = 1;
    if (!separateColourPlanes && (chromaFormat == 1 || chromaFormat == 2))
        subWidth = 2;
    if (!separateColourPlanes && chromaFormat == 1)
        subHeight = 2;
    // A coded height of 1088 in 4:2:0 with bottom 4 gives 1080. A window larger than the picture
    // would go negative, so the sizes passed on stop at 0.
    int64_t width = picWidth - subWidth * (left + right);
    int64_t height = picHeight - subHeight * (top + bottom);
    NoteSize(static_cast<int>(std::max<int64_t>(width, 0)),
             static_cast<int>(std::max<int64_t>(height, 0)), STREAM_H265);
    return 0;
}

int CH264RtpSession::ParseH265Pps(const uint8_t *data, int length)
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
    // Both shape the H.265 slice header: whether a dependent flag is present, and how many bits
    // precede the slice type.
    m_dependentSliceSegments = dependent;
    m_numExtraSliceHeaderBits = extra;
    return 0;
}

int CH264RtpSession::ParseSliceHeader(const uint8_t *data, int length)
{
    uint8_t buf[kMaxSliceCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    BitReader br;
    br.Init(buf, n);
    // The old value is kept before parsing, so it moves on even when this header turns out to be
    // unreadable.
    m_prevFirstMb = m_firstMb;
    uint32_t firstMb = br.ReadUe();
    uint32_t sliceType = br.ReadUe();
    br.ReadUe();
    // The colour plane id is present only when the SPS codes the planes separately; reading it
    // otherwise would shift frame_num.
    if (m_separateColourPlane)
        br.Read(2);
    uint32_t frameNum = br.Read(m_log2MaxFrameNum);
    if (!m_frameMbsOnly && br.Read1())
        br.Read1();
    // Only IDR slices carry this id, so the caller must have set m_curNal for this unit
    // beforehand.
    uint32_t idr = m_curNal == 5 ? br.ReadUe() : 0;
    if (br.Failed()) {
        m_sliceType = -1;
        return -1;
    }
    // The mask keeps the stored value from going negative.
    m_firstMb = static_cast<int>(firstMb & 0x7fffffff);
    m_sliceType = sliceType >= 5 && sliceType <= 9 ? static_cast<int>(sliceType) - 5
                  : sliceType <= 4                 ? static_cast<int>(sliceType)
                                                   : -1;
    m_frameNum = static_cast<int>(frameNum);
    m_idrPicId = static_cast<int>(idr & 0x7fffffff);
    return 0;
}

int CH264RtpSession::ParseH265SliceHeader(const uint8_t *data, int length)
{
    uint8_t buf[kMaxH265SliceCopy];
    int n = RemoveEmulationPrevention(data, length, buf, sizeof buf);
    BitReader br;
    br.Init(buf, n);
    bool first = br.Read1();
    // Types 16 to 23 have one extra flag at this place.
    if (m_curNal >= 16 && m_curNal <= 23)
        br.Read1();
    br.ReadUe();
    bool dependent = false;
    // The first segment of a picture has no address. The others need the address width from the
    // SPS and the dependent flag announced by the PPS.
    if (!first) {
        if (m_dependentSliceSegments)
            dependent = br.Read1();
        br.Read(m_sliceAddressBits);
    }
    // A dependent segment codes no slice type, so m_sliceType keeps that of the segment before it.
    if (!dependent) {
        br.Skip(m_numExtraSliceHeaderBits);
        uint32_t sliceType = br.ReadUe();
        m_sliceType = sliceType <= 2 ? static_cast<int>(sliceType) : -1;
    }
    if (br.Failed()) {
        m_sliceType = -1;
        return -1;
    }
    return 0;
}
