#pragma once

#include <client/overlay/ratio_value.h>

#include <QJsonValue>

// A fraction of the picture read from the page, on denominator 1000. Values
// outside 0..1 are clamped first so that no product can overflow; the
// conversion runs in double and truncates toward zero.
ratio_value pageFraction(const QJsonValue &value);
