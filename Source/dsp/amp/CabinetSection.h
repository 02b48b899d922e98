#pragma once

#include "AmpDsp.h"
#include "CabIRSlot.h"
#include "HistoryEraser.h"
#include "RoomReverb.h"

#include <juce_dsp/juce_dsp.h>

// The end of an amplifier chain: two cabinet slots, each with its delay, level and phase,
// blended (or bypassed at -11 dB), then three fixed output filters (a small 80 Hz lift, a
// 25 Hz high-pass, a 17 kHz low-pass) and ROOM, a short room reverb added on top. Switches
// and knobs crossfade over 23 ms; a cabinet resting off and ROOM resting at 0 are not run.
// Each forgets what it held as it stops, a piece per block (its history is too large to
// clear within a short block at a high rate, see HistoryEraser): switched on again before
// that is done, it stays off until it is, then fades in from silence. The slots take their
// impulse responses through a CabIRSource.
class CabinetSection
{
public:
    struct Cabinet
    {
        bool on = true;
        float levelDb = 0.0f;   // VOL: -100 dB and below is silence
        bool phaseFlip = false;
        float delayMs = 0.0f;   // 0..2 ms
    };

    struct Settings
    {
        Cabinet cab1, cab2;
        float blend = 0.0f;     // 0 cab 1 alone .. 1 cab 2 alone
        bool bypass = false;    // the cabinets out, the amp through at -11 dB
        float roomMix = 0.0f;   // ROOM, 0..1
    };

    void prepare (const juce::dsp::ProcessSpec& processSpec);
    // Back to where a preparation leaves the section, without allocating: the slots keep
    // their responses (see CabIRSlot::startOver), the delays, output filters and room are
    // cleared, the levels and every ramp stand where a new section's do.
    void reset();
    // The chain's parameter pass: a new rate designs the output filters again; levels and
    // ROOM take the settings, and the bypass its first resting place. The room's size is
    // designed from the room mix where its glide stands, and follows it as it glides on.
    void update (const Settings& settings, double sampleRate);
    // Audio thread: what the section heard forgotten (slots, delays, output filters, room),
    // its settings, responses and glides kept. A cabinet switched off or bypassed, and ROOM
    // resting at 0, forget theirs by themselves when they stop (see RestWatch).
    void clearHistory() noexcept;
    // Audio thread: the same over the blocks after the section stops with the amp or its
    // chain, in which it is not run. beginForgetting clears the delays and the output
    // filters at once and starts the slots and the room forgetting; forget() clears a piece
    // of them as far as the budget goes (HistoryEraser), true once nothing of what the
    // section heard is left (hasForgotten()).
    void beginForgetting() noexcept;
    bool forget (size_t& budget) noexcept;
    bool hasForgotten() const noexcept;
    // Audio thread. Instant: switches, levels, delays, blend and ROOM take their new values
    // at once, and each slot plays the response it is to play without a crossfade or a
    // fade-in. Back off, everything glides again.
    void setInstantGlides (bool instant);

    // Any length: longer blocks than the prepared maximum are taken in slices.
    void process (float* x, int n, const Settings& settings);
    // Two chains' sections on the same settings: each cabinet and room runs as alone, the
    // output filters of both share one loop. Each gives what process gives it.
    static void processPair (CabinetSection& a, float* xa, CabinetSection& b, float* xb, int n, const Settings& settings);

    // The slots: which response each plays.
    CabIRSlot& getCab (int cab) noexcept { return cab == 2 ? cab2 : cab1; }
    const CabIRSlot& getCab (int cab) const noexcept { return cab == 2 ? cab2 : cab1; }
    void setIRSource (const CabIRSource* source);
    void setFactoryIndices (int cab1Index, int cab2Index);
    void loadInitialKernels (int cab1Index, int cab2Index);

private:
    using DelayLine = AmpDsp::LinearDelay;
    using Ramp = juce::SmoothedValue<float>;

    void designOutputFilters();
    void designRoom (float mix) noexcept;
    void resetRamps();
    void initialiseBypass (const Settings& settings);
    void aimLevels (const Settings& settings) noexcept;
    // ROOM stopped at 0 and its lines not yet forgotten: the mix stays at 0 until they are.
    bool roomHeld() const noexcept;
    int chunkCapacity() const noexcept;
    void processChunk (float* x, int n, const Settings& settings);
    static void processChunkPair (CabinetSection& a, float* xa, CabinetSection& b, float* xb, int n, const Settings& settings);
    void beginChunk (float* x, int n, const Settings& settings);
    void endChunk (float* x, int n, const Settings& settings);

    double sampleRate = 0.0;

    CabIRSlot cab1, cab2;
    DelayLine cab1DelayLine, cab2DelayLine;
    Ramp cab1DelayRamp, cab2DelayRamp;
    Ramp cab1PhaseRamp { 1.0f }, cab2PhaseRamp { 1.0f };
    juce::dsp::Gain<float> cab1Level, cab2Level;
    AmpDsp::Memo<float> cab1LevelMemo, cab2LevelMemo;
    Ramp cab1OnRamp, cab2OnRamp, cabBypassRamp, cabBlendRamp, roomMixRamp;
    bool cabOnReady = false, cabBypassReady = false, cabBlendReady = false, roomMixReady = false;
    juce::AudioBuffer<float> cab1Buffer, cab2Buffer, roomBuffer;
    AmpDsp::Biquad outputPeak80, outputHpf25, outputLpf17k;
    RoomReverb room;
    float roomDesignMix = 0.0f; // the room mix the reverb's size was last designed from
    RestWatch cab1Rest, cab2Rest, roomRest;
};
