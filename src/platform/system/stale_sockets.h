#pragma once

namespace platform {

// Removes the Unix socket files in dir whose names pass name_form, that
// belong to this user, were made at least min_age_s seconds ago and on
// which nobody listens any more (a connect is refused): what a killed
// owner left behind. Returns how many were removed.
int remove_stale_sockets(const char *dir, bool (*name_form)(const char *name), int min_age_s);

} // namespace platform
