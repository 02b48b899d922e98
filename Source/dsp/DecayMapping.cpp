#include "DecayMapping.h"

#include <algorithm>

float mapDecayKnobToSeconds (float knob, float minSeconds, float midSeconds, float maxSeconds)
{
    const auto k = std::clamp (knob, 0.0f, 1.0f);
    if (k < 0.5f)
        return minSeconds + (midSeconds - minSeconds) * (k * 2.0f);
    return midSeconds + (maxSeconds - midSeconds) * ((k - 0.5f) * 2.0f);
}
