#pragma once

#include "BitReader.h"
#include "SinkTarget.h"
#include "platform/jthread/jmutex.h"

#include <cstdint>

class RtpFrameBuffer;

// The one reader of H.264 and H.265 parameter sets and slice headers, and the
// store of the sets a key frame is given (from the SDP or sent in band). The
// values read land in the public fields; a new picture size is reported to
// the sink first. The store is locked: the SDP's sets may be given from
// another thread than the one reading packets.
class H26xParamSets
{
public:
    H26xParamSets(jthread::JMutex &lock, const SinkTarget &sink);
    ~H26xParamSets();
    H26xParamSets(const H26xParamSets &) = delete;
    H26xParamSets &operator=(const H26xParamSets &) = delete;

    // Each stored as 00 00 00 01 + the NAL unit; an empty one clears it.
    int SetSps(const uint8_t *data, int len);
    int SetPps(const uint8_t *data, int len);
    int SetVps(const uint8_t *data, int len);
    // A set sent in the stream replaces the stored one of its type.
    void StoreInBand(int nalType, const uint8_t *nal, int len, bool h265);
    // Puts the stored sets the frame still lacks in front of its next unit
    // and reads them; false when the frame has no room.
    bool InsertStored(RtpFrameBuffer &frame, bool h265);
    // A parameter set that came in fragments, once whole: the unit of the
    // given type from byte at of the frame data.
    void StoreFragmented(RtpFrameBuffer &frame, int nalType, int at, bool h265);
    void ClearInFrame() { spsInFrame = ppsInFrame = vpsInFrame = false; }

    // search: data is Annex B; its first SPS before any slice is read.
    int ParseSps(const uint8_t *data, int length, bool search);
    int ParseH265Sps(const uint8_t *data, int length);
    int ParseH265Pps(const uint8_t *data, int length);
    // Read with curNal as the slice's NAL type.
    int ParseSliceHeader(const uint8_t *data, int length);
    int ParseH265SliceHeader(const uint8_t *data, int length);
    // A new size is reported under the given stream type.
    void NoteSize(int w, int h, int code);

    // Which sets the frame being built holds.
    bool spsInFrame = false;
    bool ppsInFrame = false;
    bool vpsInFrame = false;
    int curNal = 0;
    int videoCodec = 8;

    // SPS values
    int width = 0;
    int height = 0;
    int profileIdc = 0;
    int levelIdc = 0;
    int log2MaxFrameNum = 0;
    int frameMbsOnly = 0;
    int separateColourPlane = 0;
    int sliceAddressBits = 0;
    // PPS values
    int dependentSliceSegments = 0;
    int numExtraSliceHeaderBits = 0;
    // slice header values
    int sliceType = 0;
    int idrPicId = 0;
    int frameNum = 0;
    int firstMb = 0;
    int prevFirstMb = 0;

private:
    struct Stored
    {
        uint8_t *data = nullptr; // 00 00 00 01 + NAL unit
        int len = 0;
    };

    int StoreSet(Stored &s, const uint8_t *data, int len);
    void SkipScalingList(BitReader &br, int count);
    void SkipProfileTierLevel(BitReader &br, bool profilePresent, int maxSubLayersMinus1);

    jthread::JMutex &m_lock;
    const SinkTarget &m_sink;
    Stored m_sps, m_pps, m_vps;
};
