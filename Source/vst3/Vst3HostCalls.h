#pragma once

// Included by the plug-in's VST3 wrapper (see cmake/Vst3Wrapper.cmake) inside namespace
// juce, after JUCE's EventHandler.
//
// A host calls the plug-in on its own threads and may hold a lock around each call that its
// component handler takes again: Ardour 7.3 does, and a plug-in calling it from any other
// thread, or from inside one of its calls, can meet it in the middle of tearing the plug-in
// down (a crash), wait on it for ever, or have it read a half-changed set of values. So the
// component handler is called from the host's own thread only. That is JUCE's message
// thread only once the host's run loop drives it: on Linux, once an editor has attached it.
// Until then JUCE's message thread is a thread of JUCE's own inside the plug-in, which the
// host knows nothing of; a parameter set there (the default preset of the first tick)
// reaches the host as a change from any other thread does, with the output parameter
// changes of the next process() call.
namespace joxtram_host_calls
{
static bool isHostsOwnThread()
{
    if (! MessageManager::getInstance()->isThisTheMessageThread())
        return false;

   #if JUCE_LINUX || JUCE_BSD
    return EventHandler::isHostRunLoopAttached();
   #else
    return true;
   #endif
}
} // namespace joxtram_host_calls
