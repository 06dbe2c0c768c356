#pragma once

#include "pcm_output.h"

#include <chrono>

namespace sound {

// Takes samples at the pace a device of the same rate would.
class pcm_output_null final : public pcm_output
{
public:
    explicit pcm_output_null(unsigned rate);

    bool write(const int16_t *samples, size_t frames) override;
    bool is_null() const override { return true; }

private:
    unsigned m_rate;
    std::chrono::steady_clock::time_point m_next;
};

} // namespace sound
