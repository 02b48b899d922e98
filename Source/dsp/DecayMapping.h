#pragma once

// Maps the 0..1 decay knob onto seconds through three anchors.
float mapDecayKnobToSeconds (float knob, float minSeconds, float midSeconds, float maxSeconds);
