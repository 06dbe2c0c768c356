/*
 * Tests the four bytes at p for MPEG program stream start codes: the shared prefix 00 00 01 first,
 * then the identifying fourth byte.
 */
#include "ps_start_code.h"

static bool prefix(const uint8_t *p)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1;
}

bool IsPackHeader(const uint8_t *p)
{
    return prefix(p) && p[3] == 0xBA;
}

bool IsPsmHeader(const uint8_t *p)
{
    return prefix(p) && p[3] == 0xBC;
}

bool IsAudioPesHeader(const uint8_t *p)
{
    return prefix(p) && p[3] == 0xC0;
}

bool IsPesHeader(const uint8_t *p)
{
    return prefix(p) && (p[3] == 0xBD || p[3] == 0xC0 || p[3] == 0xE0);
}
