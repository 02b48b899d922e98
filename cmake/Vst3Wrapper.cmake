# The VST3 wrapper the plug-in is built with: JUCE's own, with a few changes.
#
# JUCE 7.0.5's wrapper copies each host block into buffers it sized with setupProcessing's
# maxSamplesPerBlock, so a host that passes a longer block (hosts should not, some do) makes
# it write past them before the processor sees a sample; a maximum of 0 or less sizes them
# for nothing, and a huge one sizes them (and the processor) for all of it. It also takes
# any sample rate. The copy made here (Source/vst3/Vst3HostBlocks.h):
# - refuses in setupProcessing a sample rate the processor cannot play (the setup in force
#   stays, as for a sample size it cannot process);
# - prepares its buffers and the processor for pieces of the declared maximum, at most
#   4096 samples (4096 for a maximum of 0 or less), and hands a longer block to the
#   wrapper's audio path in such pieces; a block of a negative length is not played.
# And the plug-in calls its host's component handler only on the host's own thread, never
# from inside one of the host's calls (Source/vst3/Vst3HostCalls.h):
# - setComponentState answers kResultOk, as the controller holds the state's values when it
#   returns, and sends no restart: a host reads the values back at once on that answer;
# - a parameter set on JUCE's message thread is edited in the host (performEdit, beginEdit,
#   endEdit) only once the host has attached its run loop to that thread; until then the
#   thread is one of JUCE's own, and the change reaches the host as one from any other
#   thread does, with the next process() call's output parameter changes.
# And process() reports to the host, for each parameter changed since the last call, the value
# the parameter holds now, not the one it held when it changed: a state restored in between
# sets its values without queuing them, and the queued ones, handed to the controller, would
# set the parameters back.
# It is made when the build is configured, from the JUCE that was found; a wrapper that
# does not read as expected stops the configuration, so a JUCE update cannot silently drop
# a change.

get_target_property(joxtram_vst3_client juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FILTER joxtram_vst3_client INCLUDE REGEX "juce_audio_plugin_client_VST3\\.cpp$")
if(NOT joxtram_vst3_client)
    message(FATAL_ERROR "JUCE's VST3 client source was not found")
endif()
get_filename_component(joxtram_client_dir "${joxtram_vst3_client}" DIRECTORY)
set(joxtram_wrapper_in "${joxtram_client_dir}/VST3/juce_VST3_Wrapper.cpp")
set(joxtram_wrapper_out "${CMAKE_CURRENT_BINARY_DIR}/vst3-wrapper/juce_VST3_Wrapper.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${joxtram_wrapper_in}")

file(READ "${joxtram_wrapper_in}" joxtram_wrapper)

# One change: the text as JUCE has it, and what replaces it.
function(joxtram_change_wrapper from to)
    string(FIND "${joxtram_wrapper}" "${from}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "JUCE's VST3 wrapper (${joxtram_wrapper_in}) does not contain: ${from}")
    endif()
    string(REPLACE "${from}" "${to}" changed "${joxtram_wrapper}")
    set(joxtram_wrapper "${changed}" PARENT_SCOPE)
endfunction()

joxtram_change_wrapper("#include <juce_audio_processors/format_types/juce_VST3Common.h>"
    "#include <juce_audio_processors/format_types/juce_VST3Common.h>\n#include \"${CMAKE_CURRENT_SOURCE_DIR}/Source/vst3/Vst3HostBlocks.h\"")
joxtram_change_wrapper("processAudio<float>  (data);"
    "joxtram_vst3::processInPieces<float> (data, (int) processSetup.maxSamplesPerBlock, [this] (Vst::ProcessData& piece) { processAudio<float> (piece); });")
joxtram_change_wrapper("processAudio<double> (data);"
    "joxtram_vst3::processInPieces<double> (data, (int) processSetup.maxSamplesPerBlock, [this] (Vst::ProcessData& piece) { processAudio<double> (piece); });")
joxtram_change_wrapper("if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue)"
    "if (canProcessSampleSize (newSetup.symbolicSampleSize) != kResultTrue || ! joxtram_vst3::isPlayableRate (newSetup.sampleRate))")
joxtram_change_wrapper("p.setRateAndBufferSizeDetails (sampleRate, bufferSize);"
    "bufferSize = joxtram_vst3::pieceSize (bufferSize);\n        p.setRateAndBufferSizeDetails (sampleRate, bufferSize);")
# The host's own thread: JUCE's message thread once the host's run loop drives it (on Linux
# an open editor attaches it; until then JUCE runs a message thread of its own).
joxtram_change_wrapper("    void assertHostMessageThread()
    {
        const std::lock_guard<std::mutex> lock { m };"
    "    bool isAttached()
    {
        const std::lock_guard<std::mutex> lock { m };
        return state == HostMessageThreadAttached::yes;
    }

    void assertHostMessageThread()
    {
        const std::lock_guard<std::mutex> lock { m };")
joxtram_change_wrapper("    static void assertHostMessageThread()
    {
        hostMessageThreadState.assertHostMessageThread();
    }"
    "    static void assertHostMessageThread()
    {
        hostMessageThreadState.assertHostMessageThread();
    }

    static bool isHostRunLoopAttached()
    {
        return hostMessageThreadState.isAttached();
    }")
joxtram_change_wrapper("static void assertHostMessageThread()
{
   #if JUCE_LINUX || JUCE_BSD
    EventHandler::assertHostMessageThread();
   #else
    JUCE_ASSERT_MESSAGE_THREAD
   #endif
}"
    "static void assertHostMessageThread()
{
   #if JUCE_LINUX || JUCE_BSD
    EventHandler::assertHostMessageThread();
   #else
    JUCE_ASSERT_MESSAGE_THREAD
   #endif
}

#include \"${CMAKE_CURRENT_SOURCE_DIR}/Source/vst3/Vst3HostCalls.h\"")
# Edits reach the host from its own thread only.
joxtram_change_wrapper("if (! inSetState && MessageManager::getInstance()->isThisTheMessageThread())"
    "if (! inSetState && joxtram_host_calls::isHostsOwnThread())")
joxtram_change_wrapper("        if (MessageManager::getInstance()->isThisTheMessageThread())
        {
            // NB: Cubase has problems if performEdit is called without setParamNormalized"
    "        if (joxtram_host_calls::isHostsOwnThread())
        {
            // NB: Cubase has problems if performEdit is called without setParamNormalized")
# A component state: the controller takes the processor's values, and says so in its answer.
joxtram_change_wrapper("        if (auto* handler = getComponentHandler())
            handler->restartComponent (Vst::kParamValuesChanged);

        return Vst::EditController::setComponentState (stream);"
    "        // The controller holds the state's values: a host reads them back on this answer.
        return kResultOk;")
# The host hears the value a parameter holds, not one a state has since replaced. (The program
# parameter's own value does not follow a program the plug-in picks, so it keeps the queued one.)
joxtram_change_wrapper("        cachedParamValues.ifSet ([&] (Steinberg::int32 index, float value)
        {
            callback (cachedParamValues.getParamID (index), value);
        });"
    "        cachedParamValues.ifSet ([&] (Steinberg::int32 index, float value)
        {
            const auto paramID = cachedParamValues.getParamID (index);
            auto* param = paramID != programParamID ? juceParameters.getParamForIndex (index) : nullptr;
            callback (paramID, param != nullptr ? param->getValue() : value);
        });")
# The copy lives elsewhere: the includes relative to the wrapper's folder point back there.
joxtram_change_wrapper("#include \"../utility/" "#include \"${joxtram_client_dir}/utility/")

# Rewritten only when it changes, so that a new configuration does not rebuild the plug-in.
file(WRITE "${joxtram_wrapper_out}.in" "${joxtram_wrapper}")
configure_file("${joxtram_wrapper_out}.in" "${joxtram_wrapper_out}" COPYONLY)

# Every target that takes JUCE's VST3 client compiles the copy in place of the original.
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${joxtram_wrapper_out}")
