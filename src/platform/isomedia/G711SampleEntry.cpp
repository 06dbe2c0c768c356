/*
 * Builds a complete G.711 audio sample entry, whose inner scope must end before the buffer is
 * returned so that the size is filled in.
 */
#include "BoxWriter.h"
#include "SampleEntry.h"

namespace isomedia {

std::vector<uint8_t> makeG711SampleEntry(G711Law law, uint32_t sampleRate, uint16_t channels)
{
    BoxWriter w;
    {
        BoxWriter::Box entry(w, law == G711Law::ALaw ? "alaw" : "ulaw");
        w.zeros(6);
        w.u16(1); // data reference index
        w.zeros(8);
        w.u16(channels);
        w.u16(8); // bits per sample
        w.u16(0);
        w.u16(0);
        // The rate is 16.16 fixed point: 8000 becomes 0x1F400000.
        w.u32(sampleRate << 16);
    }
    return w.data();
}

} // namespace isomedia
