#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Where a rendering in host blocks of `block` samples (played in pieces of at most 4096)
// meets itself, the largest step of its difference from a reference rendering of the same
// sound, beyond the slope that difference has on either side. A step there is a click the
// block size made; renderings whose modulation has drifted apart differ by a signal of
// their own, which steps nowhere.
inline float largestStepAtBoundaries (const std::vector<float>& rendering, const std::vector<float>& reference, int block)
{
    const auto piece = std::min (block, 4096);
    const auto size = std::min (rendering.size(), reference.size());
    const auto difference = [&] (size_t i) { return rendering[i] - reference[i]; };
    auto largest = 0.0f;
    for (size_t i = 2; i + 1 < size; ++i)
    {
        if ((int) (i % (size_t) block) % piece != 0)
            continue;
        const auto step = difference (i) - difference (i - 1);
        const auto slopeAround = 0.5f * ((difference (i - 1) - difference (i - 2)) + (difference (i + 1) - difference (i)));
        largest = std::max (largest, std::abs (step - slopeAround));
    }
    return largest;
}
