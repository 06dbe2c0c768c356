#pragma once

#include <vector>

class PluginModule;
class QWidget;

// Module types of the "Module" key.
enum module_type {
    MODULE_LIVE = 0,
    MODULE_OSD = 2,
    MODULE_ENCODE = 3,
    MODULE_LENS = 4,
    MODULE_MOSAIC = 5,
    MODULE_MD = 6,
    MODULE_VLOST = 7,
    MODULE_VHIDE = 8,
    MODULE_VIRTUALLINE = 9,
    MODULE_RETROGRADE = 10,
    MODULE_ABSENT = 11,
    MODULE_STAY = 12,
    MODULE_INVASION = 13,
    MODULE_VIOLATION = 14,
    MODULE_HUMANOID = 15,
    MODULE_PVP = 17,
    MODULE_PLATE = 18,
    MODULE_MULTI_OSD = 19,
    MODULE_SCAN_CODE = 20,
    MODULE_BACKUP = 100,
    MODULE_UNKNOW = 101,
};

// Types below this one are widgets and become pages of the window.
constexpr int kFirstNonWidgetModule = 21;

// One row of the module factory: a module library defines one descriptor per
// module type it serves, and the program lists it in module_table.h.
struct module_descriptor
{
    int type;
    // Creates the module for `type` (the playback class serves two types).
    // A widget module returns its widget through `widget`; the widget has no
    // parent yet.
    PluginModule *(*create)(int type, QWidget **widget);
};

// The rows the window's factory uses; set once by main before the boot.
class module_factory
{
public:
    static void set_table(std::vector<const module_descriptor *> rows);
    static const module_descriptor *find(int type);
};
