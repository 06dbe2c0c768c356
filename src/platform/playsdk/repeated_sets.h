#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace playsdk {

struct slice_prefix;

// The leading run of parameter sets a reader (the size probe's parser, the
// decoder) was last given. A camera repeats the same sets in front of every
// key frame; read again they leave the reader's tables as they are, at the
// cost of making and zeroing a picture parameter set (some hundred
// kilobytes) each time. The same bytes again are passed over: whatever came
// in between held no parameter set, so the tables still hold what that run
// gave. Only the leading run counts: an SEI after it (a camera may send one
// with every key frame) is read as it comes, and so is a set behind it.
class repeated_sets
{
public:
    // How many leading bytes of this payload the reader may pass over;
    // remembers the run it is given instead, or forgets when it cannot tell.
    size_t skippable(const slice_prefix &prefix, const uint8_t *payload);
    void clear() { m_sets.clear(); }

private:
    // Longer runs are read each time.
    static constexpr size_t kMaxKept = 4096;

    std::vector<uint8_t> m_sets;
};

} // namespace playsdk
