#pragma once

// Builds analytics frames byte by byte: a frame header, packed items and the
// point or box blocks they point to.

#include <client/analytics/smart_items.h>
#include <client/common/kuvo_frame_hdr.h>

#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <cstring>
#include <initializer_list>

class smart_frame_builder
{
public:
    explicit smart_frame_builder(uint32_t frameType = 0, uint8_t codec = 0)
    {
        m_hdr.start_code = KUVO_FRAME_STARTCODE;
        m_hdr.frame_type = frameType;
        m_hdr.codec_id = codec;
    }

    // Offset (from the frame's first byte) of the next byte appended.
    uint32_t nextOffset() const { return uint32_t(KUVO_FRAME_HDR_SIZE + m_payload.size()); }

    // An item header and a payload of `length` zero bytes; returns the
    // payload's offset inside the item so fields can be set with put().
    int item(uint32_t type, uint32_t length, uint32_t ruleId = 1, uint32_t word = 0,
             uint32_t magic = SMART_ITEM_MAGIC)
    {
        smart_item_hdr h{magic, word, ruleId, length, type};
        m_payload.append(reinterpret_cast<const char *>(&h), sizeof h);
        const int at = m_payload.size();
        m_payload.append(QByteArray(int(length), '\0'));
        ++m_items;
        return at;
    }

    void put(int payloadAt, int offset, uint32_t v)
    {
        memcpy(m_payload.data() + payloadAt + offset, &v, 4);
    }
    void putPoint(int payloadAt, int offset, int32_t xn, int32_t xd, int32_t yn, int32_t yd)
    {
        for (int32_t v : {xn, xd, yn, yd}) {
            put(payloadAt, offset, uint32_t(v));
            offset += 4;
        }
    }

    // A block of int32 values after the magic; returns its frame offset.
    uint32_t block(const QVector<int32_t> &values, uint32_t magic = SMART_ITEM_MAGIC)
    {
        const uint32_t at = nextOffset();
        m_payload.append(reinterpret_cast<const char *>(&magic), 4);
        for (int32_t v : values)
            m_payload.append(reinterpret_cast<const char *>(&v), 4);
        return at;
    }
    uint32_t rawBlock(const QByteArray &bytes)
    {
        const uint32_t at = nextOffset();
        m_payload.append(bytes);
        return at;
    }

    void raw(const QByteArray &bytes) { m_payload.append(bytes); }
    kuvo_frame_hdr &header() { return m_hdr; }

    QByteArray frame() const
    {
        kuvo_frame_hdr h = m_hdr;
        h.frame_len = uint32_t(m_payload.size());
        h.item_count = m_itemCountSet ? uint32_t(m_itemCount) : m_items;
        QByteArray f(reinterpret_cast<const char *>(&h), sizeof h);
        return f + m_payload;
    }

    // The item count the header claims, instead of the items appended.
    void claimItems(int32_t n)
    {
        m_itemCount = n;
        m_itemCountSet = true;
    }

private:
    kuvo_frame_hdr m_hdr{};
    QByteArray m_payload;
    uint32_t m_items = 0;
    int32_t m_itemCount = 0;
    bool m_itemCountSet = false;
};
