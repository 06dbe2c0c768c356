#include "repeated_sets.h"

#include "picture_size_probe.h"

#include <algorithm>

namespace playsdk {

size_t repeated_sets::skippable(const slice_prefix &prefix, const uint8_t *payload)
{
    if (!prefix.parameter_sets) {
        // No slice: whatever sets it holds are read, and the kept ones no
        // longer tell what the reader holds.
        if (!prefix.slice)
            m_sets.clear();
        return 0;
    }
    const size_t sets = prefix.leading_sets;
    const bool keepable = sets > 0 && !prefix.later_sets;
    if (keepable && sets == m_sets.size() && std::equal(payload, payload + sets, m_sets.begin()))
        return sets;
    if (keepable && sets <= kMaxKept)
        m_sets.assign(payload, payload + sets);
    else
        m_sets.clear();
    return 0;
}

} // namespace playsdk
