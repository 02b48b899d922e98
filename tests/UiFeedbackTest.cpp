// The feedback registries, the preset-bar styling and the soft-shadow card.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "SharedLookAndFeels.h"
#include "SoftCard.h"
#include "UiFeedback.h"

#include <random>

namespace
{
class UiFeedback : public JuceTest
{
protected:
    // Each test drives the registries' clock (`now`) and hover query through these seams.
    ScopedUiFeedbackSeams seams;
};

// Counts paint calls, so repaint requests can be seen by painting.
struct Probe : juce::Component
{
    // Only sets a non-empty size, which gives the registries a plain component to hold entries
    // for.
    Probe() { setSize (20, 20); }
};
} // namespace

TEST_F (UiFeedback, HoverFadesMoveAtTheirRateAndOnlyWhenEnabled)
{
    Probe probe;
    bool over = false;
    seams.mouseOver = [&] (juce::Component&, bool) { return over; };

    // With no entry registered, the amount is exactly the fallback that was passed in.
    EXPECT_EQ (getHoverFadeAmount (probe, true), 1.0f) << "unregistered: the fallback exactly";
    EXPECT_EQ (getHoverFadeAmount (probe, false), 0.0f);

    addHoverFade (probe, false);
    // A second registration of the same component must not add an entry.
    addHoverFade (probe, true);
    EXPECT_EQ (getUiFeedbackCounts().hover, 1u) << "registered once";
    EXPECT_EQ (getHoverFadeAmount (probe, true), 0.0f);

    over = true;
    // The amount moves by the elapsed time divided by 0.15 s, so 0.075 s gives 0.5.
    advanceHoverFades (0.075f);
    EXPECT_NEAR (getHoverFadeAmount (probe, false), 0.5f, 1.0e-5f) << "half of the 150 ms fade";
    // 0.075 + 0.1 = 0.175 s is past the full fade, and the amount must stop at 1.
    advanceHoverFades (0.1f);
    EXPECT_EQ (getHoverFadeAmount (probe, false), 1.0f) << "no overshoot";

    over = false;
    // A held fade stays lit even with the pointer away.
    holdHoverFade (probe, true);
    advanceHoverFades (0.1f);
    EXPECT_EQ (getHoverFadeAmount (probe, false), 1.0f) << "held without the mouse";

    juce::Component parent;
    parent.addChildComponent (probe);
    // Disabling the parent puts the fade out, whether it is held or hovered.
    parent.setEnabled (false);
    over = true;
    advanceHoverFades (0.15f);
    EXPECT_EQ (getHoverFadeAmount (probe, true), 0.0f) << "a disabled parent puts it out, held or hovered";
    parent.removeChildComponent (&probe);
}

TEST_F (UiFeedback, ClickFlashRisesFadesAndRestarts)
{
    Probe probe;
    triggerClickFlash (probe);
    const auto start = seams.now;
    // Sets the seam clock to a given number of milliseconds after the trigger and returns the
    // flash amount at that time.
    auto at = [&] (int ms) { seams.now = start + (juce::uint32) ms; return getClickFlashAmount (probe); };

    EXPECT_EQ (at (0), 0.0f) << "nothing at the exact start";
    EXPECT_NEAR (at (25), 0.5f, 1.0e-6f);
    // The flash rises linearly over 50 ms, then falls linearly over 300 ms. At 200 ms it is
    // halfway down (0.5), and from 350 ms it stays at 0.
    EXPECT_NEAR (at (50), 1.0f, 1.0e-6f);
    EXPECT_NEAR (at (200), 0.5f, 1.0e-6f);
    EXPECT_EQ (at (350), 0.0f);
    EXPECT_EQ (at (400), 0.0f);

    at (100);
    // Retriggering at 100 ms restarts the envelope from 0 at the current time.
    triggerClickFlash (probe);
    EXPECT_EQ (getClickFlashAmount (probe), 0.0f) << "a second click starts again from nothing";
    seams.now += 25;
    EXPECT_NEAR (getClickFlashAmount (probe), 0.5f, 1.0e-6f);

    // This pass keeps the running entry and drops the ones that have finished.
    repaintActiveClickFlashes();
    EXPECT_EQ (getUiFeedbackCounts().flashes, 1u) << "running";
    seams.now += 1000;
    repaintActiveClickFlashes();
    EXPECT_EQ (getUiFeedbackCounts().flashes, 0u) << "finished entries go";
}

TEST_F (UiFeedback, TimesSurviveTheMillisecondCounterWrapping)
{
    Probe probe;
    seams.now = 0xFFFFFFF0u;
    triggerClickFlash (probe);
    // 0xFFFFFFF0 + 41 wraps to 25, yet the unsigned difference from the start is still 41 ms,
    // giving 41 / 50 = 0.82.
    seams.now += 41; // wraps past zero
    EXPECT_NEAR (getClickFlashAmount (probe), 41.0f / 50.0f, 1.0e-6f);

    startColourTransition (probe, juce::Colours::black, juce::Colours::white, 100);
    // Halfway through a black-to-white transition, red is about 0.5.
    seams.now += 50;
    juce::Colour c;
    ASSERT_TRUE (getTransitionColour (probe, c));
    EXPECT_NEAR (c.getFloatRed(), 0.5f, 0.01f);
}

TEST_F (UiFeedback, TransitionsRunForTheirDurationAtLeastOneMillisecond)
{
    Probe probe;
    juce::Colour c;
    EXPECT_FALSE (getTransitionColour (probe, c));

    // A zero duration is stretched to 1 ms, so the transition exists and shows its start colour.
    startColourTransition (probe, juce::Colours::black, juce::Colours::white, 0);
    EXPECT_TRUE (getTransitionColour (probe, c)) << "a zero duration lasts 1 ms";
    EXPECT_EQ (c, juce::Colours::black);
    seams.now += 1;
    EXPECT_FALSE (getTransitionColour (probe, c));

    // The text crossfade uses the same transition registry as colour transitions.
    startTextCrossfade (probe, "A", "B", 150);
    EXPECT_EQ (getUiFeedbackCounts().transitions, 1u) << "one entry per component";
    repaintActiveTransitions();
    EXPECT_EQ (getUiFeedbackCounts().transitions, 1u);
    // After 150 ms the crossfade has finished, and the next repaint pass removes it.
    seams.now += 150;
    repaintActiveTransitions();
    EXPECT_EQ (getUiFeedbackCounts().transitions, 0u);
}

TEST_F (UiFeedback, DeletedAndPurgedComponentsLeaveNoEntries)
{
    juce::Component root, keep;
    auto child = std::make_unique<Probe>();
    auto gone = std::make_unique<Probe>();
    root.addChildComponent (child.get());
    // The four components cover a child of `root`, a component about to be deleted, an unrelated
    // component and `root` itself. Each is entered in all three registries.
    for (juce::Component* c : { (juce::Component*) child.get(), (juce::Component*) gone.get(), &keep, &root })
    {
        addHoverFade (*c, false);
        triggerClickFlash (*c);
        startColourTransition (*c, juce::Colours::black, juce::Colours::white, 150);
    }
    EXPECT_EQ (getUiFeedbackCounts().hover, 4u);

    gone.reset();
    // Each registry drops the deleted component on its next pass.
    advanceHoverFades (0.016f);
    repaintActiveClickFlashes();
    repaintActiveTransitions();
    EXPECT_EQ (getUiFeedbackCounts().hover, 3u) << "the dead entry goes on the next tick";
    EXPECT_EQ (getUiFeedbackCounts().flashes, 3u);
    EXPECT_EQ (getUiFeedbackCounts().transitions, 3u);

    // Purging `root` removes `root` and its child from every registry, leaving only `keep`.
    purgeUiFeedbackFor (root);
    EXPECT_EQ (getUiFeedbackCounts().hover, 1u) << "root and what lies inside it";
    EXPECT_EQ (getUiFeedbackCounts().flashes, 1u);
    EXPECT_EQ (getUiFeedbackCounts().transitions, 1u);
    EXPECT_EQ (getHoverFadeAmount (keep, true), 0.0f) << "the other component stays registered";

    // The child is detached before `keep` is purged, which empties the hover registry.
    root.removeChildComponent (child.get());
    purgeUiFeedbackFor (keep);
    EXPECT_EQ (getUiFeedbackCounts().hover, 0u);
}

//==============================================================================
namespace
{
// The preset controller's bar as it may come: a combo box, arrows "‹" and "›", a "+"
// button and a label that the editor's strip has no room for.
struct FakePresetBar : juce::Component
{
    juce::ComboBox combo;
    // Arrow buttons labelled with single angle quotation marks, plus a "+" button.
    juce::TextButton previous { juce::String::charToString (0x2039) }, next { juce::String::charToString (0x203A) },
                     plus { "+" };
    juce::Label title { {}, "PRESET" };
    // Click and change counters show whether the bar's own handlers still run after styling.
    int previousClicks = 0, nextClicks = 0, plusClicks = 0, changes = 0;

    FakePresetBar()
    {
        for (juce::Component* c : { (juce::Component*) &previous, (juce::Component*) &combo, (juce::Component*) &next,
                                    (juce::Component*) &plus, (juce::Component*) &title })
            addAndMakeVisible (c);
        // Left to right: previous, combo, next, plus, title, filling the 448-pixel width.
        previous.setBounds (0, 0, 30, 40);
        combo.setBounds (30, 0, 300, 40);
        next.setBounds (330, 0, 30, 40);
        plus.setBounds (360, 0, 40, 40);
        title.setBounds (400, 0, 48, 40);
        previous.onClick = [this] { ++previousClicks; };
        next.onClick = [this] { ++nextClicks; };
        plus.onClick = [this] { ++plusClicks; };
        combo.onChange = [this] { ++changes; };
        setSize (448, 40);
    }

    ~FakePresetBar() override
    {
        // `stylePresetBar` gives the children look-and-feels. They are reset here before the
        // children are destroyed.
        for (auto* c : getChildren())
            c->setLookAndFeel (nullptr);
    }
};
} // namespace

TEST_F (UiFeedback, PresetBarBecomesTheArrowComboArrowStrip)
{
    FakePresetBar bar;
    // The arrows come out 32 pixels wide at the two ends, and the combo takes the remaining 448 -
    // 64 = 384 pixels.
    stylePresetBar (bar, 16);

    EXPECT_EQ (bar.previous.getButtonText(), "<");
    EXPECT_EQ (bar.next.getButtonText(), ">");
    EXPECT_EQ (bar.previous.getBounds(), juce::Rectangle<int> (0, 0, 32, 40));
    EXPECT_EQ (bar.combo.getBounds(), juce::Rectangle<int> (32, 0, 384, 40));
    EXPECT_EQ (bar.next.getBounds(), juce::Rectangle<int> (416, 0, 32, 40));
    EXPECT_EQ (&bar.combo.getLookAndFeel(), &getMasterPresetCabLikeLookAndFeel());
    EXPECT_FALSE (bar.combo.getWantsKeyboardFocus());
    // The combo's own text colour is made transparent.
    EXPECT_EQ (bar.combo.findColour (juce::ComboBox::textColourId), juce::Colours::transparentBlack);

    for (juce::Component* hidden : { (juce::Component*) &bar.title, (juce::Component*) &bar.plus })
    {
        EXPECT_FALSE (hidden->isVisible());
        EXPECT_FALSE (hidden->isEnabled());
        EXPECT_TRUE (hidden->getBounds().isEmpty());
    }
    EXPECT_EQ (bar.plus.getButtonText(), "") << "a hidden button loses its text";

    // A click flashes the combo box and still reaches the bar's own handler, once, however
    // often the bar is styled again.
    stylePresetBar (bar, 16);
    // Styling twice more must not add further wrappers: the click still reaches the handler
    // exactly once.
    stylePresetBar (bar, 16);
    bar.next.triggerClick();
    pumpMessages();
    EXPECT_EQ (bar.nextClicks, 1);
    seams.now += 25;
    // 25 ms after the click, the combo's flash is rising.
    EXPECT_GT (getClickFlashAmount (bar.combo), 0.0f);
    bar.combo.onChange();
    EXPECT_EQ (bar.changes, 1);
}

TEST_F (UiFeedback, PresetBarWithoutComboIsLeftAloneAndArrowsAreFoundByPosition)
{
    juce::Component empty;
    juce::TextButton lonely ("x");
    empty.addAndMakeVisible (lonely);
    empty.setSize (100, 40);
    lonely.setBounds (3, 4, 5, 6);
    // A component without a combo box is left untouched: the button keeps its bounds and text.
    stylePresetBar (empty, 16);
    EXPECT_EQ (lonely.getBounds(), juce::Rectangle<int> (3, 4, 5, 6));
    EXPECT_EQ (lonely.getButtonText(), "x");

    FakePresetBar bar;
    bar.previous.setButtonText ("prev");
    bar.next.setButtonText ("next");
    bar.plus.setBounds (0, 0, 0, 0);
    bar.plus.setButtonText ("add");
    // The "+" button is moved to the far left and "next" to the far right. Their positions, not
    // their texts, decide the roles.
    bar.plus.setTopLeftPosition (-10, 0);
    bar.next.setTopLeftPosition (500, 0);
    stylePresetBar (bar, 10);
    EXPECT_EQ (bar.plus.getButtonText(), "<") << "the leftmost button serves as previous";
    EXPECT_EQ (bar.next.getButtonText(), ">") << "the rightmost as next";
    // The button left in the middle is hidden.
    EXPECT_FALSE (bar.previous.isVisible());
    bar.plus.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
// Stack Blur written out plainly from its definition: each output is the triangle-weighted
// sum of the 2 r + 1 neighbours (edges repeated) times the published multiplier, shifted.
const int referenceMul[] = { 512, 512, 456, 512, 328, 456, 335, 512, 405, 328, 271, 456, 388, 335, 292, 512 };
// Both tables are indexed by radius, so only radii 0 to 15 can be looked up.
const int referenceShift[] = { 9, 11, 12, 13, 13, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16, 17 };

// Blurs one line: each output weights the neighbour at offset k by r + 1 - |k| (for r = 2: 1, 2,
// 3, 2, 1) and clamps positions beyond the ends to the edge pixel. The sum is held in 64 bits
// before it is multiplied and shifted.
std::vector<int> referenceBlurLine (const std::vector<int>& in, int r)
{
    const int n = (int) in.size();
    std::vector<int> out ((size_t) n);
    for (int x = 0; x < n; ++x)
    {
        std::int64_t sum = 0;
        for (int k = -r; k <= r; ++k)
            sum += (std::int64_t) in[(size_t) juce::jlimit (0, n - 1, x + k)] * (r + 1 - std::abs (k));
        out[(size_t) x] = (int) ((sum * referenceMul[r]) >> referenceShift[r]);
    }
    return out;
}
} // namespace

TEST_F (UiFeedback, StackBlurMatchesItsDefinition)
{
    // A fixed seed keeps the random image the same on every run.
    std::mt19937 random (7);
    for (const auto format : { juce::Image::ARGB, juce::Image::SingleChannel })
    {
        for (const int radius : { 2, 5, 15 })
        {
            // A software image, so `BitmapData` gives direct access to its bytes.
            juce::Image image (format, 23, 17, true, juce::SoftwareImageType());
            {
                const juce::Image::BitmapData d (image, juce::Image::BitmapData::writeOnly);
                // Fills every byte of each line, alpha included. A line holds width × pixelStride
                // bytes.
                for (int y = 0; y < d.height; ++y)
                    for (int x = 0; x < d.width * d.pixelStride; ++x)
                        d.getLinePointer (y)[x] = (juce::uint8) (random() & 0xFF);
            }
            const int channels = format == juce::Image::ARGB ? 4 : 1;
            std::vector<std::vector<std::vector<int>>> expected ((size_t) channels);
            {
                const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
                // The expected result blurs each channel's rows first, then its columns, on the
                // integer results of the row pass. The real blur must match this order and
                // rounding exactly.
                for (int c = 0; c < channels; ++c)
                {
                    std::vector<std::vector<int>> rows ((size_t) d.height);
                    for (int y = 0; y < d.height; ++y)
                    {
                        std::vector<int> line;
                        for (int x = 0; x < d.width; ++x)
                            line.push_back (d.getPixelPointer (x, y)[c]);
                        rows[(size_t) y] = referenceBlurLine (line, radius);
                    }
                    for (int x = 0; x < d.width; ++x)
                    {
                        std::vector<int> column;
                        for (int y = 0; y < d.height; ++y)
                            column.push_back (rows[(size_t) y][(size_t) x]);
                        const auto blurred = referenceBlurLine (column, radius);
                        for (int y = 0; y < d.height; ++y)
                            rows[(size_t) y][(size_t) x] = blurred[(size_t) y];
                    }
                    expected[(size_t) c] = rows;
                }
            }

            stackBlurImage (image, radius);

            const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
            int mismatches = 0;
            for (int c = 0; c < channels; ++c)
                for (int y = 0; y < d.height; ++y)
                    for (int x = 0; x < d.width; ++x)
                        mismatches += d.getPixelPointer (x, y)[c] != expected[(size_t) c][(size_t) y][(size_t) x] ? 1 : 0;
            // Every byte of every channel must match; no tolerance is allowed.
            EXPECT_EQ (mismatches, 0) << "radius " << radius << (channels == 4 ? " ARGB" : " single channel");
        }
    }
}

TEST_F (UiFeedback, ShadowImagesAreRenderedOncePerKey)
{
    // The cache is shared, so counts are measured from the size before this test.
    const auto before = getShadowCacheSize();
    juce::Image canvas (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (canvas);
    SoftCardStyle style;
    style.cornerRadius = 12.0f;

    drawSoftCard (g, { 50.0f, 40.0f, 223.0f, 131.0f }, style);
    EXPECT_EQ (getShadowCacheSize(), before + 2) << "two shadow layers";
    // A moved card of the same size reuses both images.
    drawSoftCard (g, { 80.0f, 60.0f, 223.0f, 131.0f }, style);
    style.cornerRadius = 12.004f;
    drawSoftCard (g, { 80.0f, 60.0f, 223.0f, 131.0f }, style);
    EXPECT_EQ (getShadowCacheSize(), before + 2) << "same size, radius within 0.005: the same images";

    style.shadow2Colour = juce::Colours::transparentBlack;
    style.cornerRadius = 7.0f;
    // A zero-sized card still renders its first layer. The transparent second layer adds nothing.
    drawSoftCard (g, { 0.0f, 0.0f, 0.0f, 0.0f }, style);
    EXPECT_EQ (getShadowCacheSize(), before + 3) << "a 0 x 0 card still draws its first layer; a clear layer is skipped";

    const auto& image = getCachedShadowImage (0, 0, 7.0f, style.shadow1Colour, 52);
    // With the last argument 52, the width is 1 + 2 × (2 × 52 + 6) = 221.
    EXPECT_EQ (image.getWidth(), 1 + 2 * (2 * 52 + 6)) << "at least one shape pixel plus the margin";
}

TEST_F (UiFeedback, CardDrawsNothingOutsideItsShapeAndTakesTheCallersBrush)
{
    // A fresh transparent canvas for each brush. The card is drawn with no other colour set first.
    auto render = [] (juce::Colour brush)
    {
        juce::Image canvas (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (canvas);
        g.setColour (brush);
        drawSoftCard (g, { 40.0f, 30.0f, 200.0f, 120.0f }, SoftCardStyle());
        return canvas;
    };

    const auto black = render (juce::Colours::black);
    // The points lie just left of, right of and below the card, plus one inside the cut of a
    // rounded corner. All of them must stay fully transparent.
    for (const auto p : { juce::Point<int> (39, 80), juce::Point<int> (241, 80), juce::Point<int> (140, 160),
                          juce::Point<int> (41, 31) /* inside the rounded corner's cut */ })
        EXPECT_EQ (black.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    EXPECT_GT (black.getPixelAt (140, 90).getAlpha(), 200);

    const auto white = render (juce::Colours::white);
    EXPECT_GT (white.getPixelAt (140, 140).getBrightness(), black.getPixelAt (140, 140).getBrightness())
        << "white shadow layers under the translucent body";
}
