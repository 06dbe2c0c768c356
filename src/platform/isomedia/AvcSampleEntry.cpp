/*
 * Builds the "avc1" sample entry of an H.264 track, with its "avcC" decoder record, from one SPS
 * and one PPS. parseSps() reads only as far into the SPS as the record needs. Parameter sets that
 * fail the checks give an empty vector, so callers must test for that.
 */
#include "BitReader.h"
#include "BoxWriter.h"
#include "SampleEntry.h"
#include "VisualSampleEntry.h"

namespace isomedia {

namespace {

struct AvcSpsInfo
{
    uint8_t profile = 0;
    uint8_t compatibility = 0;
    uint8_t level = 0;
    // 4:2:0, which H.264 infers for profiles whose SPS lacks the field.
    uint32_t chromaFormat = 1;
    uint32_t bitDepthLuma = 0; // minus 8
    uint32_t bitDepthChroma = 0;
};

bool hasChromaFields(uint8_t profile)
{
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

// Every profile beyond Baseline, Main and Extended carries the chroma and
// bit-depth fields in the record.
bool recordHasHighFields(uint8_t profile)
{
    // Wider than hasChromaFields(): a profile in neither list, such as 144, gets these record
    // fields from the defaults of AvcSpsInfo.
    return profile != 66 && profile != 77 && profile != 88;
}

bool parseSps(ByteView sps, AvcSpsInfo *out)
{
    if (sps.size < 4 || (sps.data[0] & 0x1F) != 7)
        return false;
    out->profile = sps.data[1];
    out->compatibility = sps.data[2];
    out->level = sps.data[3];
    RbspReader r(sps.data + 4, sps.size - 4);
    if (r.ReadUe() > 31)
        return false;
    if (hasChromaFields(out->profile)) {
        out->chromaFormat = r.ReadUe();
        if (out->chromaFormat > 3)
            return false;
        // This one-bit flag is present only with format 3 and must be consumed, or the bit depths
        // would be read one bit off.
        if (out->chromaFormat == 3)
            r.Read1();
        out->bitDepthLuma = r.ReadUe();
        out->bitDepthChroma = r.ReadUe();
        // At most 14 bits a sample; 6 also fits the three bits the record leaves below 0xF8.
        if (out->bitDepthLuma > 6 || out->bitDepthChroma > 6)
            return false;
    }
    return r.Ok();
}

} // namespace

std::vector<uint8_t> makeAvcSampleEntry(uint16_t width, uint16_t height, ByteView sps, ByteView pps)
{
    AvcSpsInfo info;
    if (!parseSps(sps, &info) || pps.size < 2 || pps.size > 0xFFFF || sps.size > 0xFFFF ||
        (pps.data[0] & 0x1F) != 8)
        return {};
    BoxWriter w;
    {
        // Both boxes end with this block, avcC before avc1, ahead of the read of w.data().
        BoxWriter::Box entry(w, "avc1");
        writeVisualSampleEntryFields(w, width, height);
        BoxWriter::Box avcc(w, "avcC");
        w.u8(1);
        w.u8(info.profile);
        w.u8(info.compatibility);
        w.u8(info.level);
        w.u8(0xFC | 3); // 4-byte lengths
        // The low five bits count the SPSs, here one; the upper three are reserved ones.
        w.u8(0xE0 | 1);
        w.u16(uint16_t(sps.size));
        w.bytes(sps.data, sps.size);
        w.u8(1);
        w.u16(uint16_t(pps.size));
        w.bytes(pps.data, pps.size);
        if (recordHasHighFields(info.profile)) {
            w.u8(uint8_t(0xFC | info.chromaFormat));
            w.u8(uint8_t(0xF8 | info.bitDepthLuma));
            w.u8(uint8_t(0xF8 | info.bitDepthChroma));
            // No SPS extensions follow.
            w.u8(0);
        }
    }
    return w.data();
}

} // namespace isomedia
