#pragma once

// A paging policy: builds layouts and hands them to a LiveSplitController.
// The controller keeps the layout of the policy with the highest type that
// asked last; lower types are turned away.
class SplitOperations
{
public:
    virtual void activate() {}
    // The policy lost, or was refused, the current role.
    virtual void deactivate() {}
    virtual void apply() {}
    virtual void setSplitNum(int count) = 0;
    virtual void prevPage() = 0;
    virtual void nextPage() = 0;
    // Between the single-window view of tile pos and the layout before it.
    virtual void toggleSingle(int pos) = 0;
    // 0 to 2.
    virtual int type() = 0;
    virtual ~SplitOperations() = default;
};
