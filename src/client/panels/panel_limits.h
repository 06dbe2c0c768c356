#pragma once

// What one configuration load may hold. Recorders send motion grids a few
// dozen cells wide (22 x 18 is common), polygons of at most 20 points and a
// handful of areas, masks or text boxes; these bounds lie far beyond that
// and keep any load drawn in a few milliseconds. A load beyond them is
// refused whole.
constexpr int kMaxGridRows = 128;
constexpr int kMaxGridColumns = 128;
constexpr int kMaxAreaPoints = 128;
// Areas of a region panel, masks of a rectangle panel, text boxes.
constexpr int kMaxAreas = 32;

// True when count is within limit; otherwise logs which bound a load passed.
bool withinPanelLimit(const char *what, long long count, int limit);
