#pragma once

#include <atomic>

// Included by the plug-in's VST3 wrapper (see cmake/Vst3Wrapper.cmake), after the VST3 SDK
// and JUCE's VST3 helpers.
//
// JUCE's edit controller answers a host's setComponentState by telling the host, from
// inside that very call, that every parameter value changed (restartComponent with
// kParamValuesChanged). The VST3 interfaces allow it, but a host may hold a lock around its
// call that its restartComponent takes again: Ardour 7.3 does, and a preset loaded from its
// own preset menu froze it for good. In the copy the host is told the same, once its call
// has returned: the restart is posted to the message thread, where JUCE sends the
// restarts the processor asks for from other threads.
namespace joxtram_vst3
{
class RestartAfterHostCall : private juce::AsyncUpdater
{
public:
    explicit RestartAfterHostCall (juce::ComponentRestarter& restarterIn) : restarter (restarterIn) {}

    void post (Steinberg::int32 newFlags)
    {
        flags.fetch_or (newFlags);
        triggerAsyncUpdate();
    }

private:
    // On the message thread, where JUCE's restarter tells the host at once.
    void handleAsyncUpdate() override { restarter.restart (flags.exchange (0)); }

    juce::ComponentRestarter& restarter;
    std::atomic<Steinberg::int32> flags { 0 };
};
} // namespace joxtram_vst3
