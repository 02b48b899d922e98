#include "DecayMapping.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (DecayMapping, PassesThroughItsThreeAnchors)
{
    EXPECT_NEAR (mapDecayKnobToSeconds (0.0f, 0.1f, 3.0f, 10.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (mapDecayKnobToSeconds (0.5f, 0.1f, 3.0f, 10.0f), 3.0f, 1.0e-5f);
    EXPECT_NEAR (mapDecayKnobToSeconds (1.0f, 0.1f, 3.0f, 10.0f), 10.0f, 1.0e-5f);
}

TEST (DecayMapping, FollowsTheLogCurveBetweenTheAnchors)
{
    EXPECT_NEAR (mapDecayKnobToSeconds (0.25f, 0.1f, 3.0f, 10.0f), 1.2329f, 1.0e-4f);
    EXPECT_NEAR (mapDecayKnobToSeconds (0.68f, 0.1f, 3.0f, 10.0f), 4.894f, 1.0e-3f);

    // Monotonic over the whole travel.
    auto previous = 0.0f;
    for (int i = 0; i <= 100; ++i)
    {
        const auto s = mapDecayKnobToSeconds ((float) i / 100.0f, 0.1f, 3.0f, 10.0f);
        EXPECT_GT (s, previous) << i;
        previous = s;
    }
}

TEST (DecayMapping, ClampsAKnobOutsideItsTravel)
{
    EXPECT_EQ (mapDecayKnobToSeconds (-0.5f, 0.1f, 3.0f, 10.0f), mapDecayKnobToSeconds (0.0f, 0.1f, 3.0f, 10.0f));
    EXPECT_EQ (mapDecayKnobToSeconds (1.7f, 0.1f, 3.0f, 10.0f), mapDecayKnobToSeconds (1.0f, 0.1f, 3.0f, 10.0f));
}

TEST (DecayMapping, DegenerateAnchorsAreWidened)
{
    // max becomes 2.05 and mid 2.01: d = ln(2.01/2)/ln(1.025), p = ln d / ln 0.5.
    const auto d = std::log (2.01f / 2.0f) / std::log (2.05f / 2.0f);
    const auto p = std::log (d) / std::log (0.5f);
    const auto expected = 2.0f * std::pow (2.05f / 2.0f, std::pow (0.3f, p));
    EXPECT_NEAR (mapDecayKnobToSeconds (0.3f, 2.0f, 2.0f, 2.0f), expected, 1.0e-5f);
    EXPECT_NEAR (mapDecayKnobToSeconds (0.3f, 2.0f, 2.0f, 2.0f), 2.0031f, 1.0e-3f);
    EXPECT_NEAR (mapDecayKnobToSeconds (0.0f, 2.0f, 2.0f, 2.0f), 2.0f, 1.0e-6f);
    EXPECT_NEAR (mapDecayKnobToSeconds (1.0f, 2.0f, 2.0f, 2.0f), 2.05f, 1.0e-5f);
}

TEST (DecayMapping, RaisesAMinimumBelowFiftyMilliseconds)
{
    EXPECT_NEAR (mapDecayKnobToSeconds (0.0f, 0.01f, 3.0f, 10.0f), 0.05f, 1.0e-6f);
    EXPECT_NEAR (mapDecayKnobToSeconds (0.0f, -1.0f, 3.0f, 10.0f), 0.05f, 1.0e-6f);
    EXPECT_NEAR (mapDecayKnobToSeconds (1.0f, 0.01f, 3.0f, 10.0f), 10.0f, 1.0e-5f);
    EXPECT_NEAR (mapDecayKnobToSeconds (0.5f, 0.01f, 3.0f, 10.0f), 3.0f, 1.0e-5f);
}

TEST (DecayMapping, ExtremeMiddleAnchorsFallBackToAValidCurve)
{
    // A middle at the minimum: d clamps to 0.01 and the curve still spans min..max.
    EXPECT_NEAR (mapDecayKnobToSeconds (1.0f, 1.0f, 0.0f, 10.0f), 10.0f, 1.0e-5f);
    EXPECT_NEAR (mapDecayKnobToSeconds (0.0f, 1.0f, 0.0f, 10.0f), 1.0f, 1.0e-6f);

    // A middle above the maximum: d clamps to 0.99, p = ln 0.99 / ln 0.5 < 0.05, so the
    // curve falls back to the plain exponential (p = 1): 1 × 10^0.5 at mid travel.
    EXPECT_NEAR (mapDecayKnobToSeconds (0.5f, 1.0f, 50.0f, 10.0f), std::sqrt (10.0f), 1.0e-4f);

    // A maximum below the minimum is raised to min + 0.05: ratio 1.05 > 1.0001.
    EXPECT_NEAR (mapDecayKnobToSeconds (1.0f, 5.0f, 1.0f, 1.0f), 5.05f, 1.0e-5f);
}
