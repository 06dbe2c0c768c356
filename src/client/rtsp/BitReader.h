#pragma once

// The RTSP core reads bit syntax with the reader the MP4 writer uses.
#include "platform/isomedia/BitReader.h"

using BitReader = isomedia::BitReader;
