/*
 * Checked integer parsing for option values; a refused text leaves the caller's variable
 * unchanged.
 */
#include "option_reading.h"

bool option_int(const QString &text, int lo, int hi, int &out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi)
        return false;
    out = v;
    return true;
}
