#pragma once

#include <cstdint>

// Copies at most out_size bytes of data without the emulation-prevention
// bytes (a 0x03 right after two zero bytes); the copied length, 0 when
// nothing is left.
int RemoveEmulationPrevention(const uint8_t *data, int length, uint8_t *out, int out_size);
// Position of the highest set bit (0 for 0 and 1).
int FloorLog2(uint32_t v);
// 4 for 00 00 00 01, 3 for 00 00 01 at the start of data, else 0.
int StartCodeLength(const uint8_t *data, int length);
// Index of the next start code at or after from (its first zero byte), its
// length in *code_len; -1 when there is none.
int FindStartCode(const uint8_t *data, int length, int from, int *code_len);
// The next unit of an aggregation packet (H.264 STAP-A, H.265 AP): each one
// behind its 16-bit size, from *offset. Sets *unit and *size and moves
// *offset past the unit; false when the size is missing, 0 or too large.
bool NextAggregatedUnit(const uint8_t *packet, int length, int *offset, const uint8_t **unit,
                        int *size);
