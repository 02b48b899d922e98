#pragma once

// The editor opened in a window stand-in on a processor, for the page tests: mouse
// events, host automation from another thread, and renders of a page.
#include "TestSupport.h"
#include "UiTestSupport.h"

#include "AmpView.h"
#include "DialogKit.h"
#include "EditorOverlays.h"
#include "JoxtramAudioProcessorEditor.h"
#include "PedalsView.h"

#include <thread>

namespace pagetests
{
class Pages : public JuceTest
{
protected:
    JoxtramAudioProcessor proc;
    std::unique_ptr<JoxtramAudioProcessorEditor> editor;
    std::unique_ptr<OffscreenWindow> window;

    void SetUp() override
    {
        editor.reset (dynamic_cast<JoxtramAudioProcessorEditor*> (proc.createEditor()));
        window = std::make_unique<OffscreenWindow> (*editor);
        pumpMessages();
    }

    void TearDown() override
    {
        window.reset();
        editor.reset();
        pumpMessages();
    }

    PedalsView& pedals() { return *editor->getPedalsView(); }
    AmpView& amps() { return *editor->getAmpView(); }

    float value (const juce::String& id) { return proc.apvts.getRawParameterValue (id)->load(); }
    float normalised (const juce::String& id) { return proc.apvts.getParameter (id)->getValue(); }

    // The centre of a page control in the editor's coordinates.
    juce::Point<float> centreOf (juce::Component& c)
    {
        return editor->getLocalArea (&c, c.getLocalBounds()).getCentre().toFloat();
    }

    void click (juce::Component& c, bool right = false)
    {
        window->pause();
        window->click (centreOf (c), {}, right);
        pumpMessages();
    }

    // Drags a knob 100 pixels (a fifth of its range) away from the nearer end; returns
    // the direction (+1 up).
    int dragKnob (juce::Slider& knob)
    {
        const int direction = knob.valueToProportionOfLength (knob.getValue()) < 0.5 ? 1 : -1;
        const auto from = centreOf (knob);
        window->pause();
        window->press (from);
        for (int step = 1; step <= 4; ++step)
            window->drag (from.translated (0, -25.0f * (float) step * (float) direction));
        window->release (from.translated (0, -100.0f * (float) direction));
        pumpMessages();
        return direction;
    }

    // The open OK dialogs as "title: message".
    juce::StringArray dialogMessages()
    {
        juce::StringArray messages;
        for (const auto& host : editor->getOpenDialogs())
            if (auto* content = dynamic_cast<ZyrJoxOkDialogContent*> (host->getContent()))
                messages.add (content->getTitleLabel().getText() + ": " + content->getMessageLabel().getText());
        return messages;
    }

    // Sets a parameter from another thread, as host automation does, and lets the
    // attachments and the editor catch up.
    void automate (const juce::String& id, float plainValue)
    {
        std::thread host ([&] { setParameter (proc, id, plainValue); });
        host.join();
        pumpMessages();
        editor->timerCallback();
        pumpMessages();
    }

    // Checks that a knob moves its parameter and follows it.
    void checkKnobBinding (juce::Slider& knob, const juce::String& id)
    {
        SCOPED_TRACE (id.toStdString());
        const float before = normalised (id);
        const int direction = dragKnob (knob);
        EXPECT_NEAR (normalised (id) - before, 0.2f * (float) direction, 0.02f) << "the drag moves the parameter";
        EXPECT_NEAR (knob.getValue(), value (id), 1.0e-3 * (knob.getMaximum() - knob.getMinimum()));

        auto* parameter = proc.apvts.getParameter (id);
        const float target = parameter->convertFrom0to1 (0.9f);
        automate (id, target);
        EXPECT_NEAR (knob.getValue(), target, 1.0e-3 * (knob.getMaximum() - knob.getMinimum())) << "follows the host";
    }

    // Renders a page as it shows in the editor.
    static juce::Image render (juce::Component& page) { return page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f); }

    static bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }
};

// Records what a host sees of one parameter: values and gestures.
struct HostView : juce::AudioProcessorParameter::Listener
{
    explicit HostView (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~HostView() override { parameter.removeListener (this); }

    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { gestures.add (starting ? "begin" : "end"); }

    // Every gesture that was begun has ended, none ended twice.
    bool balanced() const
    {
        int open = 0;
        for (const auto& g : gestures)
        {
            open += g == "begin" ? 1 : -1;
            if (open < 0 || open > 1)
                return false;
        }
        return open == 0;
    }

    juce::AudioProcessorParameter& parameter;
    juce::StringArray gestures;
    int values = 0;
};
} // namespace pagetests
