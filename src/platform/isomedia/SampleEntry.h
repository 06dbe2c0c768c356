#pragma once

// The sample entries the writer can put into a track's 'stsd'. Each builder
// reads what its configuration record needs from the parameter sets and
// refuses sets it cannot parse.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace isomedia {

struct ByteView
{
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// Complete 'avc1' box with its 'avcC'; empty on unparsable sets.
std::vector<uint8_t> makeAvcSampleEntry(uint16_t width, uint16_t height, ByteView sps,
                                        ByteView pps);
// Complete 'hvc1' box with its 'hvcC'; empty on unparsable sets.
std::vector<uint8_t> makeHevcSampleEntry(uint16_t width, uint16_t height, ByteView vps,
                                         ByteView sps, ByteView pps);

enum class G711Law { ALaw, MuLaw };
// 'alaw' or 'ulaw' audio entry, 8 bits per sample, no child boxes.
std::vector<uint8_t> makeG711SampleEntry(G711Law law, uint32_t sampleRate, uint16_t channels);

} // namespace isomedia
