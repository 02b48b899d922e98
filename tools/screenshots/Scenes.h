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
