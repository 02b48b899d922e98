#pragma once

#include "PageLayout.h"
#include "ParameterIds.h"

//==============================================================================
// The rack page: the TIME delay, the FLOOD reverb and the CIRCLE chorus in three rows over
// one picture. Each knob's and image button's place (page pixels), the parameter it
// serves and its pictures.
namespace RackLayout
{
using PageLayout::Box;

enum class Kind
{
    knob,           // turns its picture
    toggle,         // its picture shows while on (the artwork shows the rest position)
    invertedToggle, // its picture shows while off
    twoPictures     // one picture while off, another while on
};

struct Control
{
    Kind kind;
    const char* parameterId;
    Box bounds;
    const char* art;              // the knob's picture, a toggle's picture, or the picture while on
    const char* offArt = nullptr; // the picture while off (twoPictures; none: nothing drawn)
};

namespace ids = ParameterIds;

// The knobs, in the order of their value pop-ups. The delay time knob serves
// delayRackTime, or delayRackDivision while the delay is synced.
enum Knob
{
    delayTime, delayFeedback, delayModDepth, delayMix, delayLevel,
    reverbPredelay, reverbDecay, reverbHpf, reverbLpf, reverbMix, reverbShimmer,
    chorusRate, chorusDepth, chorusMix,
    numKnobs
};

inline constexpr const char* delayKnobArt = "JOX_RACK_DLY_KNOB.png";
inline constexpr const char* reverbKnobArt = "JOX_RACK_REV_KNOB.png";
inline constexpr const char* chorusKnobArt = "JOX_RACK_CHO_KNOB.png";

inline constexpr Control knobs[numKnobs] {
    { Kind::knob, ids::delayRackTime, { 280, 88, 80, 80 }, delayKnobArt },
    { Kind::knob, ids::delayRackFeedback, { 360, 88, 80, 80 }, delayKnobArt },
    { Kind::knob, ids::delayRackModDepth, { 520, 88, 80, 80 }, delayKnobArt },
    { Kind::knob, ids::delayRackMix, { 664, 88, 80, 80 }, delayKnobArt },
    { Kind::knob, ids::delayRackLevel, { 744, 88, 80, 80 }, delayKnobArt },
    { Kind::knob, ids::reverbRackPredelay, { 248, 248, 80, 80 }, reverbKnobArt },
    { Kind::knob, ids::reverbRackDecay, { 344, 248, 80, 80 }, reverbKnobArt },
    { Kind::knob, ids::reverbRackHpf, { 536, 248, 80, 80 }, reverbKnobArt },
    { Kind::knob, ids::reverbRackLpf, { 632, 248, 80, 80 }, reverbKnobArt },
    { Kind::knob, ids::reverbRackMix, { 728, 248, 80, 80 }, reverbKnobArt },
    { Kind::knob, ids::reverbRackShimmer, { 440, 248, 80, 80 }, reverbKnobArt },
    { Kind::knob, ids::chorusRackRate, { 328, 408, 80, 80 }, chorusKnobArt },
    { Kind::knob, ids::chorusRackDepth, { 456, 408, 80, 80 }, chorusKnobArt },
    { Kind::knob, ids::chorusRackMix, { 584, 408, 80, 80 }, chorusKnobArt },
};

// The image buttons.
enum Button { delayOn, delaySync, delayModMode, delayStereo, reverbOn, chorusOn, chorusPrePost, numButtons };

inline constexpr Control buttons[numButtons] {
    { Kind::toggle, ids::delayRackOn, { 848, 96, 64, 80 }, "JOX_RACK_DLY_SWITCH_ON.png" },
    { Kind::toggle, ids::delayRackSync, { 208, 96, 64, 80 }, "JOX_RACK_DLY_LED_SYNC_ON.png" },
    // Chorus off, vibrato on.
    { Kind::twoPictures, ids::delayRackModMode, { 448, 96, 64, 80 }, "JOX_RACK_DLY_ VIB.png", "JOX_RACK_DLY_ CHO.png" },
    // MONO shows while stereo is off.
    { Kind::invertedToggle, ids::delayRackStereoMode, { 600, 96, 64, 80 }, "JOX_RACK_DLY_SWITCH_MS.png" },
    { Kind::toggle, ids::reverbRackOn, { 848, 256, 64, 80 }, "JOX_RACK_REV_SWITCH_ON.png" },
    { Kind::toggle, ids::chorusRackOn, { 848, 408, 64, 80 }, "JOX_RACK_CHO_SWITCH_ON.png" },
    // PRE lit (the artwork) while off, POST while on.
    { Kind::twoPictures, ids::chorusRackPrePost, { 696, 408, 80, 80 }, "JOX_RACK_CHO_LED_ON.png" },
};

} // namespace RackLayout
