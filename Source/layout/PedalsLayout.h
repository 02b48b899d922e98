#pragma once

#include "PageLayout.h"
#include "ParameterIds.h"

//==============================================================================
// The pedals page: KAMI, RAIJU and SHI on one board. Each control's place (page pixels),
// the parameter it serves and the picture it shows, in the page's child order.
namespace PedalsLayout
{
using PageLayout::Box;
using PageLayout::onGrid;

enum class Kind
{
    knob,       // a knob turning its picture
    footswitch, // an invisible power switch; its picture shows while it is held down
    lamp,       // the pedal's lamp, lit with its footswitch; a click on it stomps
    modeSwitch  // RAIJU's vintage/modern switch; its picture shows the modern position
};

enum Pedal { kami, raiju, shi, numPedals };

struct Control
{
    Kind kind;
    Pedal pedal;
    const char* parameterId; // none for a lamp: it follows its pedal's footswitch
    Box bounds;
    const char* art;         // the picture's file in Resources/images
    Box picture {};          // where the picture is drawn, when not over the bounds
};

// A knob is its picture (121 pixels) drawn at two thirds: 81 x 81.
inline constexpr int knobSize = 81;

inline constexpr Control controls[] {
    { Kind::knob, kami, ParameterIds::compPedalCompression, onGrid (5, 8, knobSize, knobSize), "JOX_PEDALS_CMP_KNOB.png" },
    { Kind::knob, kami, ParameterIds::compPedalOutput, onGrid (11, 8, knobSize, knobSize), "JOX_PEDALS_CMP_KNOB.png" },
    { Kind::footswitch, kami, ParameterIds::dynaCompMode, { 144, 240, 48, 48 }, "JOX_PEDALS_CMP_TOGGLE.png" },
    { Kind::lamp, kami, nullptr, { 88, 400, 56, 64 }, "JOX_PEDALS_CMP_LED.png" },

    { Kind::knob, raiju, ParameterIds::overdrivePedalDrive, onGrid (25, 5, knobSize, knobSize), "JOX_PEDALS_OD_KNOB.png" },
    { Kind::knob, raiju, ParameterIds::overdrivePedalTone, onGrid (25, 12, knobSize, knobSize), "JOX_PEDALS_OD_KNOB.png" },
    { Kind::knob, raiju, ParameterIds::overdrivePedalVolume, onGrid (32, 5, knobSize, knobSize), "JOX_PEDALS_OD_KNOB.png" },
    { Kind::knob, raiju, ParameterIds::overdrivePedalBite, onGrid (32, 12, knobSize, knobSize), "JOX_PEDALS_OD_KNOB.png" },
    { Kind::footswitch, raiju, ParameterIds::tsDriveMode, { 480, 384, 48, 48 }, "JOX_PEDALS_OD_TOGGLE.png" },
    { Kind::lamp, raiju, nullptr, { 464, 152, 64, 64 }, "JOX_PEDALS_OD_LED.png" },
    { Kind::modeSwitch, raiju, ParameterIds::overdrivePedalVintageMode, { 472, 304, 48, 48 }, "JOX_PEDALS_OD_SWITCH.png" },

    { Kind::knob, shi, ParameterIds::joxDriveDb, onGrid (45, 5, knobSize, knobSize), "JOX_PEDALS_S_KNOB.png" },
    { Kind::knob, shi, ParameterIds::joxAmount, onGrid (53, 5, knobSize, knobSize), "JOX_PEDALS_S_KNOB.png" },
    { Kind::knob, shi, ParameterIds::joxFreq, onGrid (49, 10, knobSize, knobSize), "JOX_PEDALS_S_KNOB.png" },
    // SHI's switch area is larger than its picture: the picture sits 8 px in, 16 px down.
    { Kind::footswitch, shi, ParameterIds::joxOn, { 792, 304, 64, 64 }, "JOX_PEDALS_S_TOGGLE.png", { 800, 320, 48, 48 } },
    { Kind::lamp, shi, nullptr, { 784, 256, 80, 80 }, "JOX_PEDALS_S_LED.png" },
};

constexpr Box pictureArea (const Control& c) noexcept { return c.picture.isEmpty() ? c.bounds : c.picture; }
constexpr const Control& serving (const char* parameterId) { return PageLayout::rowServing (controls, parameterId); }

inline constexpr int numKnobs = 9;
static_assert (PageLayout::countOf (controls, Kind::knob) == numKnobs);
static_assert (PageLayout::countOf (controls, Kind::footswitch) == numPedals);
static_assert (PageLayout::countOf (controls, Kind::lamp) == numPedals);
static_assert (PageLayout::countOf (controls, Kind::modeSwitch) == 1);

// The knobs in table order; the footswitches and the lamps in pedal order.
inline constexpr auto knobs = PageLayout::rowsOf<numKnobs> (controls, Kind::knob);
inline constexpr auto footswitches = PageLayout::rowsOf<numPedals> (controls, Kind::footswitch);
inline constexpr auto lamps = PageLayout::rowsOf<numPedals> (controls, Kind::lamp);
inline constexpr const Control& modeSwitch = *PageLayout::rowsOf<1> (controls, Kind::modeSwitch)[0];

constexpr bool inPedalOrder (const std::array<const Control*, numPedals>& rows) noexcept
{
    for (int p = 0; p < numPedals; ++p)
        if (rows[(size_t) p]->pedal != (Pedal) p)
            return false;
    return true;
}

// Each pedal's knobs share one picture (the page makes one look per pedal).
constexpr bool knobsOfAPedalShareTheirPicture() noexcept
{
    for (const auto* a : knobs)
        for (const auto* b : knobs)
            if (a->pedal == b->pedal && std::string_view (a->art) != std::string_view (b->art))
                return false;
    return true;
}

static_assert (inPedalOrder (footswitches) && inPedalOrder (lamps));
static_assert (knobsOfAPedalShareTheirPicture());
} // namespace PedalsLayout
