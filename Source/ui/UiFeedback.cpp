/*
 * Keeps the animation state of UI feedback: hover fades, click flashes, and colour or text
 * transitions, each in its own program-wide list keyed by a weak reference to the component. Paint
 * code reads an amount or colour through the get functions. A periodic caller steps the hover
 * fades with advanceHoverFades and calls the repaintActive functions, which repaint components
 * still animating and drop finished or deleted entries. Time and the mouse-over test go through
 * replaceable hooks, so both can be driven by hand. stylePresetBar reshapes a bar holding a combo
 * box into previous button, combo and next button, and wires each click to flash the combo.
 */
#include "UiFeedback.h"

#include "SharedLookAndFeels.h"

#include <algorithm>
#include <vector>

namespace
{
// amount moves towards 1 while the component is enabled and either hovered or held, and towards 0
// otherwise.
struct HoverFadeEntry
{
    juce::WeakReference<juce::Component> component;
    bool includeChildren = false;
    bool held = false;
    float amount = 0.0f;
};

// A flash rises linearly over rise ms, then fades linearly over fade ms.
struct ClickFlashEntry
{
    juce::WeakReference<juce::Component> component;
    juce::uint32 start = 0; // 0: none
    int rise = 50;
    int fade = 300;
};

struct ComponentTransition
{
    juce::WeakReference<juce::Component> component;
    juce::uint32 start = 0; // 0: not running
    int duration = 150;
    juce::Colour fromColour, toColour;
    juce::String fromText, toText;
    bool isTextFade = false;
};

std::vector<HoverFadeEntry>& hoverFadeRegistry()
{
    static std::vector<HoverFadeEntry> registry;
    return registry;
}

std::vector<ClickFlashEntry>& clickFlashRegistry()
{
    static std::vector<ClickFlashEntry> registry;
    return registry;
}

std::vector<ComponentTransition>& componentTransitions()
{
    static std::vector<ComponentTransition> registry;
    return registry;
}

// Empty by default; once set, it replaces the millisecond counter for every timing in this file.
std::function<juce::uint32()>& clockOverride()
{
    static std::function<juce::uint32()> clock;
    return clock;
}

std::function<bool (juce::Component&, bool)>& mouseOverOverride()
{
    static std::function<bool (juce::Component&, bool)> test;
    return test;
}

// Milliseconds since start, taken in unsigned arithmetic so the counter's wrap is harmless.
int elapsedSince (juce::uint32 start, juce::uint32 now) noexcept
{
    // Start 0xFFFFFFF0 with now 0x10 gives 32. A now earlier than start gives a negative value,
    // which the callers treat as not running.
    return (int) (juce::int32) (now - start);
}

template <typename Entry>
Entry* findEntry (std::vector<Entry>& registry, const juce::Component& c)
{
    // Linear search. Entries whose component is gone hold null, so they never match.
    for (auto& e : registry)
        if (e.component.get() == &c)
            return &e;
    return nullptr;
}

bool transitionRunning (const ComponentTransition& t, juce::uint32 now) noexcept
{
    if (t.start == 0)
        return false;
    const auto elapsed = elapsedSince (t.start, now);
    return elapsed >= 0 && elapsed < t.duration;
}

ComponentTransition& transitionEntryFor (juce::Component& c)
{
    auto& registry = componentTransitions();
    if (auto* e = findEntry (registry, c))
        return *e;
    // The returned reference points into the vector and is invalidated by the next insertion, so
    // callers use it at once.
    registry.push_back ({});
    registry.back().component = &c;
    return registry.back();
}
} // namespace

bool isMouseOverForFeedback (juce::Component& c, bool includeChildren)
{
    if (auto& test = mouseOverOverride())
        return test (c, includeChildren);
    return c.isMouseOver (includeChildren);
}

void setUiFeedbackClock (std::function<juce::uint32()> clock) { clockOverride() = std::move (clock); }
void setUiFeedbackMouseOverTest (std::function<bool (juce::Component&, bool)> test) { mouseOverOverride() = std::move (test); }

juce::uint32 uiFeedbackNow()
{
    if (auto& clock = clockOverride())
        return clock();
    return juce::Time::getMillisecondCounter();
}

//==============================================================================
void addHoverFade (juce::Component& component, bool includeChildren)
{
    auto& registry = hoverFadeRegistry();
    // A second registration is ignored, including its includeChildren value.
    if (findEntry (registry, component) != nullptr)
        return;
    HoverFadeEntry e;
    e.component = &component;
    e.includeChildren = includeChildren;
    registry.push_back (e);
}

void holdHoverFade (juce::Component& component, bool held)
{
    auto& registry = hoverFadeRegistry();
    auto* entry = findEntry (registry, component);
    if (entry == nullptr)
    {
        // An unregistered component is added with includeChildren true; addHoverFade appends it,
        // so it is the last entry.
        addHoverFade (component, true);
        entry = &registry.back();
    }
    entry->held = held;
    component.repaint();
}

float getHoverFadeAmount (const juce::Component& component, bool fallback)
{
    if (auto* e = findEntry (hoverFadeRegistry(), component))
        return juce::jlimit (0.0f, 1.0f, e->amount);
    // A component that isn't registered gets the caller's fallback, 1 or 0.
    return fallback ? 1.0f : 0.0f;
}

void advanceHoverFades (float dtSeconds)
{
    auto& registry = hoverFadeRegistry();
    // A full fade takes 0.15 s. At 60 calls a second, dt is about 0.0167 and step about 0.111, so
    // going from 0 to 1 takes 9 calls.
    const float step = juce::jmax (0.0f, dtSeconds) / 0.15f;

    // Walks backwards so that erasing a deleted component's entry doesn't skip the next one.
    for (auto i = registry.size(); i-- > 0;)
    {
        auto& e = registry[i];
        auto* c = e.component.get();
        if (c == nullptr)
        {
            registry.erase (registry.begin() + (std::ptrdiff_t) i);
            continue;
        }

        // A disabled component always fades out, even while held.
        const bool lit = c->isEnabled() && (e.held || isMouseOverForFeedback (*c, e.includeChildren));
        const float target = lit ? 1.0f : 0.0f;
        const float before = e.amount;
        e.amount = target > before ? juce::jmin (target, before + step) : juce::jmax (target, before - step);

        // Entries that have settled stop causing repaints.
        if (std::abs (e.amount - before) > 0.001f)
            c->repaint();
    }
}

//==============================================================================
void triggerClickFlash (juce::Component& component)
{
    auto& registry = clickFlashRegistry();
    auto* e = findEntry (registry, component);
    if (e == nullptr)
    {
        registry.push_back ({});
        e = &registry.back();
        e->component = &component;
    }
    // Restarts any running flash from zero.
    e->start = uiFeedbackNow();
    e->rise = 50;
    e->fade = 300;
    component.repaint();
}

float getClickFlashAmount (const juce::Component& component)
{
    const auto* e = findEntry (clickFlashRegistry(), component);
    if (e == nullptr || e->start == 0)
        return 0.0f;

    const auto elapsed = elapsedSince (e->start, uiFeedbackNow());
    // The flash reads 0 at elapsed 0 and from rise + fade on. With rise 50 and fade 300, 25 ms
    // gives 0.5 on the way up and 200 ms gives 1 - 150 / 300 = 0.5 on the way down.
    if (elapsed <= 0 || elapsed >= e->rise + e->fade)
        return 0.0f;
    if (elapsed < e->rise)
        return juce::jlimit (0.0f, 1.0f, (float) elapsed / (float) e->rise);
    return juce::jlimit (0.0f, 1.0f, 1.0f - (float) (elapsed - e->rise) / (float) e->fade);
}

void repaintActiveClickFlashes()
{
    auto& registry = clickFlashRegistry();
    const auto now = uiFeedbackNow();

    for (auto i = registry.size(); i-- > 0;)
    {
        auto& e = registry[i];
        auto* c = e.component.get();
        const auto elapsed = elapsedSince (e.start, now);
        // Finished, unstarted or deleted entries are removed, so after its flash ends a component
        // reads 0 because it has no entry.
        if (c != nullptr && e.start != 0 && elapsed >= 0 && elapsed < e.rise + e.fade)
            c->repaint();
        else
            registry.erase (registry.begin() + (std::ptrdiff_t) i);
    }
}

//==============================================================================
void startColourTransition (juce::Component& component, juce::Colour from, juce::Colour to, int durationMs)
{
    // Reuses the component's entry, so a new transition replaces any running one.
    auto& t = transitionEntryFor (component);
    t.start = uiFeedbackNow();
    t.duration = juce::jmax (1, durationMs);
    t.fromColour = from;
    t.toColour = to;
    t.fromText.clear();
    t.toText.clear();
    t.isTextFade = false;
    component.repaint();
}

void startTextCrossfade (juce::Component& component, const juce::String& fromText, const juce::String& toText, int durationMs)
{
    auto& t = transitionEntryFor (component);
    t.start = uiFeedbackNow();
    t.duration = juce::jmax (1, durationMs);
    t.fromText = fromText;
    t.toText = toText;
    // The colours of the last colour transition are left in place.
    t.isTextFade = true;
    component.repaint();
}

bool getTransitionColour (const juce::Component& component, juce::Colour& out)
{
    const auto* t = findEntry (componentTransitions(), component);
    const auto now = uiFeedbackNow();
    // Returns false, leaving out untouched, when no transition is running.
    if (t == nullptr || ! transitionRunning (*t, now))
        return false;

    // Progress is the fraction of the duration elapsed: 75 ms of 150 gives p = 0.5, halfway
    // between the colours.
    const float p = t->duration < 1 ? 1.0f
                                    : juce::jlimit (0.0f, 1.0f, (float) elapsedSince (t->start, now) / (float) t->duration);
    out = t->fromColour.interpolatedWith (t->toColour, p);
    return true;
}

void repaintActiveTransitions()
{
    auto& registry = componentTransitions();
    const auto now = uiFeedbackNow();

    for (auto i = registry.size(); i-- > 0;)
    {
        auto& t = registry[i];
        auto* c = t.component.get();
        if (c != nullptr && transitionRunning (t, now))
            c->repaint();
        else
            registry.erase (registry.begin() + (std::ptrdiff_t) i);
    }
}

//==============================================================================
void purgeUiFeedbackFor (juce::Component& root)
{
    auto doomed = [&root] (const juce::WeakReference<juce::Component>& ref)
    {
        auto* c = ref.get();
        // isParentOf holds for descendants at any depth, so the whole subtree is dropped, along
        // with entries of deleted components.
        return c == nullptr || c == &root || root.isParentOf (c);
    };

    auto purge = [&doomed] (auto& registry)
    {
        registry.erase (std::remove_if (registry.begin(), registry.end(),
                                        [&doomed] (const auto& e) { return doomed (e.component); }),
                        registry.end());
    };

    purge (hoverFadeRegistry());
    purge (clickFlashRegistry());
    purge (componentTransitions());
}

UiFeedbackCounts getUiFeedbackCounts()
{
    return { hoverFadeRegistry().size(), clickFlashRegistry().size(), componentTransitions().size() };
}

//==============================================================================
namespace
{
// Depth-first in child order; the first combo box at any depth wins.
juce::ComboBox* findFirstComboBox (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            return combo;
        if (auto* found = findFirstComboBox (*child))
            return found;
    }
    return nullptr;
}

juce::Button* findFirstButtonWithText (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        // Texts are compared trimmed, and a button's own children are searched too.
        if (auto* button = dynamic_cast<juce::Button*> (child))
            if (button->getButtonText().trim() == text)
                return button;
        if (auto* found = findFirstButtonWithText (*child, text))
            return found;
    }
    return nullptr;
}

bool isPreviousArrowText (const juce::String& t)
{
    // Accepts "<" or any of three other single arrow characters.
    return t == "<" || t == juce::String::charToString (0x2039) || t == juce::String::charToString (0x27E8)
           || t == juce::String::charToString (0x2190);
}

bool isNextArrowText (const juce::String& t)
{
    return t == ">" || t == juce::String::charToString (0x203A) || t == juce::String::charToString (0x27E9)
           || t == juce::String::charToString (0x2192);
}

// Wraps a component's callback once, so that a click first flashes the combo box.
template <typename Callback>
void wrapWithFlash (juce::Component& component, Callback& callback, juce::ComboBox& combo)
{
    auto& props = component.getProperties();
    // The flag in the component's properties makes a second call do nothing, so styling the bar
    // again doesn't nest one wrapper inside another.
    if ((bool) props.getWithDefault ("flashWired", false))
        return;
    props.set ("flashWired", true);

    // If the combo has been deleted, the click skips the flash but still runs the earlier
    // callback.
    juce::Component::SafePointer<juce::ComboBox> weakCombo (&combo);
    callback = [weakCombo, previous = std::move (callback)]
    {
        if (auto* c = weakCombo.getComponent())
            triggerClickFlash (*c);
        if (previous)
            previous();
    };
}

void hideOutsideKeepSet (juce::Component& parent, const juce::Array<juce::Component*>& keep)
{
    for (auto* child : parent.getChildren())
    {
        // Kept components stay as they are and their children are checked. Anything else is
        // disabled, hidden, made click-through and shrunk to nothing, and its subtree is not
        // visited.
        if (keep.contains (child))
        {
            hideOutsideKeepSet (*child, keep);
            continue;
        }
        child->setEnabled (false);
        child->setVisible (false);
        child->setInterceptsMouseClicks (false, false);
        child->setBounds (0, 0, 0, 0);
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->setButtonText ({});
    }
}

void addWithDescendants (juce::Component& c, juce::Array<juce::Component*>& keep)
{
    keep.addIfNotAlreadyThere (&c);
    for (auto* child : c.getChildren())
        addWithDescendants (*child, keep);
}
} // namespace

void stylePresetBar (juce::Component& bar, int n)
{
    auto* combo = findFirstComboBox (bar);
    if (combo == nullptr)
        return;

    auto* parent = combo->getParentComponent();
    // Uses the combo's own parent when it lies within the bar; the checks below require the arrows
    // and combo to be its direct children.
    juce::Component& container = (parent == &bar || bar.isParentOf (parent)) ? *parent : bar;

    juce::Button* previous = nullptr;
    juce::Button* next = nullptr;
    juce::Array<juce::Button*> buttons;
    // Only direct children of container are candidates; for each side, the first button whose
    // trimmed text is a recognised arrow wins.
    for (auto* child : container.getChildren())
    {
        auto* button = dynamic_cast<juce::Button*> (child);
        if (button == nullptr || combo->isParentOf (button))
            continue;
        buttons.add (button);
        const auto text = button->getButtonText().trim();
        if (previous == nullptr && isPreviousArrowText (text))
            previous = button;
        if (next == nullptr && isNextArrowText (text))
            next = button;
    }

    // Without recognisable arrows, the leftmost and rightmost buttons serve (first wins on ties).
    if (previous == nullptr)
        for (auto* b : buttons)
            if (previous == nullptr || b->getX() < previous->getX())
                previous = b;
    if (next == nullptr)
        for (auto* b : buttons)
            if (next == nullptr || b->getX() > next->getX())
                next = b;

    // With a single button it would serve as both arrows, so the bar is left unstyled.
    if (previous == nullptr || next == nullptr || previous == next)
        return;
    if (previous->getParentComponent() != &container || next->getParentComponent() != &container
        || combo->getParentComponent() != &container)
        return;

    juce::Array<juce::Component*> keep;
    // Each kept component keeps its whole subtree and every ancestor below container, so
    // hideOutsideKeepSet can reach it.
    for (juce::Component* c : { (juce::Component*) previous, (juce::Component*) next, (juce::Component*) combo })
    {
        addWithDescendants (*c, keep);
        for (auto* a = c->getParentComponent(); a != nullptr && a != &container; a = a->getParentComponent())
            keep.addIfNotAlreadyThere (a);
    }
    hideOutsideKeepSet (container, keep);

    // Arrow texts are normalised to plain "<" and ">".
    if (previous->getButtonText().trim() != "<")
        previous->setButtonText ("<");
    if (next->getButtonText().trim() != ">")
        next->setButtonText (">");

    auto& lnf = getMasterPresetCabLikeLookAndFeel();
    for (juce::Component* c : { (juce::Component*) previous, (juce::Component*) next, (juce::Component*) combo })
    {
        c->setVisible (true);
        c->setEnabled (true);
        if (&c->getLookAndFeel() != &lnf)
            c->setLookAndFeel (&lnf);
        addHoverFade (*c, false);
    }
    combo->setColour (juce::ComboBox::textColourId, juce::Colours::transparentBlack);
    combo->setColour (juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
    combo->setWantsKeyboardFocus (false);

    wrapWithFlash (*combo, combo->onChange, *combo);
    wrapWithFlash (*previous, previous->onClick, *combo);
    wrapWithFlash (*next, next->onClick, *combo);
    // The "+" button is searched in the whole bar, not only in container.
    if (auto* plus = findFirstButtonWithText (bar, "+"))
    {
        addHoverFade (*plus, false);
        wrapWithFlash (*plus, plus->onClick, *combo);
    }

    // Each arrow is 2n wide and the combo fills the rest: w = 300 and n = 14 give arrows 28 wide
    // at x = 0 and x = 272 and a combo 244 wide. When w is under 2b + 1 the combo gets no width.
    const int w = container.getWidth(), h = container.getHeight();
    const int b = 2 * n;
    const int c = w - 2 * b >= 1 ? w - 2 * b : 0;
    previous->setBounds (0, 0, b, h);
    combo->setBounds (b, 0, c, h);
    next->setBounds (b + c, 0, b, h);
}
