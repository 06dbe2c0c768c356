#pragma once

#include <client/overlay/ratio_rect.h>

// The square box, centred in the picture, whose area is part/whole of the
// picture's, on denominator 1000 (truncated).
ratio_rect centredRatioRect(int part, int whole);
