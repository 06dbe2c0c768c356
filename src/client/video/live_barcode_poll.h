#pragma once

#include <QMutex>
#include <QPointer>
#include <QWaitCondition>

#include <vector>

class LiveWidget;

// What one run of the live view's scan-code poller shares with the view. The
// poller holds it to its end; the view may be gone by then, stop only wakes
// it, and its results reach the view through the guarded pointer on the GUI
// thread.
struct live_barcode_poll
{
    QPointer<LiveWidget> view;

    // Sleeps up to ms; false once stopped.
    bool wait(int ms);
    void requestStop();
    bool stopped() const;

    void setChannels(const std::vector<int> &channels);
    std::vector<int> channels() const;

private:
    mutable QMutex mMutex;
    QWaitCondition mWake;
    bool mStop = false;
    std::vector<int> mChannels; // the shown channels, ascending
};
