#include "BitReader.h"

namespace isomedia {

BitReader::BitReader(const uint8_t *data, size_t size)
{
    m_rbsp.reserve(size);
    int zeros = 0;
    for (size_t i = 0; i < size; ++i) {
        if (zeros >= 2 && data[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = data[i] == 0 ? zeros + 1 : 0;
        m_rbsp.push_back(data[i]);
    }
}

uint32_t BitReader::bits(int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        uint32_t bit = 0;
        if (m_pos < m_rbsp.size() * 8)
            bit = (m_rbsp[m_pos / 8] >> (7 - m_pos % 8)) & 1;
        else
            m_overrun = true;
        ++m_pos;
        v = (v << 1) | bit;
    }
    return v;
}

uint32_t BitReader::ue()
{
    int leading = 0;
    while (!flag()) {
        if (++leading > 31 || m_overrun) {
            m_overrun = true;
            return 0;
        }
    }
    if (leading == 0)
        return 0;
    return ((1u << leading) - 1) + bits(leading);
}

void BitReader::skip(size_t count)
{
    m_pos += count;
    if (m_pos > m_rbsp.size() * 8)
        m_overrun = true;
}

} // namespace isomedia
