/*
 * Reads bits from the highest of each byte down, along with Exp-Golomb codes, all moving one
 * shared position. Read1 past the end gives 0 and sets m_overrun.
 */
#include "BitReader.h"

void BitReader::Init(const uint8_t *data, int length)
{
    m_data = data;
    // The limit keeps length * 8 within an int; data outside it counts as empty.
    m_bits = data && length > 0 && length < (1 << 27) ? length * 8 : 0;
    m_pos = 0;
    m_failed = false;
    m_overrun = false;
}

void BitReader::Skip(int n)
{
    if (n <= 0)
        return;
    m_pos = n >= BitsLeft() ? m_bits : m_pos + n;
}

uint32_t BitReader::Read1()
{
    if (m_pos >= m_bits) {
        m_overrun = true;
        return 0;
    }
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
    int zeros = 0;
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
    // The bits 00101 have two leading zeros: 3 plus the next two bits, worth 1, makes 4.
    return ((1u << zeros) - 1u) + Read(zeros);
}

int32_t BitReader::ReadSe()
{
    uint32_t v = ReadUe();
    // Odd codes are positive and even ones negative: 3 becomes 2 and 4 becomes -2.
    int64_t s = (v & 1u) ? (static_cast<int64_t>(v) + 1) / 2 : -static_cast<int64_t>(v / 2);
    return static_cast<int32_t>(s);
}
