#pragma once

#include <QString>

// The version the service reports to pages ("3.0.0.1" until the version
// file says otherwise).
extern QString plugin_version;

// Reads "Version" of the version file beside the executable's folder into
// plugin_version; always true.
bool load_version();

// executable folder + "/../resource/" + "version.json"
QString version_file_path();
