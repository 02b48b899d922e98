#pragma once

#include "PageLayout.h"
#include "ParameterIds.h"

//==============================================================================
// The editor's header (editor pixels, above the pages): the meters and master knobs at
// either side, the page tabs, the preset bar, the logo, TUNER and the mono/stereo button.
// Each control's place, the parameter it serves and its pictures.
namespace HeaderLayout
{
using PageLayout::Box;

enum class Kind
{
    meter,      // a level meter, drawn by the editor
    knob,       // a master knob, its caption over its lower edge
    tab,        // a page's tab: its picture, the off one while the page is bypassed
    presetBar,
    logo,       // the logo's picture; a click opens the info card
    tuner,      // TUNER: its icon centred on the button
    monoStereo  // MO/ST
};

// The strip across the editor's top; the pages lie below it.
inline constexpr int width = PageLayout::pageWidth, height = 144;

struct Control
{
    Kind kind;
    const char* parameterId; // a knob's or MO/ST's parameter; a tab's bypass
    Box bounds;
    const char* art = nullptr;
    const char* offArt = nullptr;
};

// The logo's 96 x 32 design box, 8 pixels narrower with its aspect kept.
inline constexpr int logoWidth = 96 - 8, logoHeight = (int) (32.0f * (float) logoWidth / 96.0f + 0.5f);

namespace ids = ParameterIds;

inline constexpr Control controls[] {
    { Kind::meter, nullptr, { 48, 40, 8, 88 } },
    { Kind::knob, ids::inputGain, { 72, 34, 88, 88 } },
    { Kind::knob, ids::gateThreshold, { 168, 34, 88, 88 } },
    { Kind::tab, ids::tabBypassPedals, { 336, 40, 48, 32 }, "JOX_ICON_PED_ON.png", "JOX_ICON_PED_OFF.png" },
    { Kind::tab, ids::tabBypassAmp, { 416, 40, 64, 32 }, "JOX_ICON_AMP_ON.png", "JOX_ICON_AMP_OFF.png" },
    { Kind::tab, ids::tabBypassCab, { 512, 40, 48, 32 }, "JOX_ICON_CAB_ON.png", "JOX_ICON_CAB_OFF.png" },
    { Kind::tab, ids::tabBypassSfx, { 592, 40, 64, 32 }, "JOX_ICON_SFX_ON.png", "JOX_ICON_SFX_OFF.png" },
    { Kind::presetBar, nullptr, { 272, 88, 448, 40 } },
    { Kind::logo, nullptr, { 736, 40, logoWidth, logoHeight }, "zyrLAB_logo_license.png" },
    { Kind::tuner, nullptr, { 736, 88, 40, 40 }, "TUNER_ICON.png" },
    { Kind::monoStereo, ids::monoStereoMode, { 784, 88, 40, 40 } },
    { Kind::knob, ids::outputGain, { 840, 34, 88, 88 } },
    { Kind::meter, nullptr, { 936, 40, 8, 88 } },
};

constexpr const Control& serving (const char* parameterId) { return PageLayout::rowServing (controls, parameterId); }

static_assert (PageLayout::countOf (controls, Kind::meter) == 2, "the input meter and the output meter");
static_assert (PageLayout::countOf (controls, Kind::presetBar) == 1 && PageLayout::countOf (controls, Kind::logo) == 1
                   && PageLayout::countOf (controls, Kind::tuner) == 1 && PageLayout::countOf (controls, Kind::monoStereo) == 1,
               "one preset bar, logo, TUNER and MO/ST");

// Every control lies inside the header strip.
static_assert ([] {
    for (const auto& control : controls)
        if (control.bounds.x < 0 || control.bounds.y < 0 || control.bounds.right() > width || control.bounds.bottom() > height)
            return false;
    return true;
}(), "a header control lies inside the header strip");

// The input meter and the output meter; the tabs in page order (pedals, amps, cabs, rack),
// one per page.
inline constexpr int numTabs = PageLayout::countOf (controls, Kind::tab);
inline constexpr auto meters = PageLayout::rowsOf<2> (controls, Kind::meter);
inline constexpr auto tabs = PageLayout::rowsOf<(size_t) numTabs> (controls, Kind::tab);
inline constexpr const Control& presetBar = *PageLayout::rowsOf<1> (controls, Kind::presetBar)[0];
inline constexpr const Control& logo = *PageLayout::rowsOf<1> (controls, Kind::logo)[0];
inline constexpr const Control& tuner = *PageLayout::rowsOf<1> (controls, Kind::tuner)[0];
inline constexpr const Control& monoStereo = *PageLayout::rowsOf<1> (controls, Kind::monoStereo)[0];

// The TUNER icon: 24 x 24, centred on its button.
inline constexpr int tunerIconSize = 24;

// A master knob's caption: as wide as the knob, lying over its lower edge.
constexpr Box captionOf (const Box& knob) noexcept { return { knob.x, knob.bottom() - 12, knob.w, 24 }; }

// The white dot over the current page's tab: 8 pixels, centred, 16 pixels above the tab.
constexpr Box dotOver (const Box& tab) noexcept { return { tab.x + tab.w / 2 - 4, tab.y - 16, 8, 8 }; }

// The dot sits on whole pixels only while every tab is an even number of pixels wide.
static_assert ([] {
    for (const auto* tab : tabs)
        if (tab->bounds.w % 2 != 0)
            return false;
    return true;
}());
} // namespace HeaderLayout
