#pragma once

#include "JoxtramAudioProcessor.h"
#include "JoxtramAudioProcessorEditor.h"

#include <functional>
#include <memory>
#include <vector>

// What a scene gets to set up before the editor is drawn.
struct SceneContext
{
    JoxtramAudioProcessor& processor;
    JoxtramAudioProcessorEditor& editor;
    // A window stand-in around the editor, made when a scene presses something; it lives
    // until the picture is taken.
    std::unique_ptr<juce::Component> window;

    // Delivers the messages posted so far and runs the editor's timer the given number
    // of times, as 16 ms apart as the machine allows.
    void settle (int editorTicks = 2);
    void setParameter (const juce::String& id, float plainValue);
    // Plays a tone through the processor for a while, so the meters move.
    void playTone (float amplitude, double seconds);
    // Opens the tuner overlay and plays a sine into the processor's tuner for a while,
    // as fast as the tuner thread keeps up, stepping the overlay every 16 ms of audio.
    void playIntoTuner (double hz, double seconds, bool mute);
    // Presses the mouse on a component and keeps it down.
    void holdMouseOn (juce::Component& c);
};

struct Scene
{
    const char* name;        // the PNG's file name without ".png"
    const char* description;
    std::function<void (SceneContext&)> setUp;
};

// Every scene, in the order they are written. Later pages and dialogs add theirs here.
const std::vector<Scene>& allScenes();

//==============================================================================
// The standalone program's window (992 x 769: the top bar over the editor), built off
// the desktop on a sound card that exists only in memory.
namespace juce::joxtram_standalone
{
class ZyrStandaloneWindow;
class StandaloneContent;
class ZyrStandalonePluginHolder;
}
struct FakeDeviceSpec;

struct StandaloneSceneContext
{
    juce::joxtram_standalone::ZyrStandaloneWindow& window;
    juce::joxtram_standalone::StandaloneContent& content;
    juce::joxtram_standalone::ZyrStandalonePluginHolder& holder;

    // Moves the UI clock on by ms and runs the top bar's and the editor's timers, and the
    // hover animators of the open settings panel, once.
    void advance (int ms);
};

struct StandaloneScene
{
    const char* name;
    const char* description;
    // The sound cards (driver types) the program finds; the first is opened.
    std::function<std::vector<std::shared_ptr<FakeDeviceSpec>>()> soundCards;
    std::function<void (StandaloneSceneContext&)> setUp;
    // Pop-up menus find their place on a screen: such a scene is written only under a
    // display (xvfb-run).
    bool needsDisplay = false;
};

const std::vector<StandaloneScene>& allStandaloneScenes();
// Runs the scene and returns what the window's content shows.
juce::Image renderStandaloneScene (const StandaloneScene& scene, juce::Rectangle<int> area, float scale);
