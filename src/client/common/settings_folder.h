#pragma once

#include <QString>

// Whether a folder setting's text can name a folder: empty when it can
// (an existing folder, or a path that does not exist yet and may be made),
// else why not. A value that is kept only to fall back to the default at
// every read would hide the user's mistake, so it is refused when stored.
QString settings_folder_fault(const QString &path);
