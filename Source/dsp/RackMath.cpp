/*
 * Replaces each value with its sine in place, matching the C library bit for bit, and uses the
 * vectorisable form only when every value lies within (-40, 40).
 */
#include "RackMath.h"

#include "AmpDsp.h"

#include <cmath>

namespace RackMath
{
JOXTRAM_AVX_CLONES void sinInPlace (float* values, int n) noexcept
{
    // A single value at or beyond 40, or a NaN, sends the whole array to std::sin.
    int inRange = 1;
    for (int i = 0; i < n; ++i)
        inRange &= (int) (std::abs (values[i]) < 40.0f);

    if (inRange != 0)
    {
        for (int i = 0; i < n; ++i)
            values[i] = librarySin (values[i]);
        return;
    }

    for (int i = 0; i < n; ++i)
        values[i] = std::sin (values[i]);
}
} // namespace RackMath
