#pragma once

#include "SplitConfig.h"

#include <QObject>

class SplitOperations;

// Publishes the layout of the current paging policy through splitChanged.
class LiveSplitController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kOpsTypes = 3;

    explicit LiveSplitController(QObject *parent);

    // Publishes a layout for ops; false when a policy of a higher type holds
    // the current role. An invalid layout ends the process.
    bool setSplit(SplitOperations *ops, const SplitConfig &splitConfig);
    void registerOps(SplitOperations *ops);

    void nextPage();
    void prevPage();
    void setSplitNum(int count);

    const SplitConfig &splitConfig() const { return mSplitConfig; }

signals:
    // Emitted before the controller stores the new layout.
    void splitChanged(SplitConfig config);

private:
    SplitOperations *currentOps() const;

    SplitOperations *mSplitOps[kOpsTypes] = {nullptr, nullptr, nullptr};
    int mCurrOpsType = 0;
    SplitConfig mSplitConfig;
};
