/*
 * Holds the allowed window counts in one sorted list, which both binary searches below depend on.
 */
#include "split_nums.h"

#include <algorithm>

const std::vector<int> &supportedSplitNums()
{
    static const std::vector<int> *nums = new std::vector<int>{1, 4, 6, 8, 9, 10, 16, 25, 36};
    return *nums;
}

int fitSplitNum(int n)
{
    const std::vector<int> &nums = supportedSplitNums();
    if (n <= 0)
        return nums.front();
    if (n >= nums.back())
        return nums.back();
    // The checks above guarantee a match here: 5 gives 6, 17 gives 25.
    return *std::lower_bound(nums.begin(), nums.end(), n);
}

bool isSupportedSplitNum(int n)
{
    const std::vector<int> &nums = supportedSplitNums();
    return std::binary_search(nums.begin(), nums.end(), n);
}
