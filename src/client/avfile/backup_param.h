#pragma once

#include <QDateTime>
#include <QList>

// One export as the page asked for it: the channels in request order, the
// recorder's record-type mask and the time range (local time).
struct backup_param
{
    QList<int> chns;
    int rec_inquiry_type = 0;
    QDateTime start;
    QDateTime stop;
};
