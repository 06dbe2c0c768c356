// Qt Widgets' most used headers over the Gui ones: the precompiled header
// of the widget code.
#pragma once

#include "pch_qt_gui.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidget>
