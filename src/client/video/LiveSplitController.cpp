/*
 * Decides which paging policy may set the layout and forwards page commands to it. mSplitOps has
 * one slot per type and mCurrOpsType names the slot in charge, which setSplit hands over by rank.
 * A policy must be registered in that slot before a page command arrives, or currentOps asserts.
 */
#include "LiveSplitController.h"

#include "SplitOperations.h"

#include <client/common/process_end.h>

LiveSplitController::LiveSplitController(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<SplitConfig>("SplitConfig");
}

bool LiveSplitController::setSplit(SplitOperations *ops, const SplitConfig &splitConfig)
{
    LUMI_ASSERT(validSplitConfig(splitConfig));
    registerOps(ops);
    const int type = ops ? ops->type() : -1;
    if (type < 0 || type >= kOpsTypes)
        return false;
    if (SplitOperations *current = mSplitOps[mCurrOpsType]) {
        // While type 2 is in charge, type 0 is deactivated and its layout is not published, though
        // it stays registered.
        if (type < mCurrOpsType) {
            ops->deactivate();
            return false;
        }
        if (current != ops)
            current->deactivate();
    }
    // An equal layout is not announced again, but ops still takes the role.
    if (splitConfig != mSplitConfig) {
        emit splitChanged(splitConfig);
        mSplitConfig = splitConfig;
    }
    mCurrOpsType = type;
    return true;
}

void LiveSplitController::registerOps(SplitOperations *ops)
{
    if (!ops || ops->type() < 0 || ops->type() >= kOpsTypes) {
        qCritical("Invalid param.");
        return;
    }
    mSplitOps[ops->type()] = ops;
}

SplitOperations *LiveSplitController::currentOps() const
{
    LUMI_ASSERT(mSplitOps[mCurrOpsType] != NULL);
    return mSplitOps[mCurrOpsType];
}

void LiveSplitController::nextPage()
{
    currentOps()->nextPage();
}

void LiveSplitController::prevPage()
{
    currentOps()->prevPage();
}

void LiveSplitController::setSplitNum(int count)
{
    currentOps()->setSplitNum(count);
}
