/*
 * Maps the knob as lo * ratio^(k^p), choosing p so that knob 0.5 lands on the middle anchor.
 */
#include "DecayMapping.h"

#include <algorithm>
#include <cmath>

float mapDecayKnobToSeconds (float knob, float minSeconds, float midSeconds, float maxSeconds)
{
    const auto lo = std::max (minSeconds, 0.05f);
    const auto hi = std::max (maxSeconds, lo + 0.05f);

    const auto ratio = hi / lo;
    if (ratio <= 1.0001f)
        return lo;

    const auto mid = midSeconds < lo + 0.01f ? lo + 0.01f : std::min (midSeconds, hi - 0.01f);

    const auto d = std::clamp (std::log (mid / lo) / std::log (ratio), 0.01f, 0.99f);

    // p solves 0.5^p = d. Example: lo 1, hi 4 and mid 2 give d 0.5 and p 1, so knob 0.5 returns
    // 4^0.5 = 2 seconds.
    auto p = std::log (d) / std::log (0.5f);
    if (! std::isfinite (p) || p < 0.05f)
        p = 1.0f;

    const auto k = std::clamp (knob, 0.0f, 1.0f);
    return lo * std::pow (ratio, std::pow (k, p));
}
