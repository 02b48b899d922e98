#pragma once

#include "PageLayout.h"
#include "ParameterIds.h"

//==============================================================================
// The cabs page: two cab slots side by side below the cab EQ card, RANDO between their
// selectors, the blend and room sliders between their rows, and the EQ and UNMUD switches
// under the card. Each control's place (page pixels), the parameter it serves and, for the
// switches, the lit picture drawn over them.
namespace CabLayout
{
using PageLayout::Box;

enum class Kind
{
    selector,    // a cab's impulse-response selector
    randoButton, // picks new impulse responses for both cabs
    knob,        // level or delay; its caption sits under it
    powerButton, // ON/OFF
    phaseButton, // PH
    slider,      // the blend pad and the room; the readout sits under it
    lampSwitch,  // an invisible switch over its lamp's artwork; the picture shows it lit
    eqCard       // the cab EQ card (its faders: `bands` below)
};

struct Control
{
    Kind kind;
    const char* parameterId; // none for RANDO and the card
    Box bounds;
    const char* art = nullptr;
};

namespace ids = ParameterIds;

inline constexpr Control controls[] {
    { Kind::selector, ids::cab1Index, { 48, 392, 384, 40 } },
    { Kind::randoButton, nullptr, { 448, 392, 96, 40 } },
    { Kind::selector, ids::cab2Index, { 560, 392, 384, 40 } },

    { Kind::knob, ids::cab1Vol, { 104, 448, 64, 64 } },
    { Kind::powerButton, ids::cab1On, { 184, 456, 40, 40 } },
    { Kind::phaseButton, ids::cab1PhaseFlip, { 240, 456, 40, 40 } },
    { Kind::knob, ids::cab1Delay, { 296, 448, 64, 64 } },

    { Kind::knob, ids::cab2Vol, { 616, 448, 64, 64 } },
    { Kind::powerButton, ids::cab2On, { 696, 456, 40, 40 } },
    { Kind::phaseButton, ids::cab2PhaseFlip, { 752, 456, 40, 40 } },
    { Kind::knob, ids::cab2Delay, { 808, 448, 64, 64 } },

    { Kind::slider, ids::cabBlend, { 400, 464, 192, 22 } },
    { Kind::slider, ids::shortRoomMix, { 400, 512, 192, 22 } },

    // The EQ switch is lit while the EQ is on, that is while cabEqBypass is off.
    { Kind::lampSwitch, ids::cabEqBypass, { 345, 287, 112, 96 }, "CAB_EQLED_ON.png" },
    { Kind::lampSwitch, ids::unmudOn, { 544, 287, 112, 96 }, "CAB_BRASKLED_ON.png" },

    { Kind::eqCard, nullptr, { 16, 16, 960, 272 } },
};

constexpr const Control& serving (const char* parameterId) { return PageLayout::rowServing (controls, parameterId); }

static_assert (PageLayout::countOf (controls, Kind::randoButton) == 1 && PageLayout::countOf (controls, Kind::eqCard) == 1);
inline constexpr const Control& randoButton = *PageLayout::rowsOf<1> (controls, Kind::randoButton)[0];
inline constexpr const Control& eqCard = *PageLayout::rowsOf<1> (controls, Kind::eqCard)[0];

// The level and delay knobs: cab 1 level, cab 1 delay, cab 2 level, cab 2 delay.
inline constexpr int numKnobs = 4;
static_assert (PageLayout::countOf (controls, Kind::knob) == numKnobs);
inline constexpr auto knobs = PageLayout::rowsOf<numKnobs> (controls, Kind::knob);

//==============================================================================
// The EQ card's eleven faders (card pixels): HPF, eight bells from 60 Hz to 8 kHz, LPF and
// the UNMUD threshold. Each is an invisible fader whose thumb the card paints.
struct Band
{
    const char* parameterId;
    const char* caption;
    const char* tooltip;
    float column;      // the fader's centre on the 16-pixel grid
    const char* thumb; // its thumb's picture while its section is on
};

inline constexpr Band bands[] {
    { ids::cabEqHPF, "HPF", "High-pass cutoff (post-cab)", 6.0f, "CAB_SLIDER_GREEN.png" },
    { ids::eq60, "60 Hz", "60 Hz bell", 11.0f, "CAB_SLIDER_WHITE.png" },
    { ids::eq125, "125 Hz", "125 Hz bell", 16.0f, "CAB_SLIDER_WHITE.png" },
    { ids::eq250, "250 Hz", "250 Hz bell", 20.5f, "CAB_SLIDER_WHITE.png" },
    { ids::eq500, "500 Hz", "500 Hz bell", 25.0f, "CAB_SLIDER_WHITE.png" },
    { ids::eq1k, "1 kHz", "1 kHz bell", 30.0f, "CAB_SLIDER_WHITE.png" },
    { ids::eq2k, "2 kHz", "2 kHz bell", 35.0f, "CAB_SLIDER_WHITE.png" },
    { ids::eq4k, "4 kHz", "4 kHz bell", 39.5f, "CAB_SLIDER_WHITE.png" },
    { ids::eq8k, "8 kHz", "8 kHz bell", 44.0f, "CAB_SLIDER_WHITE.png" },
    { ids::cabEqLPF, "LPF", "Low-pass cutoff (post-cab)", 49.0f, "CAB_SLIDER_GREEN.png" },
    { ids::unmudThresh, "UNMUD", "UNMUD threshold (0\xe2\x80\xa6-24 dB)", 54.0f, "CAB_SLIDER_PINK.png" },
};

inline constexpr int numBands = 11, unmudBand = 10;
static_assert (std::size (bands) == (size_t) numBands && std::string_view (bands[unmudBand].parameterId) == ids::unmudThresh);

// Every section's thumb while it is switched off.
inline constexpr const char* offThumb = "CAB_SLIDER_OFF.png";

// A fader's centre in the card, rounded to the pixel.
constexpr int bandCentreX (int band) noexcept { return (int) ((float) PageLayout::grid * bands[band].column + 0.5f); }

// A fader spans 48 x 224 from y 24 about its centre; its caption 112 x 16 at y 228.
inline constexpr int faderTop = 24, faderWidth = 48, faderHeight = 224;
inline constexpr int captionTop = 228, captionWidth = 112, captionHeight = 16;

// The thumb's picture is 96 x 96 about the thumb's centre, which runs from 224 (the
// bottom of the range) up 176 pixels (its top).
inline constexpr float thumbSize = 96.0f, thumbBottom = 224.0f, thumbTravel = 176.0f;
} // namespace CabLayout
