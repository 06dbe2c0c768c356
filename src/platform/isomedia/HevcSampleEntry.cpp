/*
 * Builds an 'hvc1' box from one VPS, SPS and PPS. The NAL types are checked and parseSps()
 * collects the profile, level, chroma format and bit depths in HevcSpsInfo before a byte is
 * written. The record repeats those values and then embeds the three sets unchanged through
 * writeArray(). A refused set gives an empty vector, which IsoFile::addSampleEntry() answers with
 * 0.
 */
#include "BitReader.h"
#include "BoxWriter.h"
#include "SampleEntry.h"
#include "VisualSampleEntry.h"

namespace isomedia {

namespace {

struct HevcSpsInfo
{
    uint8_t profileSpace = 0;
    uint8_t tier = 0;
    uint8_t profileIdc = 0;
    uint32_t compatibility = 0;
    uint64_t constraints = 0; // 48 bits
    uint8_t level = 0;
    uint32_t chromaFormat = 1;
    uint32_t bitDepthLuma = 0; // minus 8
    uint32_t bitDepthChroma = 0;
    uint8_t temporalLayers = 1;
    bool temporalIdNested = false;
};

int nalType(ByteView unit)
{
    // The type is the six bits below the top bit: a first byte of 0x42 gives 33. A unit shorter
    // than the two-byte header gives -1, which matches no wanted type.
    return unit.size >= 2 ? (unit.data[0] >> 1) & 0x3F : -1;
}

bool parseSps(ByteView sps, HevcSpsInfo *out)
{
    if (nalType(sps) != 33 || sps.size < 3)
        return false;
    RbspReader r(sps.data + 2, sps.size - 2);
    r.Read(4); // video parameter set id
    const uint32_t maxSubLayersMinus1 = r.Read(3);
    if (maxSubLayersMinus1 > 6)
        return false;
    out->temporalLayers = uint8_t(maxSubLayersMinus1 + 1);
    out->temporalIdNested = (r.Read1() != 0);
    out->profileSpace = uint8_t(r.Read(2));
    out->tier = uint8_t(r.Read(1));
    out->profileIdc = uint8_t(r.Read(5));
    out->compatibility = r.Read(32);
    // Two statements: the operands of | may be evaluated in either order.
    const uint64_t constraintsHigh = r.Read(16);
    out->constraints = (constraintsHigh << 32) | r.Read(32);
    out->level = uint8_t(r.Read(8));
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        profilePresent[i] = (r.Read1() != 0);
        levelPresent[i] = (r.Read1() != 0);
    }
    // With sub-layers present, the flag pairs are padded to eight: a value of 2 means two pairs
    // read above and six passed over here. Without this the following fields would be read from
    // the wrong bits.
    if (maxSubLayersMinus1 > 0)
        for (uint32_t i = maxSubLayersMinus1; i < 8; ++i)
            r.Read(2);
    for (uint32_t i = 0; i < maxSubLayersMinus1; ++i) {
        if (profilePresent[i])
            r.Skip(88);
        if (levelPresent[i])
            r.Skip(8);
    }
    if (r.ReadUe() > 15)
        return false;
    out->chromaFormat = r.ReadUe();
    if (out->chromaFormat > 3)
        return false;
    if (out->chromaFormat == 3)
        r.Read1();
    r.ReadUe(); // width
    r.ReadUe(); // height
    // The four window offsets are read only to reach the bit depths behind them.
    if (r.Read1()) {
        for (int i = 0; i < 4; ++i)
            r.ReadUe();
    }
    out->bitDepthLuma = r.ReadUe();
    out->bitDepthChroma = r.ReadUe();
    // The record holds each depth in three bits: 16-bit video has no form there.
    if (out->bitDepthLuma > 7 || out->bitDepthChroma > 7)
        return false;
    // Missing bits read as 0 and can pass the range checks above, so a truncated SPS is caught
    // here.
    return r.Ok();
}

void writeArray(BoxWriter &w, int type, ByteView unit)
{
    w.u8(uint8_t(0x80 | type)); // complete: no sets of this type in the samples
    w.u16(1);
    // The length field has 16 bits, which is why the caller refuses larger sets.
    w.u16(uint16_t(unit.size));
    w.bytes(unit.data, unit.size);
}

} // namespace

std::vector<uint8_t> makeHevcSampleEntry(uint16_t width, uint16_t height, ByteView vps,
                                         ByteView sps, ByteView pps)
{
    HevcSpsInfo info;
    if (nalType(vps) != 32 || nalType(pps) != 34 || !parseSps(sps, &info) || vps.size > 0xFFFF ||
        sps.size > 0xFFFF || pps.size > 0xFFFF)
        return {};
    BoxWriter w;
    {
        BoxWriter::Box entry(w, "hvc1");
        writeVisualSampleEntryFields(w, width, height);
        // Declared after entry, so it is closed first and its size is counted in the 'hvc1' box.
        BoxWriter::Box hvcc(w, "hvcC");
        w.u8(1);
        // Tier 1 with profile 2 in space 0 gives 0x22.
        w.u8(uint8_t(info.profileSpace << 6 | info.tier << 5 | info.profileIdc));
        w.u32(info.compatibility);
        w.u16(uint16_t(info.constraints >> 32));
        w.u32(uint32_t(info.constraints));
        w.u8(info.level);
        w.u16(0xF000); // no spatial segmentation given
        w.u8(0xFC);    // parallelism unknown
        w.u8(uint8_t(0xFC | info.chromaFormat));
        w.u8(uint8_t(0xF8 | info.bitDepthLuma));
        w.u8(uint8_t(0xF8 | info.bitDepthChroma));
        w.u16(0); // average frame rate unknown
        // One nested temporal layer gives 0x0F. The low two bits, 3, declare four-byte NAL unit
        // lengths, so samples must carry such prefixes.
        w.u8(uint8_t(info.temporalLayers << 3 | (info.temporalIdNested ? 4 : 0) | 3));
        w.u8(3);
        writeArray(w, 32, vps);
        writeArray(w, 33, sps);
        writeArray(w, 34, pps);
    }
    return w.data();
}

} // namespace isomedia
