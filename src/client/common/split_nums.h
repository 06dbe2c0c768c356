#pragma once

#include <vector>

// The window counts a live or playback view may show, in ascending order.
const std::vector<int> &supportedSplitNums();

// The supported count used for a requested count: at least 1, at most 36,
// otherwise the first supported count not below it.
int fitSplitNum(int n);
bool isSupportedSplitNum(int n);
