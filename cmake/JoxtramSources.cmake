# Every source of the shared code, by subsystem.
set(JOXTRAM_SOURCES
    Source/processor/JoxtramAudioProcessor.cpp
    Source/processor/ProcessorBlockRoad.cpp
    Source/processor/ProcessorParameterIntake.cpp
    Source/processor/ProcessorSnapshot.cpp
    Source/processor/ProcessorPresetTracking.cpp
    Source/processor/ProcessorState.cpp
    Source/processor/ProcessorTuner.cpp
    Source/processor/ProcessorUserIR.cpp
    Source/processor/FactoryPresets.cpp
    Source/processor/FactoryCabs.cpp
    Source/processor/ParameterLayout.cpp
    Source/processor/ProcessParams.cpp
    Source/processor/UserIRBank.cpp

    Source/dsp/AmpChannelState.cpp
    Source/dsp/AmpChannelCabinet.cpp
    Source/dsp/CabIRSlot.cpp
    Source/dsp/CabEqStage.cpp
    Source/dsp/DecayMapping.cpp
    Source/dsp/OutputSafety.cpp
    Source/dsp/RackEffectsChain.cpp
    Source/dsp/TunerEngine.cpp
    Source/dsp/UnmudProcessor.cpp

    Source/editor/JoxtramAudioProcessorEditor.cpp
)
