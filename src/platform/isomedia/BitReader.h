#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace isomedia {

// The one reader of H.264/H.265 bit syntax, for the RTSP client's
// parameter-set and slice-header reading and the MP4 writer's decoder
// configuration records. Reads bits most significant first from a byte range,
// never outside it: a bit wanted past the end reads as 0 and marks an
// overrun. An Exp-Golomb code of 32 or more leading zeros cannot be held in
// 32 bits: it reads 0 and marks the reader failed.
class BitReader
{
public:
    void Init(const uint8_t *data, int length);
    int BitsUsed() const { return m_pos; }
    int BitsLeft() const { return m_bits - m_pos; }
    void Skip(int n);
    uint32_t Read(int n); // n <= 32
    uint32_t Read1();
    uint32_t ReadUe();
    int32_t ReadSe();
    bool Failed() const { return m_failed; }
    // A read wanted bits beyond the end.
    bool Overrun() const { return m_overrun; }
    // Every read so far was whole.
    bool Ok() const { return !m_failed && !m_overrun; }

private:
    const uint8_t *m_data = nullptr;
    int m_bits = 0;
    int m_pos = 0;
    bool m_failed = false;
    bool m_overrun = false;
};

// A reader over its own copy of a NAL unit's payload without the
// emulation-prevention bytes.
class RbspReader : public BitReader
{
public:
    RbspReader(const uint8_t *data, size_t size);

private:
    std::vector<uint8_t> m_rbsp;
};

// Copies at most out_size bytes of data without the emulation-prevention
// bytes (a 0x03 right after two zero bytes); the copied length, 0 when
// nothing is left.
int RemoveEmulationPrevention(const uint8_t *data, int length, uint8_t *out, int out_size);

} // namespace isomedia
