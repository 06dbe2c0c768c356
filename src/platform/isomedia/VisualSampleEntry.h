#pragma once

#include "BoxWriter.h"

namespace isomedia {

// The fields every video sample entry shares, written after its box header.
void writeVisualSampleEntryFields(BoxWriter &w, uint16_t width, uint16_t height);

} // namespace isomedia
