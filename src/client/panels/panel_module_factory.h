#pragma once

#include <client/common/PluginModule.h>

#include <QWidget>

// The factory row's create function of a panel module: a panel without a
// parent (the window adopts it), which is both the page and the module.
template <class Panel>
PluginModule *createPanelModule(int, QWidget **widget)
{
    auto *panel = new Panel(nullptr);
    *widget = panel;
    return panel;
}
