/*
 * Drawing and hover helpers for the preset pop-ups and bar: ellipsis-fitted and glyph-centred
 * text, folder and tick icons, the pop-up card style, a list box that tracks the hovered row, and
 * functions that find and close call-out boxes. Hover fading goes through a "hoverAlpha" entry in
 * a component's properties. A HoverFader, kept in the "hoverFader" property by installHoverFader,
 * steps that entry towards 0 or 1, and getHoverAlpha and hoverColour read it when painting.
 * Without a fader, setHoverHeld sets the value directly.
 */
#include "PresetWidgets.h"

namespace zyrLAB::presets
{
float getGlyphRunWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The glyphs' bounding box without whitespace, so trailing blanks add no width.
    return glyphs.getBoundingBox (0, -1, false).getWidth();
}

juce::String fitTextWithEllipsis (const juce::Font& font, const juce::String& text, float width)
{
    if (getGlyphRunWidth (font, text) <= width)
        return text;

    const juce::String ellipsis ("...");
    const auto e = getGlyphRunWidth (font, ellipsis);
    int n = text.length();
    // Characters come off the end until the rest plus "..." fits; when none fit, the result is
    // just "...".
    while (n >= 1 && getGlyphRunWidth (font, text.substring (0, n)) + e > width)
        --n;
    return text.substring (0, n) + ellipsis;
}

void drawFittedCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    // Uses whatever font the caller has set on g.
    const auto font = g.getCurrentFont();
    const auto shown = fitTextWithEllipsis (font, text, (float) area.getWidth());

    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (font, shown, (float) area.getX(), (float) area.getY(), (float) area.getWidth(),
                             juce::Justification::centred, 0.0f);
    juce::Path path;
    glyphs.createPath (path);
    if (path.isEmpty())
        return;

    // The glyphs themselves, not the font's line box, sit in the middle.
    const auto bounds = path.getBounds();
    // dy moves the glyph bounds' centre onto the area's centre: for an area at y 10, 30 high, with
    // glyphs spanning y 14 to 26, dy is 5.
    const auto dy = (float) area.getY() + (float) area.getHeight() / 2.0f - bounds.getHeight() / 2.0f - bounds.getY();
    path.applyTransform (juce::AffineTransform::translation (0.0f, dy));
    g.fillPath (path);
}

void drawFolderIcon (juce::Graphics& g, juce::Rectangle<float> area, float alpha)
{
    // The icon is drawn in a square of side s centred in the area, so wide or tall areas do not
    // stretch it.
    const auto s = juce::jmin (area.getWidth(), area.getHeight());
    if (s <= 0.0f)
        return;

    const auto x0 = area.getCentreX() - s / 2.0f, y0 = area.getCentreY() - s / 2.0f;
    // The corner radius is 18% of the side but at most 3: a 20-pixel icon gets 3, a 10-pixel one
    // 1.8.
    const auto r = juce::jmin (0.18f * s, 3.0f);
    // The body starts a third of the way down; the tab runs from 10% to 75% of the width and rises
    // to 18% from the top.
    const auto top = y0 + 0.33f * s;

    juce::Path p;
    p.startNewSubPath (x0 + r, top);
    p.lineTo (x0 + 0.1f * s, top);
    p.lineTo (x0 + 0.2f * s, y0 + 0.18f * s);
    p.lineTo (x0 + 0.65f * s, y0 + 0.18f * s);
    p.lineTo (x0 + 0.75f * s, top);
    p.lineTo (x0 + s - r, top);
    p.quadraticTo (x0 + s, top, x0 + s, top + r);
    p.lineTo (x0 + s, y0 + s - r);
    p.quadraticTo (x0 + s, y0 + s, x0 + s - r, y0 + s);
    p.lineTo (x0 + r, y0 + s);
    p.quadraticTo (x0, y0 + s, x0, y0 + s - r);
    p.lineTo (x0, top + r);
    p.quadraticTo (x0, top, x0 + r, top);

    g.setColour (juce::Colours::white.withAlpha (juce::jlimit (0.0f, 1.0f, alpha)));
    g.strokePath (p, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawCheckMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    juce::Path p;
    // The tick's points are fractions of the area, so it scales with any rectangle.
    p.startNewSubPath (x + 0.15f * w, y + 0.55f * h);
    p.lineTo (x + 0.4f * w, y + 0.8f * h);
    p.lineTo (x + 0.85f * w, y + 0.2f * h);
    // Always white, whatever colour the caller had set.
    g.setColour (juce::Colours::white);
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

SoftCardStyle buildPopupStyle (juce::Colour base)
{
    SoftCardStyle style;
    // A dark drop shadow below and a faint glow tinted from base; the body fades from a lighter to
    // a darker base.
    style.shadow1Colour = juce::Colours::black.withAlpha ((juce::uint8) 0x4C);
    style.shadow1Blur = 36;
    style.shadow1Spread = 5.0f;
    style.shadow1Dy = 10.0f;
    style.shadow2Colour = base.brighter (0.24f).withAlpha ((juce::uint8) 0x24);
    style.shadow2Blur = 24;
    style.shadow2Spread = 2.0f;
    style.shadow2Dy = 2.0f;
    style.bodyTop = base.brighter (0.16f).withAlpha ((juce::uint8) 0xE6);
    style.bodyBottom = base.darker (0.24f).withAlpha ((juce::uint8) 0xD6);
    style.outline = juce::Colours::white.withAlpha ((juce::uint8) 0x2E);
    style.highlight = juce::Colours::white.withAlpha ((juce::uint8) 0x08);
    style.shade = juce::Colours::black.withAlpha ((juce::uint8) 0x2E);
    return style;
}

//==============================================================================
HoverListBox::HoverListBox (const juce::String& name, juce::ListBoxModel* listModel)
    : juce::ListBox (name, listModel)
{
}

HoverListBox::~HoverListBox()
{
    // The listener is removed only if resized() added one.
    if (listening)
        if (auto* content = getViewport()->getViewedComponent())
            content->removeMouseListener (this);
}

void HoverListBox::resized()
{
    juce::ListBox::resized();

    // Moves over the rows land on the row components: listen to them all.
    if (! listening)
        if (auto* content = getViewport()->getViewedComponent())
        {
            // Added once, for all nested children, so moves over any row reach mouseMove and
            // mouseDrag here.
            content->addMouseListener (this, true);
            listening = true;
        }
}

void HoverListBox::mouseMove (const juce::MouseEvent& e)
{
    juce::ListBox::mouseMove (e);
    updateHoverRow (e);
}

void HoverListBox::mouseDrag (const juce::MouseEvent& e)
{
    juce::ListBox::mouseDrag (e);
    updateHoverRow (e);
}

void HoverListBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ListBox::mouseExit (e);
    if (hoverRow != -1)
    {
        const auto old = std::exchange (hoverRow, -1);
        repaintListRow (old);
    }
}

void HoverListBox::updateHoverRow (const juce::MouseEvent& e)
{
    // The position is turned into list coordinates, then into content coordinates: with the
    // viewport at y 0 scrolled by 90 and 30-pixel rows, a mouse at y 40 is at 130, which is row 4.
    const auto p = e.getEventRelativeTo (this).getPosition();
    int row = -1;

    // Outside the list's width, or below the last row, the hover row is -1.
    if (p.x >= 0 && p.x < getWidth())
    {
        const auto* view = getViewport();
        const auto y = p.y - view->getY() + view->getViewPositionY();
        const auto rowH = juce::jmax (1, getRowHeight());
        const auto numRows = getModel() != nullptr ? getModel()->getNumRows() : 0;
        if (y >= 0 && y / rowH < numRows)
            row = y / rowH;
    }

    if (row != hoverRow)
    {
        // Both the old and the new row repaint, so the old highlight clears.
        const auto old = std::exchange (hoverRow, row);
        repaintListRow (old);
        repaintListRow (row);
    }
}

void HoverListBox::repaintListRow (int row)
{
    if (row >= 0)
        repaintRow (row);
}

void styleListBox (juce::ListBox& list)
{
    // Transparent, so the pop-up's card shows through the list.
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    for (auto* bar : { &list.getVerticalScrollBar(), &list.getHorizontalScrollBar() })
    {
        bar->setColour (juce::ScrollBar::trackColourId, juce::Colour (0xFF383838));
        bar->setColour (juce::ScrollBar::thumbColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    }
}

//==============================================================================
juce::CallOutBox* findEnclosingCallOutBox (juce::Component* component)
{
    // The search starts at the parent, so a box passed in itself is not returned.
    for (auto* c = component != nullptr ? component->getParentComponent() : nullptr; c != nullptr; c = c->getParentComponent())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (c))
            return box;
    return nullptr;
}

namespace
{
void closeCallOutBoxNow (juce::Component* component)
{
    auto* box = dynamic_cast<juce::CallOutBox*> (component);
    if (box == nullptr)
        return;

    // Any running animation is cut short, with the box put at its final place, before it closes.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (box, true);
    // Hidden first: without its own look the box would draw the framework's bubble
    // until the close arrives.
    box->setVisible (false);
    box->setLookAndFeel (nullptr);
    box->dismiss();
}
} // namespace

void dismissCallOutBox (juce::Component::SafePointer<juce::Component>& box)
{
    if (box == nullptr)
        return;

    // The caller's pointer is cleared first, so a second call does nothing.
    const auto target = box;
    box = nullptr;

    // On another thread the close is posted to the message thread; without a message manager
    // nothing happens.
    if (juce::MessageManager::existsAndIsCurrentThread())
        closeCallOutBoxNow (target.getComponent());
    else if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::MessageManager::callAsync ([target] { closeCallOutBoxNow (target.getComponent()); });
}

//==============================================================================
HoverFader::HoverFader (juce::Component& c)
    : component (&c)
{
    // Starts unlit; the fader listens to the component itself, not its children.
    c.getProperties().set ("hoverAlpha", 0.0);
    c.addMouseListener (this, false);
}

HoverFader::~HoverFader()
{
    stopTimer();
    if (auto* c = component.getComponent())
        c->removeMouseListener (this);
}

void HoverFader::startIfIdle()
{
    // The timer runs every 16 ms; a running timer is left alone, so enter and exit do not restart
    // it.
    if (! isTimerRunning())
        startTimer (16);
}

void HoverFader::mouseEnter (const juce::MouseEvent&) { startIfIdle(); }
void HoverFader::mouseExit (const juce::MouseEvent&) { startIfIdle(); }

void HoverFader::setHeld (bool shouldBeHeld)
{
    held = shouldBeHeld;
    startIfIdle();
}

void HoverFader::tick()
{
    auto* c = component.getComponent();
    if (c == nullptr)
    {
        stopTimer();
        return;
    }

    // Lit while held, or while the mouse is over the component or any child.
    const float target = (held || c->isMouseOver (true)) ? 1.0f : 0.0f;
    // Each step moves at most a ninth, so a full fade takes nine steps.
    constexpr float maxStep = 1.0f / 9.0f;
    const float next = current + juce::jlimit (-maxStep, maxStep, target - current);

    // Once settled, the value snaps to the target and the timer stops.
    if (std::abs (next - current) < 0.001f && std::abs (target - current) < 0.001f)
    {
        current = target;
        c->getProperties().set ("hoverAlpha", (double) target);
        stopTimer();
        return;
    }

    current = next;
    c->getProperties().set ("hoverAlpha", (double) next);
    c->repaint();
}

void installHoverFader (juce::Component& component)
{
    // One fader per component; later calls change nothing.
    if (component.getProperties().contains ("hoverFader"))
        return;
    component.getProperties().set ("hoverFader", juce::var (new HoverFaderHolder (component)));
}

HoverFader* getHoverFader (juce::Component& component)
{
    if (auto* holder = dynamic_cast<HoverFaderHolder*> (component.getProperties()["hoverFader"].getDynamicObject()))
        return holder->fader.get();
    return nullptr;
}

void setHoverHeld (juce::Component& component, bool held)
{
    // Without a fader the value jumps straight to 0 or 1.
    if (auto* fader = getHoverFader (component))
        fader->setHeld (held);
    else
        component.getProperties().set ("hoverAlpha", held ? 1.0 : 0.0);
}

float getHoverAlpha (const juce::Component& component, bool lit)
{
    if (const auto* value = component.getProperties().getVarPointer ("hoverAlpha"))
        return juce::jlimit (0.0f, 1.0f, (float) (double) *value);
    // With no stored value, the lit flag decides: fully on or fully off.
    return lit ? 1.0f : 0.0f;
}

juce::Colour hoverColour (const juce::Component& component, juce::Colour base, juce::Colour target, bool lit)
{
    // An alpha of 0 gives base, 1 gives target, and values between blend the two.
    return base.interpolatedWith (target, getHoverAlpha (component, lit));
}
} // namespace zyrLAB::presets
