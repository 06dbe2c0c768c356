#pragma once

#include <cstdint>

// Start codes of an MPEG program stream (ISO/IEC 13818-1); each test needs
// four readable bytes at p.
bool IsPackHeader(const uint8_t *p);     // 00 00 01 BA
bool IsPsmHeader(const uint8_t *p);      // 00 00 01 BC
bool IsAudioPesHeader(const uint8_t *p); // 00 00 01 C0
bool IsPesHeader(const uint8_t *p);      // 00 00 01 BD, C0 or E0
