#pragma once

// Builds boxes in memory, big-endian, with sizes patched when a box ends.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace isomedia {

class BoxWriter
{
public:
    // Scoped box: writes the header on construction, its size on destruction.
    class Box
    {
    public:
        Box(BoxWriter &w, const char *type);
        Box(BoxWriter &w, const char *type, uint8_t version, uint32_t flags);
        ~Box();
        Box(const Box &) = delete;
        Box &operator=(const Box &) = delete;

    private:
        BoxWriter &m_w;
        size_t m_start;
    };

    void u8(uint8_t v) { m_buf.push_back(v); }
    void u16(uint16_t v);
    void u24(uint32_t v);
    void u32(uint32_t v);
    void u64(uint64_t v);
    void fourcc(const char *type);
    void bytes(const uint8_t *data, size_t size);
    void zeros(size_t count);

    const std::vector<uint8_t> &data() const { return m_buf; }
    size_t size() const { return m_buf.size(); }

private:
    std::vector<uint8_t> m_buf;
};

} // namespace isomedia
