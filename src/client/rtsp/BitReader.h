#pragma once

#include <cstdint>

// Reads bits most significant first from a byte range, never outside it; bits
// past the end read as 0. An Exp-Golomb code of 32 or more leading zeros
// cannot be held in 32 bits: it reads 0 and marks the reader failed.
class BitReader
{
public:
    void Init(const uint8_t *data, int length);
    int BitsUsed() const { return m_pos; }
    int BitsLeft() const { return m_bits - m_pos; }
    void Skip(int n);
    uint32_t Read(int n);
    uint32_t Read1();
    uint32_t ReadUe();
    int32_t ReadSe();
    bool Failed() const { return m_failed; }
    // A read wanted bits beyond the end.
    bool Overrun() const { return m_overrun; }

private:
    const uint8_t *m_data = nullptr;
    int m_bits = 0;
    int m_pos = 0;
    bool m_failed = false;
    bool m_overrun = false;
};
