/*
 * Hands back the geometry it was given and ignores the canvas size.
 */
#include "identity_placement.h"

QRect identityPlacement(const QRect &geometry, const QSize &)
{
    return geometry;
}
