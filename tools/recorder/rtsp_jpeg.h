#pragma once

#include <QByteArray>
#include <QVector>

#include "rtsp_rtp.h"

// What RFC 2435 carries of a baseline JPEG picture.
struct jpeg_parts
{
    uint8_t type = 1; // 0 for 4:2:2, 1 for 4:2:0 sampling
    uint16_t width = 0;
    uint16_t height = 0;
    QByteArray qtables; // 64 bytes per 8-bit table, tables 0 and 1 in order
    QByteArray scan;    // the entropy-coded data, without the EOI
};

// Reads a baseline JPEG (SOF0, 8-bit tables, 3 components, no restart
// markers); false for anything RFC 2435 cannot carry.
bool jpeg_read(const QByteArray &jpeg, jpeg_parts *out);

// The pictures of a Motion JPEG file (JPEGs back to back).
QVector<QByteArray> jpeg_split(const QByteArray &stream);

// A picture as RFC 2435 payloads with Q 255 and its tables in band in the
// first packet; the marker on the last.
QVector<rtp_piece> rtp_pack_jpeg(const jpeg_parts &jpeg, int max_payload);
