#pragma once

#include "SplitOperations.h"

#include <vector>

class LiveSplitController;

// The live view's paging: pages of mSplitNum channels through all channels
// of the recorder, and the single-window view of one tile.
class LiveSplitDefault : public SplitOperations
{
public:
    explicit LiveSplitDefault(LiveSplitController *controller);

    void activate() override;
    void apply() override;
    void setSplitNum(int count) override;
    void prevPage() override;
    void nextPage() override;
    void toggleSingle(int pos) override;
    int type() override { return 0; }

private:
    LiveSplitController *mController;
    std::vector<int> mChannels;
    int mCurIndex = 0;
    int mSplitNum = 0;
    int mLastSplitNum = 4;
    int mSingleOffset = 0;
};
