#pragma once

#include <array>
#include <cstddef>
#include <string_view>

//==============================================================================
// The pages' layout tables are plain data. The editor's pages place their controls from
// them, the image generator (tools/imagegen, a program of its own) draws the artwork for
// the same places, and the tests check the pages against them: each place is written
// once, here. Nothing in this folder may depend on JUCE's graphics.
namespace PageLayout
{
// A rectangle in page pixels: a page is 992 x 576 below the editor's 144-pixel header, and
// the editor's header uses its own pixels.
struct Box
{
    int x = 0, y = 0, w = 0, h = 0;

    constexpr int right() const noexcept { return x + w; }
    constexpr int bottom() const noexcept { return y + h; }
    constexpr bool isEmpty() const noexcept { return w <= 0 || h <= 0; }
    constexpr bool operator== (const Box& other) const noexcept
    {
        return x == other.x && y == other.y && w == other.w && h == other.h;
    }
    constexpr bool operator!= (const Box& other) const noexcept { return ! operator== (other); }
};

inline constexpr int pageWidth = 992, pageHeight = 576;

// The pages' layout grid: 16 pixels. Columns and rows may fall on half a unit.
inline constexpr int grid = 16;

constexpr Box onGrid (float column, float row, int w, int h) noexcept
{
    return { (int) ((float) grid * column), (int) ((float) grid * row), w, h };
}

// How many rows of a table are of one kind.
template <typename Control, size_t n, typename Kind>
constexpr int countOf (const Control (&table)[n], Kind kind) noexcept
{
    int count = 0;
    for (const auto& control : table)
        count += control.kind == kind ? 1 : 0;
    return count;
}

// The rows of one kind, in table order (compare the count with countOf).
template <size_t count, typename Control, size_t n, typename Kind>
constexpr std::array<const Control*, count> rowsOf (const Control (&table)[n], Kind kind) noexcept
{
    std::array<const Control*, count> rows {};
    size_t found = 0;
    for (const auto& control : table)
        if (control.kind == kind && found < count)
            rows[found++] = &control;
    return rows;
}
// The row that serves a parameter; naming one no row serves stops the build where the
// call is evaluated at compile time.
template <typename Control, size_t n>
constexpr const Control& rowServing (const Control (&table)[n], const char* parameterId)
{
    for (const auto& control : table)
        if (control.parameterId != nullptr && std::string_view (control.parameterId) == std::string_view (parameterId))
            return control;
    throw "no control of the table serves this parameter";
}
} // namespace PageLayout
