/*
 * Turns a start index and a tile count into a page of channels and hands its layout to the
 * controller. The commands only move mCurIndex or mSplitNum and then call apply, which pulls the
 * start back into range.
 */
#include "LiveSplitDefault.h"

#include "LiveSplitController.h"
#include "SplitConfig.h"

#include <client/common/device_login.h>
#include <client/common/process_end.h>
#include <client/common/split_nums.h>
#include <client/common/user_config.h>

#include <algorithm>

LiveSplitDefault::LiveSplitDefault(LiveSplitController *controller) : mController(controller)
{
    const device_login_info login = device_login::get();
    for (int chn = 0; chn < login.ChnNum; ++chn)
        mChannels.push_back(chn);
    mSplitNum =
        fitSplitNum(std::min(user_config::instance()->default_live_wnd_num(), login.LiveNum));
}

void LiveSplitDefault::activate()
{
    mCurIndex = 0;
    mController->registerOps(this);
    apply();
}

void LiveSplitDefault::apply()
{
    const int total = int(mChannels.size());
    // With 10 channels and 4 tiles a start of 8 becomes 6, so the last page is full. With 3
    // channels it becomes -1, then 0, and the fourth tile gets -1.
    if (mCurIndex + mSplitNum > total)
        mCurIndex = total - mSplitNum;
    if (mCurIndex < 0)
        mCurIndex = 0;
    std::vector<int> page;
    for (int i = 0; i < mSplitNum; ++i) {
        const int index = mCurIndex + i;
        page.push_back(index < total ? mChannels[size_t(index)] : -1);
    }
    mController->setSplit(this, buildSplitConfig(page));
    if (mSplitNum != 1)
        mLastSplitNum = mSplitNum;
}

void LiveSplitDefault::setSplitNum(int count)
{
    if (count == mSplitNum)
        return;
    if (!isSupportedSplitNum(count)) {
        qWarning("Invalid split num %d.", count);
        return;
    }
    LUMI_ASSERT(mCurIndex != -1);
    mSplitNum = count;
    apply();
}

void LiveSplitDefault::prevPage()
{
    // From 0 this wraps to the last page: 10 - 4 = 6.
    if (mCurIndex == 0)
        mCurIndex = int(mChannels.size());
    mCurIndex -= mSplitNum;
    apply();
}

void LiveSplitDefault::nextPage()
{
    const int start = mCurIndex + mSplitNum;
    mCurIndex = start < int(mChannels.size()) ? start : 0;
    apply();
}

void LiveSplitDefault::toggleSingle(int pos)
{
    if (mSplitNum == 1) {
        mSplitNum = mLastSplitNum;
        // Undoes the step into the single view: start 4 and pos 2 showed index 6, and 6 - 2 is 4
        // again.
        mCurIndex -= mSingleOffset;
    } else {
        mCurIndex += pos;
        mSingleOffset = pos;
        mSplitNum = 1;
    }
    apply();
}
