#include "VisualSampleEntry.h"

namespace isomedia {

void writeVisualSampleEntryFields(BoxWriter &w, uint16_t width, uint16_t height)
{
    w.zeros(6);
    w.u16(1); // data reference index
    w.zeros(16);
    w.u16(width);
    w.u16(height);
    w.u32(0x00480000); // 72 dpi
    w.u32(0x00480000);
    w.u32(0);
    w.u16(1);    // frame count
    w.zeros(32); // compressor name
    w.u16(0x0018);
    w.u16(0xFFFF);
}

} // namespace isomedia
