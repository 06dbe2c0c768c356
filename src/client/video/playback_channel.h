#pragma once

#include "tile_channel.h"

// What the playback view keeps per device channel: only the wall's entry.
// The GUI thread writes the fields; the playback service's worker reads them.
struct playback_channel : tile_channel
{
};
