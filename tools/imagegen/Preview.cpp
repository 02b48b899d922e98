// Composes the generated images the way the editor's pages place them, so the
// artwork can be checked by eye: `joxtram_imagegen --preview OUTDIR`.
// The previews are not product resources.
#include "AmpLayout.h"
#include "Artwork.h"
#include "CabLayout.h"
#include "Draw.h"
#include "HeaderLayout.h"
#include "PedalsLayout.h"
#include "RackLayout.h"

#include <algorithm>
#include <vector>

namespace
{
using juce::Image;
using juce::Rectangle;

// Each call to get reads and decodes the file again. A missing file gives a null image.
struct Sheet
{
    juce::File dir;
    Image get (const char* name) const { return juce::ImageFileFormat::loadFrom (dir.getChildFile (name)); }
};

// Rotates the bitmap about the centre of r by an angle proportion of the way from a0 to a1. The
// default range sweeps 1.6 pi starting at 1.2 pi, so proportion 0.5 gives 2 pi and the pointer
// sits at twelve o'clock. The saved state restores the transform afterwards.
void knob (juce::Graphics& g, const Image& img, Rectangle<float> r, float proportion,
           float a0 = 1.2f * juce::MathConstants<float>::pi, float a1 = 2.8f * juce::MathConstants<float>::pi)
{
    const float angle = a0 + proportion * (a1 - a0);
    juce::Graphics::ScopedSaveState s (g);
    g.addTransform (juce::AffineTransform::rotation (angle, r.getCentreX(), r.getCentreY()));
    g.drawImage (img, r, juce::RectanglePlacement::stretchToFit);
}

// With fill set, the image keeps its aspect ratio and covers all of r; otherwise it is stretched
// to r exactly.
void put (juce::Graphics& g, const Image& img, Rectangle<float> r, bool fill = false)
{
    g.drawImage (img, r, fill ? juce::RectanglePlacement::fillDestination : juce::RectanglePlacement::stretchToFit);
}

// which picks the page in the order of writePreviews' names: 0 pedals, 1 amp 7170, 2 cabs, 3 rack,
// 4 amp 777. The header is drawn in editor coordinates. The page content below is drawn after the
// origin moves down by the header height.
Image page (const Sheet& s, int which)
{
    Image out (Image::ARGB, 992, 720, true);
    juce::Graphics g (out);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (s.get ("JOX_Z0_BG.png"), { 0.0f, 0.0f, 992.0f, 720.0f });
    namespace header = HeaderLayout;
    // The rack's tab bypassed.
    for (size_t i = 0; i < header::tabs.size(); ++i)
        put (g, s.get (i == 3 ? header::tabs[i]->offArt : header::tabs[i]->art), art::area (header::tabs[i]->bounds));
    g.setColour (juce::Colours::white);
    // Page 4 maps to tab 1, so both amp previews mark the same tab.
    g.fillEllipse (art::area (header::dotOver (header::tabs[which == 4 ? 1 : (size_t) which]->bounds)));
    put (g, s.get (header::logo.art), art::area (header::logo.bounds));
    const auto iconSize = (float) header::tunerIconSize;
    put (g, s.get (header::tuner.art), Rectangle<float> (iconSize, iconSize).withCentre (art::area (header::tuner.bounds).getCentre()));

    g.setOrigin (0, header::height);
    if (which == 0)
    {
        put (g, s.get ("JOX_PEDALS_BG.png"), { 0, 0, 992, 576 });
        namespace pedals = PedalsLayout;
        for (size_t i = 0; i < pedals::knobs.size(); ++i)
            knob (g, s.get (pedals::knobs[i]->art), art::area (pedals::knobs[i]->bounds), (float) i / 8.0f);
        for (const auto* lamp : pedals::lamps)
            put (g, s.get (lamp->art), art::area (lamp->bounds));
        put (g, s.get (pedals::modeSwitch.art), art::area (pedals::modeSwitch.bounds));
        // SHI's footswitch held down.
        const auto& shiFootswitch = *pedals::footswitches[pedals::shi];
        put (g, s.get (shiFootswitch.art), art::area (pedals::pictureArea (shiFootswitch)));
    }
    else if (which == 1 || which == 4)
    {
        const bool is7170 = which == 1;
        const auto& channel = AmpLayout::channel (is7170);
        put (g, s.get (channel.background), { 0, 0, 992, 576 });
        for (int i = 0; i < AmpLayout::numKnobs; ++i)
            knob (g, s.get (channel.knobArt), art::area (channel.knobs[i].bounds), (float) i / 8.0f);
        put (g, s.get (channel.lightArt), art::area (channel.pilotLight));
        put (g, s.get (AmpLayout::channel (! is7170).icon), art::area (AmpLayout::channelButton));
    }
    else if (which == 2)
    {
        put (g, s.get ("CAB_BG.png"), { 0, 0, 992, 576 });
        using namespace CabLayout;
        for (int i = 0; i < numBands; ++i)
        {
            // Band i is raised by i/10 of thumbTravel, so band 5 sits halfway up.
            const float p = (float) i / 10.0f;
            const float x = (float) eqCard.bounds.x + (float) bandCentreX (i), bottom = (float) eqCard.bounds.y + thumbBottom;
            // The 500 Hz band shows the thumb of a switched-off section.
            put (g, s.get (i == 3 ? offThumb : bands[i].thumb),
                 { x - thumbSize * 0.5f, bottom - p * thumbTravel - thumbSize * 0.5f, thumbSize, thumbSize });
        }
        const auto& eqSwitch = serving (ParameterIds::cabEqBypass);
        put (g, s.get (eqSwitch.art), art::area (eqSwitch.bounds));
    }
    else
    {
        put (g, s.get ("JOX_RACK_BG.png"), { 0, 0, 992, 576 });
        // The knobs left to right, row by row; the delay time knob at mid travel on its
        // 270 degree arc.
        std::vector<const RackLayout::Control*> knobs;
        for (const auto& k : RackLayout::knobs)
            knobs.push_back (&k);
        // Orders the knobs by row and then by x. Because the sort is stable, knobs at the same
        // position keep their table order. Proportions then rise from 0 to 1 along that order.
        std::stable_sort (knobs.begin(), knobs.end(), [] (const auto* a, const auto* b)
                          { return a->bounds.y != b->bounds.y ? a->bounds.y < b->bounds.y : a->bounds.x < b->bounds.x; });
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            const auto r = art::area (knobs[i]->bounds);
            // Proportion 0.5 on -0.75 pi..0.75 pi gives angle 0, which puts the pointer at twelve
            // o'clock.
            if (knobs[i] == &RackLayout::knobs[RackLayout::delayTime])
                knob (g, s.get (knobs[i]->art), r, 0.5f, -0.75f * juce::MathConstants<float>::pi, 0.75f * juce::MathConstants<float>::pi);
            else
                knob (g, s.get (knobs[i]->art), r, (float) i / (float) (knobs.size() - 1));
        }
        // Every button on (its picture while on; MONO for the stereo switch).
        for (const auto& button : RackLayout::buttons)
            put (g, s.get (button.art), art::area (button.bounds), true);
    }
    return out;
}
} // namespace

// Writes the five pages in index order. Each one is written over any existing file, since the
// position is reset and the file truncated before writing.
int writePreviews (const juce::File& imageDir, const juce::File& outDir)
{
    outDir.createDirectory();
    const Sheet s { imageDir };
    const char* names[] = { "preview_pedals.png", "preview_amp_7170.png", "preview_cabs.png", "preview_rack.png", "preview_amp_777.png" };
    for (int i = 0; i < 5; ++i)
    {
        juce::FileOutputStream out (outDir.getChildFile (names[i]));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (page (s, i), out);
    }
    return 0;
}
