#pragma once

#include <cstdint>

// JPEG over RTP (RFC 2435): the standard tables its receivers and senders
// assume, and the headers a receiver puts in front of the scan data.

// Luminance and chrominance quantization tables for Q 1..99 (zigzag order,
// as a DQT segment holds them).
void jpeg_make_quant_tables(int q, uint8_t luma[64], uint8_t chroma[64]);

struct JpegHeaderParams
{
    int type = 0;   // RTP JPEG type; bit 0: 4:2:0 (else 4:2:2)
    int width = 0;  // pixels
    int height = 0; // pixels
    int restartInterval = 0;
    int tableCount = 0;            // quantization tables, 0..2
    const uint8_t *tables[2] = {}; // 64 or 128 bytes each
    int precision[2] = {};         // 0: 8-bit entries, 1: 16-bit
};

// The most bytes jpeg_write_headers writes.
constexpr int kJpegMaxHeaders = 1024;

// SOI, APP0 (JFIF), DRI, DQT, SOF0, the four Huffman tables and SOS; the
// number of bytes written.
int jpeg_write_headers(const JpegHeaderParams &p, uint8_t *out);
