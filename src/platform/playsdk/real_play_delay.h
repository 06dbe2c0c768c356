#pragma once

namespace playsdk {

// Process-wide live delay, in pictures: a live port that holds more decoded
// pictures than the maximum drops the oldest to catch up.
namespace real_play_delay {

bool set(int min_frames, int normal_frames, int max_frames);
int max_frames();

} // namespace real_play_delay
} // namespace playsdk
