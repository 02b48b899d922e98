#pragma once

// Turns the 0..1 FLOOD decay knob into a reverberation time in seconds, on
// a logarithmic curve through three anchors (the minimum at knob 0, the middle at 0.5,
// the maximum at 1). Pure, stateless and callable from any thread; all arithmetic is in
// float. A degenerate range returns the minimum; a knob outside 0..1 is clamped.
float mapDecayKnobToSeconds (float knob, float minSeconds, float midSeconds, float maxSeconds);
