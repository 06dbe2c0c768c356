#pragma once

#include <cstdint>

namespace playsdk {

// Encodes an I420 picture (limited range, no row padding) as a JPEG file.
bool write_jpeg_i420(const uint8_t *i420, int width, int height, const char *path);

} // namespace playsdk
