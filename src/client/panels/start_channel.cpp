/*
 * Shifts the page's channel number to a zero base, so 1 becomes 0.
 */
#include "start_channel.h"

int startChannel(const QJsonObject &data)
{
    return data.value("Channel").toInt(9999) - 1;
}
