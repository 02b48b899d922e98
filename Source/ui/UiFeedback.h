#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Hover fades, click flashes and colour or text transitions of the editor's controls,
// kept in three program-wide registries keyed by component. Components register once,
// look-and-feels read the amounts while painting, and the editor's 16 ms timer advances
// the registries and repaints only what moves. A deleted component leaves a dead entry
// that the next advance removes. Message thread only.

// The clock (milliseconds, wrapping) and the mouse-over test the registries use;
// tests replace them, an empty function restores the framework's.
void setUiFeedbackClock (std::function<juce::uint32()> clock);
void setUiFeedbackMouseOverTest (std::function<bool (juce::Component&, bool includeChildren)> test);
juce::uint32 uiFeedbackNow();
// Whether the pointer is over the component, through the test seam when one is set.
bool isMouseOverForFeedback (juce::Component& component, bool includeChildren);

// Hover fades (150 ms for a full fade).
void addHoverFade (juce::Component& component, bool includeChildren);
void holdHoverFade (juce::Component& component, bool held);
float getHoverFadeAmount (const juce::Component& component, bool fallback);
void advanceHoverFades (float dtSeconds);

// Click flashes: 50 ms rise, 300 ms fade.
void triggerClickFlash (juce::Component& component);
float getClickFlashAmount (const juce::Component& component);
void repaintActiveClickFlashes();

// Colour transitions and text cross-fades (150 ms by default).
void startColourTransition (juce::Component& component, juce::Colour from, juce::Colour to, int durationMs = 150);
void startTextCrossfade (juce::Component& component, const juce::String& fromText, const juce::String& toText, int durationMs = 150);
bool getTransitionColour (const juce::Component& component, juce::Colour& out);
void repaintActiveTransitions();

// Drops every entry whose component is gone, is root, or lies inside root.
void purgeUiFeedbackFor (juce::Component& root);

// Number of live or dead entries in each registry, for tests.
struct UiFeedbackCounts { size_t hover = 0, flashes = 0, transitions = 0; };
UiFeedbackCounts getUiFeedbackCounts();

// Turns the preset controller's bar into the compact "<" combo ">" strip: keeps the
// combo box and the two arrow buttons, hides everything else, styles them and wires
// their click flashes once. The arrows are 2 n pixels wide.
void stylePresetBar (juce::Component& bar, int n);
