/*
 * Turns a zero-based channel index into its label, so 3 gives D4.
 */
#include "channel_name.h"

QString channelName(int chn)
{
    return QString::asprintf("D%d", chn + 1);
}
