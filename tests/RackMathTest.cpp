#include "RackMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// The delay's and the chorus's read positions take the library's sine to the bit, so the
// inline form must give exactly its values over the whole range it claims. Every 61st float
// of (-40, 40) here (JOXTRAM_SIN_STRIDE=1 walks all of them, over a minute), in
// blocks through the vector form and one by one through the scalar one.
TEST (RackMath, LibrarySinGivesTheLibrarysBitsBelowForty)
{
    const auto* strideText = std::getenv ("JOXTRAM_SIN_STRIDE");
    const auto stride = strideText != nullptr ? std::max (1, std::atoi (strideText)) : 61;

    std::vector<float> arguments, values;
    long mismatches = 0, checked = 0;
    const auto check = [&]
    {
        values = arguments;
        RackMath::sinInPlace (values.data(), (int) values.size());
        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const auto expected = std::sin (arguments[i]);
            if (! sameBits (values[i], expected) || ! sameBits (RackMath::librarySin (arguments[i]), expected))
            {
                if (++mismatches <= 5)
                    ADD_FAILURE() << "sin (" << arguments[i] << "): " << values[i] << " instead of " << expected;
            }
        }
        checked += (long) arguments.size();
        arguments.clear();
    };

    for (auto x = -40.0f; x < 40.0f;)
    {
        arguments.push_back (x);
        if (arguments.size() == 4099)
            check();
        for (int s = 0; s < stride; ++s)
            x = std::nextafter (x, 100.0f);
    }
    check();

    EXPECT_EQ (mismatches, 0);
    EXPECT_GT (checked, 1000000);
}

// Outside the range, or not a number, the block goes to the library as it is, the rest of
// the block with it.
TEST (RackMath, SinInPlaceHandsWhatItCannotTakeToTheLibrary)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const std::vector<float> cases[] = {
        { 0.0f, -0.0f, 1.0e-30f, -1.0e-5f, 0.5f, 3.14159274f, 6.28318548f, 39.99f },
        { 0.1f, 40.0f, 2.0f },
        { 1.0f, -1.0e6f, 5.0f, 123.0f },
        { 2.0f, nan, 3.0f },
        { inf, -inf, 0.25f },
    };

    for (const auto& arguments : cases)
    {
        auto values = arguments;
        RackMath::sinInPlace (values.data(), (int) values.size());
        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const auto expected = std::sin (arguments[i]);
            EXPECT_TRUE (sameBits (values[i], expected) || (std::isnan (values[i]) && std::isnan (expected)))
                << "sin (" << arguments[i] << ")";
        }
    }
}
} // namespace
