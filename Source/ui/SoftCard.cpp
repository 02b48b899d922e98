/*
 * Draws the soft card and its shadows. A shadow is a rounded rectangle painted into a padded ARGB
 * image and then Stack-Blurred. The blur runs a horizontal pass over each row and a vertical pass
 * over each column, moving a running weighted sum along each line. The finished image is stored in
 * a map keyed by size, corner radius, blur and colour, so each distinct shadow is blurred once and
 * later paints only draw the stored image. drawSoftCard clips to the card's shape, draws both
 * shadow layers, then paints the body, highlight, shade and outline over them.
 */
#include "SoftCard.h"

#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace
{
// The Stack Blur multipliers and shifts: for a radius r the stack's weights sum to
// (r + 1)^2, and (sum * mul) >> shift divides by it. shift is the smallest with
// 2^shift / (r + 1)^2 above 256, mul that quotient rounded up.
struct StackBlurTables
{
    std::array<std::uint32_t, 256> mul {};
    std::array<std::uint32_t, 256> shift {};

    StackBlurTables()
    {
        for (std::uint64_t r = 0; r < 256; ++r)
        {
            // For r = 2: weight 9, shift 12 (4096 is the first power of two above 2304), mul
            // ceil(4096 / 9) = 456. A full stack of 255s sums to 2295, and (2295 * 456) >> 12 =
            // 255.
            const std::uint64_t weight = (r + 1) * (r + 1);
            std::uint32_t s = 0;
            while (((std::uint64_t) 1 << s) <= 256 * weight)
                ++s;
            mul[r] = (std::uint32_t) ((((std::uint64_t) 1 << s) + weight - 1) / weight);
            shift[r] = s;
        }
    }
};

// Built once on first use and shared by every blur.
const StackBlurTables& stackBlurTables()
{
    static const StackBlurTables tables;
    return tables;
}

// Blurs one line of one channel: values at data[i * stride] for i in 0..n-1.
void stackBlurLine (juce::uint8* data, int n, int stride, int radius, std::vector<std::uint32_t>& stack,
                    std::vector<juce::uint8>& line)
{
    if (n <= 0)
        return;

    const auto& t = stackBlurTables();
    const std::uint64_t mul = t.mul[(size_t) radius];
    const auto shift = t.shift[(size_t) radius];
    const int div = 2 * radius + 1;

    // The line is copied first because data is overwritten as the window moves, while the window
    // still reads pixels up to radius + 1 ahead of the output.
    line.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        line[(size_t) i] = data[i * stride];

    stack.assign ((size_t) div, 0);
    std::uint64_t sum = 0, sumIn = 0, sumOut = 0;

    // Fills the stack for the first output. Slots 0..radius hold the first pixel repeated (the
    // left edge) with weights 1..radius + 1, and sumOut totals this left half, centre included.
    for (int i = 0; i <= radius; ++i)
    {
        const std::uint32_t p = line[0];
        stack[(size_t) i] = p;
        sum += (std::uint64_t) p * (std::uint64_t) (i + 1);
        sumOut += p;
    }
    // Slots radius + 1..2 radius hold the following pixels, clamped to the last one, with weights
    // radius down to 1; sumIn totals them.
    for (int i = 1; i <= radius; ++i)
    {
        const std::uint32_t p = line[(size_t) juce::jmin (i, n - 1)];
        stack[(size_t) (i + radius)] = p;
        sum += (std::uint64_t) p * (std::uint64_t) (radius + 1 - i);
        sumIn += p;
    }

    int sp = radius;
    for (int x = 0; x < n; ++x)
    {
        // sum weighs the window like a tent that peaks at the centre; mul and shift divide it by
        // (radius + 1)^2.
        data[x * stride] = (juce::uint8) ((sum * mul) >> shift);

        // Slides the window. Subtracting sumOut takes one step of weight off the left half. The
        // oldest slot, (sp + radius + 1) mod div, then takes the pixel radius + 1 ahead (clamped
        // to the last pixel). That pixel joins sumIn, and adding sumIn raises the right half by
        // one step.
        sum -= sumOut;
        int start = sp + div - radius;
        if (start >= div)
            start -= div;
        sumOut -= stack[(size_t) start];

        const std::uint32_t p = line[(size_t) juce::jmin (x + radius + 1, n - 1)];
        stack[(size_t) start] = p;
        sumIn += p;
        sum += sumIn;

        // The pixel that becomes the new centre moves from the right half's total to the left
        // half's.
        if (++sp >= div)
            sp = 0;
        sumOut += stack[(size_t) sp];
        sumIn -= stack[(size_t) sp];
    }
}

using ShadowKey = std::tuple<int, int, int, int, juce::uint32>;

// Kept until the framework shuts down (after the last window), so its images never
// outlive the framework that made them.
class ShadowCache : private juce::DeletedAtShutdown
{
public:
    std::map<ShadowKey, juce::Image> images;

    ~ShadowCache() override { clearSingletonInstance(); }

    JUCE_DECLARE_SINGLETON (ShadowCache, false)
};

JUCE_IMPLEMENT_SINGLETON (ShadowCache)

std::map<ShadowKey, juce::Image>& shadowCache()
{
    return ShadowCache::getInstance()->images;
}
} // namespace

void stackBlurImage (juce::Image& image, int radius)
{
    // A radius below 1 leaves the image untouched; 1 is raised to 2, and the upper clamp keeps the
    // table index in range.
    if (! image.isValid() || radius < 1)
        return;
    radius = juce::jlimit (2, 254, radius);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    const int channels = data.pixelStride; // ARGB 4, RGB 3, single channel 1
    std::vector<std::uint32_t> stack;
    std::vector<juce::uint8> line;

    // Rows first, then columns, each channel on its own; the two separable passes make up the
    // two-dimensional blur.
    for (int y = 0; y < data.height; ++y)
        for (int c = 0; c < channels; ++c)
            stackBlurLine (data.getLinePointer (y) + c, data.width, data.pixelStride, radius, stack, line);

    for (int x = 0; x < data.width; ++x)
        for (int c = 0; c < channels; ++c)
            stackBlurLine (data.getPixelPointer (x, 0) + c, data.height, data.lineStride, radius, stack, line);
}

juce::Image renderRoundedShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    const int w = juce::jmax (1, width), h = juce::jmax (1, height);
    // The transparent margin gives the blur room to spread; drawSoftShadowLayer computes the same
    // pad to place the image.
    const int pad = juce::jmax (6, 2 * blur + 6);

    juce::Image image (juce::Image::ARGB, w + 2 * pad, h + 2 * pad, true);
    {
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRoundedRectangle ((float) pad, (float) pad, (float) w, (float) h, cornerRadius);
    }

    if (image.isValid() && ! image.getBounds().isEmpty() && blur > 0)
        stackBlurImage (image, juce::jlimit (2, 254, blur));
    return image;
}

const juce::Image& getCachedShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    width = juce::jmax (1, width);
    height = juce::jmax (1, height);
    blur = juce::jmax (2, blur);

    // The corner radius is keyed in hundredths, so radii that round to the same hundredth share an
    // image. std::map keeps element addresses stable when others are inserted, so the returned
    // reference holds until the cache is destroyed.
    const ShadowKey key { width, height, juce::roundToInt (cornerRadius * 100.0f), blur, colour.getARGB() };
    auto& cache = shadowCache();
    auto found = cache.find (key);
    if (found == cache.end())
        found = cache.emplace (key, renderRoundedShadowImage (width, height, cornerRadius, colour, blur)).first;
    return found->second;
}

size_t getShadowCacheSize() { return shadowCache().size(); }

void drawSoftShadowLayer (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius,
                          juce::Colour colour, int blur, float spread, float dy)
{
    if (colour.getAlpha() == 0)
        return;

    // The shape grows by spread on each side; width 200 with spread 8 gives 216.
    const int sw = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, bounds.getWidth() + 2.0f * spread)));
    const int sh = juce::jmax (1, juce::roundToInt (juce::jmax (0.0f, bounds.getHeight() + 2.0f * spread)));
    const auto& image = getCachedShadowImage (sw, sh, cornerRadius, colour, blur);

    // Blur reaches the renderer already raised to at least 2, so this equals its pad. For a card
    // at x = 20 with spread 8 and blur 52: pad is 110 and left = 12 - 110 = -98, so the shape's
    // edge lands spread px outside the card, shifted down by dy.
    const int pad = 2 * juce::jmax (2, blur) + 6;
    const int left = juce::roundToInt (bounds.getX() - spread) - pad;
    const int top = juce::roundToInt (bounds.getY() - spread + dy) - pad;

    // The image has already been fetched and cached by this point even if nothing is drawn.
    if (g.getClipBounds().isEmpty())
        return;

    juce::Graphics::ScopedSaveState state (g);
    // With the third argument true, only the image's alpha is used, filled with g's current brush.
    g.drawImageAt (image, left, top, true);
}

void drawSoftCard (juce::Graphics& g, juce::Rectangle<float> bounds, const SoftCardStyle& style)
{
    const float r = style.cornerRadius;
    juce::Path card;
    card.addRoundedRectangle (bounds, r);

    juce::Graphics::ScopedSaveState state (g);
    // Everything after this, shadows included, is clipped to the rounded card. The plain
    // rectangles filled below therefore get rounded corners, and the shadows show only inside the
    // card.
    g.reduceClipRegion (card);

    drawSoftShadowLayer (g, bounds, r, style.shadow1Colour, style.shadow1Blur, style.shadow1Spread, style.shadow1Dy);
    drawSoftShadowLayer (g, bounds, r, style.shadow2Colour, style.shadow2Blur, style.shadow2Spread, style.shadow2Dy);

    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    g.setGradientFill (juce::ColourGradient (style.bodyTop, x, y, style.bodyBottom, x, y + h, false));
    g.fillRoundedRectangle (bounds, r);

    // Highlight and shade sit 1.5 px inside the edge. For h = 100, ih = 97: the highlight covers
    // 46 px from the top, and the shade covers 52 px starting at y + 46.5.
    const float iw = juce::jmax (0.0f, w - 3.0f), ih = juce::jmax (0.0f, h - 3.0f);
    const float cx = x + 1.5f + iw / 2.0f;

    const float hh = juce::jmin (ih, 0.46f * h);
    g.setGradientFill (juce::ColourGradient (style.highlight, cx, y + 1.5f, style.highlight.withAlpha (0.0f), cx, y + 1.5f + hh, false));
    g.fillRect (x + 1.5f, y + 1.5f, iw, hh);

    const float sh = juce::jmin (ih, 0.52f * h);
    const float st = y + 1.5f + ih - sh;
    g.setGradientFill (juce::ColourGradient (style.shade.withAlpha (0.0f), cx, st, style.shade, cx, st + sh, false));
    g.fillRect (x + 1.5f, st, iw, sh);

    g.setColour (style.outline);
    // Insetting by half a pixel lets a 1 px stroke cover the outermost pixels of the bounds
    // instead of straddling their edge.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), r, style.outlineThickness);
}
