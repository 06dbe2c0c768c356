#pragma once

#include <client/overlay/ratio_point.h>
#include <client/overlay/ratio_rect.h>

// Digital zoom steps on the shown part of the picture, results on
// denominator 1000 (truncated); the part never leaves the picture and is
// never narrower than 0.008 unless it touches the far edge.
// One wheel step in: 7/8 of the part around the point under the cursor.
ratio_rect zoomInRatioRect(const ratio_rect &zoom, const ratio_point &cursor);
// One wheel step out: 8/7 of the part.
ratio_rect zoomOutRatioRect(const ratio_rect &zoom, const ratio_point &cursor);
// Drag: the part moves by press - cursor, kept inside the picture.
ratio_rect moveRatioRect(const ratio_rect &zoom, const ratio_point &press,
                         const ratio_point &cursor);
