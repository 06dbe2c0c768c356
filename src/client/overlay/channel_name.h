#pragma once

#include <QString>

// The label of a channel: "D" and the 1-based channel number ("D1" for 0).
QString channelName(int chn);
