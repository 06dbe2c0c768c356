/*
 * Appends big-endian values to one growing buffer and nests boxes by C++ scope. A Box writes a
 * zero size and its type when constructed, and its destructor fills in the size. Inner boxes are
 * destroyed first, so a parent's size covers its finished children.
 */
#include "BoxWriter.h"

namespace isomedia {

BoxWriter::Box::Box(BoxWriter &w, const char *type) : m_w(w), m_start(w.size())
{
    w.u32(0);
    w.fourcc(type);
}

BoxWriter::Box::Box(BoxWriter &w, const char *type, uint8_t version, uint32_t flags) : Box(w, type)
{
    w.u8(version);
    w.u24(flags);
}

BoxWriter::Box::~Box()
{
    // m_start is an offset because appending may move the buffer. The size includes the header:
    // four payload bytes give 12.
    const uint32_t size = static_cast<uint32_t>(m_w.size() - m_start);
    uint8_t *p = m_w.m_buf.data() + m_start;
    p[0] = uint8_t(size >> 24);
    p[1] = uint8_t(size >> 16);
    p[2] = uint8_t(size >> 8);
    p[3] = uint8_t(size);
}

void BoxWriter::u16(uint16_t v)
{
    u8(uint8_t(v >> 8));
    u8(uint8_t(v));
}

void BoxWriter::u24(uint32_t v)
{
    u8(uint8_t(v >> 16));
    u16(uint16_t(v));
}

void BoxWriter::u32(uint32_t v)
{
    u16(uint16_t(v >> 16));
    u16(uint16_t(v));
}

void BoxWriter::u64(uint64_t v)
{
    u32(uint32_t(v >> 32));
    u32(uint32_t(v));
}

void BoxWriter::fourcc(const char *type)
{
    bytes(reinterpret_cast<const uint8_t *>(type), 4);
}

void BoxWriter::bytes(const uint8_t *data, size_t size)
{
    m_buf.insert(m_buf.end(), data, data + size);
}

void BoxWriter::zeros(size_t count)
{
    m_buf.insert(m_buf.end(), count, 0);
}

} // namespace isomedia
