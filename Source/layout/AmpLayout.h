#pragma once

#include "PageLayout.h"
#include "ParameterIds.h"

//==============================================================================
// The amps page: one channel shown at a time (channelSwitch on: 7170, off: 777), the same
// nine knobs and channel switches bound to the shown channel's parameters. Each channel's
// record names its picture, its knobs' places and parameters, its switches and its pilot
// light; the two buttons at the bottom serve both channels.
namespace AmpLayout
{
using PageLayout::Box;
using PageLayout::onGrid;

inline constexpr int numKnobs = 9;

// The switches of the advanced card, in its order (the card lays them out itself); SAFE
// is safeMode on both channels.
enum Toggle { hpf, tight, bright, sag, powerAmp, safe, numToggles };

struct Knob
{
    const char* parameterId;
    Box bounds;
};

struct Channel
{
    const char* background;           // the page picture
    const char* knobArt;              // every knob's picture
    Knob knobs[numKnobs];             // left to right
    const char* toggles[numToggles];  // in the order of Toggle
    Box pilotLight;                   // the light's picture; a click on it bypasses the page
    const char* lightArt;             // the light while the page processes
    const char* bypassedLightArt;     // and while it is bypassed (none: dark)
    const char* icon;                 // the channel's icon, shown on the other channel's page
};

// A knob is 48 x 48, its corner on the grid (the 777's columns fall on halves too).
constexpr Knob knob (const char* parameterId, float column, float row) { return { parameterId, onGrid (column, row, 48, 48) }; }

namespace ids = ParameterIds;

inline constexpr Channel amp7170 {
    "JOX_AMP_6505_BG.png",
    "JOX_AMP_6505_KNOB.png",
    { knob (ids::amp7170Gain, 13, 22), knob (ids::amp7170Bloom, 17, 22), knob (ids::amp7170Bass, 21, 22),
      knob (ids::amp7170Mid, 25, 22), knob (ids::amp7170Treble, 29, 22), knob (ids::amp7170Master, 33, 22),
      knob (ids::amp7170Output, 37, 22), knob (ids::amp7170Presence, 41, 22), knob (ids::amp7170Depth, 45, 22) },
    { ids::amp7170HPF, ids::amp7170Djent, ids::amp7170Bright, ids::amp7170SagOn, ids::amp7170PowerAmp6L6, ids::safeMode },
    { 768, 304, 144, 112 },
    "JOX_6505_ALL_ON.png",
    "JOX_6505_POWER_ON.png",
    "JOX_7170_ICON.png",
};

inline constexpr Channel amp777 {
    "JOX_AMP_KLEAN_BG.png",
    "JOX_AMP_KLEAN_KNOB.png",
    { knob (ids::kleanVol1, 8.5f, 21), knob (ids::kleanVol2, 13, 21), knob (ids::kleanBass, 18, 21),
      knob (ids::kleanMid, 22.5f, 21), knob (ids::kleanTreble, 27, 21), knob (ids::kleanMaster, 33, 21),
      knob (ids::ampKleanOutput, 37.5f, 21), knob (ids::kleanPresence, 43, 21), knob (ids::kleanDepth, 48.5f, 21) },
    { ids::kleanHPF, ids::kleanDjent, ids::kleanBright, ids::kleanSagOn, ids::kleanPowerAmp6L6, ids::safeMode },
    { 832, 240, 128, 160 },
    "JOX_AMP_KLEAN_LED.png",
    nullptr,
    "JOX_KLEAN_ICON.png",
};

constexpr const Channel& channel (bool use7170) noexcept { return use7170 ? amp7170 : amp777; }

static_assert (std::string_view (amp7170.toggles[safe]) == std::string_view (amp777.toggles[safe]));

// The "advanced" button folds the card of switches out to its right.
inline constexpr Box advancedButton { 48, 516, 40, 40 };
// The channel button switches channel; the other channel's icon is drawn over it.
inline constexpr Box channelButton { 864, 516, 80, 40 };
} // namespace AmpLayout
