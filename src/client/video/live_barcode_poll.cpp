/*
 * Gives a worker a sleep that a stop request cuts short and a channel list to copy, both under one
 * mutex.
 */
#include "live_barcode_poll.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

bool live_barcode_poll::wait(int ms)
{
    QMutexLocker lock(&mMutex);
    QDeadlineTimer deadline(ms);
    // A wait may wake without a stop; the fixed deadline then leaves only the remaining time to
    // sleep.
    while (!mStop && !deadline.hasExpired())
        mWake.wait(&mMutex, deadline);
    return !mStop;
}

void live_barcode_poll::requestStop()
{
    QMutexLocker lock(&mMutex);
    mStop = true;
    mWake.wakeAll();
}

bool live_barcode_poll::stopped() const
{
    QMutexLocker lock(&mMutex);
    return mStop;
}

void live_barcode_poll::setChannels(const std::vector<int> &channels)
{
    QMutexLocker lock(&mMutex);
    mChannels = channels;
}

std::vector<int> live_barcode_poll::channels() const
{
    QMutexLocker lock(&mMutex);
    return mChannels;
}
