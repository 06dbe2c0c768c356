#pragma once

// Reads the bits of a parameter set's payload, emulation-prevention bytes
// removed. Reading past the end sets a flag and yields zeros, so parsers
// check ok() once at the end instead of at every field.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace isomedia {

class BitReader
{
public:
    BitReader(const uint8_t *data, size_t size);

    uint32_t bits(int count); // count <= 32
    bool flag() { return bits(1) != 0; }
    uint32_t ue();
    void skip(size_t count);
    bool ok() const { return !m_overrun; }

private:
    std::vector<uint8_t> m_rbsp;
    size_t m_pos = 0; // in bits
    bool m_overrun = false;
};

} // namespace isomedia
