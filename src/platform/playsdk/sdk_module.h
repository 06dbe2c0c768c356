#pragma once

#include "sdk_module_table.h"

#include <string>
#include <vector>

namespace playsdk {

// The loader's side of the decoder module: the program links this instead of
// the SDK itself and opens the module with its first port. The module is
// taken from fixed places only (beside the executable, else the build's
// program folder), never from a path the environment names, and stays loaded
// until the process ends: its threads may run as long as the process does.
class sdk_module
{
public:
    // The module's table, opened by the first call from any thread; null
    // when it cannot be opened, which is logged once.
    static const z7_sdk_table *get();
    // The table when an earlier call opened it, else null; never opens.
    static const z7_sdk_table *loaded();

    // Where the module is looked for, in order.
    static std::vector<std::string> candidates();
    // Opens one file as the module and takes its table; null with the reason
    // in *error when the file is missing, is no module of ours or is of
    // another version.
    static const z7_sdk_table *open(const std::string &path, std::string *error);
};

} // namespace playsdk
