#pragma once

#include <QByteArray>
#include <QVector>

#include <cstdint>

// One RTP payload of a frame, with its marker and header extension.
struct rtp_piece
{
    QByteArray payload;
    bool marker = false;
    uint16_t ext_profile = 0; // 0: no extension
    QByteArray ext_data;      // a whole number of 32-bit words
};

// One RTP packet (RFC 3550, version 2, no CSRC).
QByteArray rtp_build(uint8_t payload_type, uint16_t sequence, uint32_t timestamp, uint32_t ssrc,
                     const rtp_piece &piece);

// The NAL units of an Annex-B stream, without their start codes.
QVector<QByteArray> annexb_units(const QByteArray &stream);

// A picture as RFC 6184 (H.264) or RFC 7798 (H.265) payloads: one packet per
// unit, fragmentation units for larger ones; access unit delimiters are left
// out; the marker is on the picture's last packet.
QVector<rtp_piece> rtp_pack_h26x(const QByteArray &annexb, bool hevc, int max_payload);

// A picture of the Pxh variant: the whole Annex-B picture with a 16-byte
// trailer (magic, a word not read, frame number, the number of its group's
// key frame) as one NAL unit, fragmented as FU-A when it does not fit.
QVector<rtp_piece> rtp_pack_pxh(const QByteArray &annexb, uint32_t frame_no, uint32_t key_no,
                                int max_payload);

// A recorder frame (header and payload) cut into pieces for the combined
// recording stream; each carries the 0xC4DB extension: flags (0x40 first,
// 0x80 last), stream, channel as little-endian 16 bits, and 12 zero bytes.
QVector<rtp_piece> rtp_pack_kuvocomb(const QByteArray &frame, int channel, int stream,
                                     int max_payload);

// Data cut into consecutive pieces, the marker on the last (metadata).
QVector<rtp_piece> rtp_pack_chunks(const QByteArray &data, int max_payload);

// The header fields of RTP packets a client sends.
struct rtp_header_view
{
    uint8_t payload_type = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    QByteArray payload;
};
// Reads an RTP packet (CSRC, extension and padding skipped); false when it is not one.
bool rtp_parse(const QByteArray &packet, rtp_header_view *out);
