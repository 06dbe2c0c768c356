/*
 * Lets a count equal to the limit pass and logs only refusals.
 */
#include "panel_limits.h"

#include <QtGlobal>

bool withinPanelLimit(const char *what, long long count, int limit)
{
    if (count <= limit)
        return true;
    qCritical("Refused: %lld %s, at most %d.", count, what, limit);
    return false;
}
