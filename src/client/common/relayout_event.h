#pragma once

#include <QEvent>

class QObject;

// Posted to every widget of the window when the window moved: tiles and views
// re-place their overlay windows on it.
constexpr QEvent::Type RELAYOUT_EVENT = QEvent::Type(QEvent::User + 1);

// Posts RELAYOUT_EVENT to `root` and every widget below it.
void postRelayoutEvent(QObject *root);
