#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// The program's recurring greys. Each is written as its #AARRGGBB text and read once;
// every translation unit sees the same objects.
namespace Palette
{
// Reads the hexadecimal digits of an #AARRGGBB text in order and skips every other
// character, so "#FF383838" and "FF383838" give the same colour.
constexpr std::uint32_t argbFromText (const char* text) noexcept
{
    std::uint32_t value = 0;
    for (; *text != 0; ++text)
    {
        const char c = *text;
        int digit = -1;
        if (c >= '0' && c <= '9')      digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;

        if (digit >= 0)
            value = (value << 4) | (std::uint32_t) digit;
    }
    return value;
}

// Resting fill of the flat controls.
inline const juce::Colour controlFill { argbFromText ("#FF383838") };
// What those controls fade to under the mouse; the base of the pressed fill.
inline const juce::Colour controlHover { argbFromText ("#FF4C4C4C") };
// The click-flash overlay of the preset combo box and the preset bar.
inline const juce::Colour flashGrey { argbFromText ("#FF7A7A7A") };
// The dark shade laid over a hovered child (the header logo).
inline const juce::Colour hoverShade { argbFromText ("#FF161616") };
// The track of the cab blend pad.
inline const juce::Colour trackDark { argbFromText ("#FF2D2D2D") };

// A colour moved towards white: each of red, green and blue becomes
// 255 - (255 - c) * factor, truncated; alpha unchanged.
inline juce::Colour liftedTowardsWhite (juce::Colour c, float factor) noexcept
{
    auto lift = [factor] (juce::uint8 v) { return (juce::uint8) (int) (255.0f - (255.0f - (float) v) * factor); };
    return juce::Colour (lift (c.getRed()), lift (c.getGreen()), lift (c.getBlue()), c.getAlpha());
}

// The pressed fill of the flat controls (controlHover 1/21 of the way to white) and the
// slighter lift.
inline juce::Colour pressedFill() noexcept { return liftedTowardsWhite (controlHover, 0.952381f); }
inline juce::Colour slightLift() noexcept  { return liftedTowardsWhite (controlHover, 0.97087383f); }
} // namespace Palette
