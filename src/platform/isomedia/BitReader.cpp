/*
 * Reads bit fields and Exp-Golomb codes through one cursor, m_pos, counted in bits. Running out of
 * data sets a flag that stays set until Init(), so a parser can read a whole structure and test
 * Ok() once at the end. RbspReader strips its input into m_rbsp first and then points the same
 * cursor at that copy.
 */
#include "BitReader.h"

namespace isomedia {

void BitReader::Init(const uint8_t *data, int length)
{
    m_data = data;
    // The upper bound keeps length * 8 inside an int; a null, empty or larger range leaves zero
    // bits to read.
    m_bits = data && length > 0 && length < (1 << 27) ? length * 8 : 0;
    m_pos = 0;
    m_failed = false;
    m_overrun = false;
}

void BitReader::Skip(int n)
{
    if (n <= 0)
        return;
    if (n > BitsLeft()) {
        m_overrun = true;
        m_pos = m_bits;
        return;
    }
    m_pos += n;
}

uint32_t BitReader::Read1()
{
    if (m_pos >= m_bits) {
        m_overrun = true;
        return 0;
    }
    // At m_pos 10 this takes byte 1 and shifts it right by 5.
    uint32_t bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u;
    ++m_pos;
    return bit;
}

uint32_t BitReader::Read(int n)
{
    if (n <= 0)
        return 0;
    if (n > 32)
        n = 32;
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 1 | Read1();
    return v;
}

uint32_t BitReader::ReadUe()
{
    if (m_pos >= m_bits) {
        m_overrun = true;
        return 0;
    }
    int zeros = 0;
    // The loop also consumes the 1 that ends the zeros. For 00101 it counts two zeros, and the
    // suffix 01 then gives 3 + 1 = 4.
    while (m_pos < m_bits && Read1() == 0)
        ++zeros;
    if (zeros == 0)
        return 0;
    if (zeros >= 32) {
        m_failed = true;
        return 0;
    }
    if (BitsLeft() < zeros) {
        m_overrun = true;
        m_pos = m_bits;
        return 0;
    }
    return ((1u << zeros) - 1u) + Read(zeros);
}

int32_t BitReader::ReadSe()
{
    uint32_t v = ReadUe();
    // Codes 1, 2, 3, 4 become 1, -1, 2, -2.
    int64_t s = (v & 1u) ? (static_cast<int64_t>(v) + 1) / 2 : -static_cast<int64_t>(v / 2);
    return static_cast<int32_t>(s);
}

RbspReader::RbspReader(const uint8_t *data, size_t size) : m_rbsp(size)
{
    int length = size < (1u << 26) ? static_cast<int>(size) : (1 << 26);
    int n = RemoveEmulationPrevention(data, length, m_rbsp.data(), length);
    Init(m_rbsp.data(), n);
}

int RemoveEmulationPrevention(const uint8_t *data, int length, uint8_t *out, int out_size)
{
    if (!data || !out || length <= 0 || out_size <= 0)
        return 0;
    int n = 0;
    int zeros = 0;
    for (int i = 0; i < length && n < out_size; ++i) {
        uint8_t b = data[i];
        // The count restarts after a dropped byte, so 00 00 03 00 00 03 loses both 03 bytes.
        if (zeros >= 2 && b == 0x03) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out[n++] = b;
    }
    return n;
}

} // namespace isomedia
