/*
 * Declares every plugin parameter as one constexpr list of Spec rows in host order, and derives
 * from it at compile time the views the rest of the processor reads. Row makers such as
 * floatParam, together with Spec's chained builder steps, assemble each row. makeTable copies the
 * list and gives each .rack() row the next raw-cache slot after rawRackFirst. The finished table
 * then yields the id-sorted index behind indexOf, the raw cache's ids by slot, the rows that fill
 * ProcessParams fields and the compile-time developer-only rule. Each view reads the table during
 * constant evaluation, so it is declared only after the table.
 */
#pragma once

#include "ParameterIds.h"
#include "ParameterText.h"
#include "ProcessParams.h"
#include "ReverbDevParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

//==============================================================================
// The raw parameter value cache of the processor, in its fixed order: the slots the block
// road reads by name, then the rack's run, one slot for each row marked .rack() in table
// order (rawRackFirst + k; the table gives them out, see makeTable). numRawParams follows the
// table below.
enum RawParam : int
{
    // The named slots run from 0 (rawInputGain) to 30 (rawCab2Delay), so rawRackFirst is 31. The
    // first .rack() row in table order, delayRackSync, therefore takes slot 31 and delayRackTime
    // takes 32. Adding a named slot here moves rawRackFirst and every rack slot after it.
    rawInputGain, rawTabBypassPedals, rawTabBypassAmp, rawTabBypassCab, rawTabBypassSfx,
    rawUnmudOn, rawUnmudThresh, rawMonoStereoMode, rawCabEqBypass, rawCabEqHPF, rawCabEqLPF,
    rawEq60, rawEq125, rawEq250, rawEq500, rawEq1k, rawEq2k, rawEq4k, rawEq8k,
    rawKleanSagOn, rawAmp7170SagOn, rawKleanHPF, rawAmp7170HPF, rawKleanBright, rawAmp7170Bright,
    rawAmpKleanOutput, rawAmp7170Output, rawCab1Index, rawCab2Index, rawCab1Delay, rawCab2Delay,
    rawRackFirst
};

//==============================================================================
// True when the id names a developer-only parameter: it starts with "reverbRackDevLite"
// or equals "reverbRackDevAudibleLengthDebug", both ignoring case. Such
// parameters are not automatable, never request a modified check and are
// left out of stored states.
bool isDevOnlyParameterId (const juce::String& id);

//==============================================================================
// The facts of every parameter, in host order. The layout, the
// raw pointer cache, the ProcessParams pointer bindings and the developer-only check
// are generated from this one table.
namespace ParameterTable
{
// The enumerator order must follow groups[] and the order of the row runs in specs, because
// groupsAreContiguous walks the groups by this index.
enum class Group : uint8_t { general, amps, delay, reverb, chorus, pedals, cabs, eq, advanced };

struct GroupInfo
{
    const char* id;
    const char* name;
};

// One entry per value of Group, in that order; a group holds the run of rows marked with it.
inline constexpr GroupInfo groups[] {
    { "general", "General" },
    { "amps", "Amps" },
    { "delay", "Delay" },
    { "reverb", "Reverb" },
    { "chorus", "Chorus" },
    { "pedals", "Pedals" },
    { "cabs", "Cabs" },
    { "eq", "EQ" },
    { "advanced", "Advanced" },
};

// Set by the row maker (floatParam, boolParam, choiceParam or cabIndexParam). No builder step
// changes it afterwards.
enum class Kind : uint8_t { floating, boolean, choice, integer };

// Which creator helper builds the parameter; `direct` builds it from the row.
enum class Creator : uint8_t { direct, ampKnob, pedalKnob, ampOutput, eqBand, reverbDev, debugBool };

// How the range of a float is built: linear with the row's skew, skewed so that the
// row's centre sits at mid travel, or by the row's own range builder.
// cabIndex is the int range 1..max(2, number of factory cabs).
enum class Shape : uint8_t { linear, centre, builder, cabIndex };

// The text pair (value-to-text, text-to-value). `standard` keeps JUCE's
// text for the kind.
enum class Text : uint8_t
{
    standard, knobPercent, percent, feedback, decibel, inputGain, gateThreshold,
    roundedMilliseconds, decaySeconds, frequency, frequencyNumber, hertz, seconds,
    milliseconds, millisecondsOneDecimal, multiplier, twoDecimals, threeDecimals, switchWord
};

// Which amplifier's value a snapshot field takes: both fields of a pair
// bind the same member, the 777 row while channelSwitch is false, the 7170 row while true.
enum class AmpSide : uint8_t { any, amp777, amp7170 };

inline constexpr const char* monoStereoChoices[] = { "MO", "ST" };
inline constexpr const char* delayDivisionChoices[] = { "1/1", "1/2D", "1/2", "1/2T", "1/4D", "1/4", "1/4T",
                                                        "1/8D", "1/8", "1/8T", "1/16D", "1/16", "1/16T", "1/32" };

using RangeBuilder = juce::NormalisableRange<float> (*)();

// One parameter row, kept a literal type so that the whole table can be built and checked during
// compilation. Every field has a default, so a row maker sets only what differs. Each builder step
// returns a changed copy and never alters the row it is called on.
struct Spec
{
    const char* id = "";
    const char* name = "";
    Group group = Group::general;
    Kind kind = Kind::floating;
    Creator creator = Creator::direct;

    // Range facts of a float (for the cab indices: the range every catalogue allows, 1..2).
    Shape shape = Shape::linear;
    // An interval of 0 leaves a float continuous. For bool and choice rows the makers set start 0,
    // interval 1 and an end of 1 or the last choice index, so the default-in-range check also
    // holds them to valid values.
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f, centre = 0.0f;
    RangeBuilder rangeBuilder = nullptr;

    // Default in the parameter's own units (bool 0/1, choice index, int value).
    float defaultValue = 0.0f;

    Text text = Text::standard;
    ParameterText::SwitchWords words = ParameterText::SwitchWords::eqPower;
    // Points at an array with static storage, such as delayDivisionChoices, and does not own it.
    // numChoices is its length and stays 0 for non-choice rows.
    const char* const* choices = nullptr;
    int numChoices = 0;

    bool automatable = true;
    // A value of 0 means the row carries no hint.
    int versionHint = 0;

    // The ProcessParams field the full refresh fills from this parameter, if any.
    float ProcessParams::* floatField = nullptr;
    bool ProcessParams::* boolField = nullptr;
    int32_t ProcessParams::* intField = nullptr;
    // side and fallback go with whichever of the three member pointers is set. The checks allow
    // only one of them to be set.
    AmpSide side = AmpSide::any;
    // Stored as a float for all three kinds: a bool fallback becomes 1 or 0, and an int fallback
    // its value, so delayRackDivision's 5 is held as 5.0f.
    float fallback = 0.0f;

    // Slot in the processor's raw pointer cache, or -1.
    int rawSlot = -1;

    // Read by the rack (.rack()): a change raises the rack's flag (parameterChanged), and the
    // rack's own re-read (refreshRackParams) takes the value into the row's ProcessParams
    // field between full refreshes. The row gets a slot of the rack's run in the raw cache.
    bool inRack = false;

    // Only these two creators make developer rows. devRuleMatchesTheTable ties this test to the id
    // rule in isDevOnlyId.
    constexpr bool isDevOnly() const noexcept { return creator == Creator::reverbDev || creator == Creator::debugBool; }
    // True for any of the three field kinds. This is the test behind numSnapshotPointers and
    // snapshotRows.
    constexpr bool hasSnapshotField() const noexcept { return floatField != nullptr || boolField != nullptr || intField != nullptr; }

    //==========================================================================
    // Builder steps, so each row of the table reads as one line.
    constexpr Spec centred (float c) const { auto s = *this; s.shape = Shape::centre; s.centre = c; return s; }
    // Leaves the shape as it is, so with the default linear shape the skew applies to a linear
    // range, as for the EQ HPF and LPF at 0.3.
    constexpr Spec skewed (float k) const { auto s = *this; s.skew = k; return s; }
    // The centre is stored here as well, next to the builder, so a builder row still carries a
    // centre value.
    constexpr Spec builtBy (RangeBuilder b, float c) const { auto s = *this; s.shape = Shape::builder; s.rangeBuilder = b; s.centre = c; return s; }
    constexpr Spec showingWords (ParameterText::SwitchWords w) const { auto s = *this; s.text = Text::switchWord; s.words = w; return s; }
    constexpr Spec notAutomatable() const { auto s = *this; s.automatable = false; return s; }
    constexpr Spec version (int v) const { auto s = *this; s.versionHint = v; return s; }
    // Only for rows outside the rack: makeTable refuses a .raw on a .rack() row.
    constexpr Spec raw (RawParam slot) const { auto s = *this; s.rawSlot = slot; return s; }
    // Only marks the row; makeTable fills in its raw slot afterwards.
    constexpr Spec rack() const { auto s = *this; s.inRack = true; return s; }

    // The overload is picked by the member pointer's type, so the field kind follows the
    // ProcessParams member. A pair row passes a777 or a7170, and every other row keeps any.
    constexpr Spec to (float ProcessParams::* f, float fb, AmpSide a = AmpSide::any) const
    { auto s = *this; s.floatField = f; s.fallback = fb; s.side = a; return s; }
    constexpr Spec to (bool ProcessParams::* f, bool fb, AmpSide a = AmpSide::any) const
    { auto s = *this; s.boolField = f; s.fallback = fb ? 1.0f : 0.0f; s.side = a; return s; }
    constexpr Spec to (int32_t ProcessParams::* f, int fb, AmpSide a = AmpSide::any) const
    { auto s = *this; s.intField = f; s.fallback = (float) fb; s.side = a; return s; }
};

//==============================================================================
// Row makers.
constexpr Spec floatParam (const char* id, const char* name, Group g, float start, float end, float interval,
                           float def, Text text = Text::standard)
{
    // Leaves creator as direct and shape as linear, so a plain floatParam row is built straight
    // from its own fields.
    Spec s;
    s.id = id; s.name = name; s.group = g; s.kind = Kind::floating;
    s.start = start; s.end = end; s.interval = interval; s.defaultValue = def; s.text = text;
    return s;
}

constexpr Spec boolParam (const char* id, const char* name, Group g, bool def)
{
    Spec s;
    s.id = id; s.name = name; s.group = g; s.kind = Kind::boolean;
    // The range is 0 to 1 with a step of 1, and the bool default becomes 1.0f or 0.0f.
    s.start = 0.0f; s.end = 1.0f; s.interval = 1.0f; s.defaultValue = def ? 1.0f : 0.0f;
    return s;
}

template <size_t N>
constexpr Spec choiceParam (const char* id, const char* name, Group g, const char* const (&choices)[N], int defaultIndex)
{
    Spec s;
    s.id = id; s.name = name; s.group = g; s.kind = Kind::choice;
    // N is taken from the array. delayDivisionChoices has 14 entries, so end is 13 and the default
    // index 5 selects "1/4". monoStereoChoices gives an end of 1.
    s.start = 0.0f; s.end = (float) (N - 1); s.interval = 1.0f; s.defaultValue = (float) defaultIndex;
    s.choices = choices; s.numChoices = (int) N;
    return s;
}

constexpr Spec cabIndexParam (const char* id, const char* name, int def)
{
    Spec s;
    // The group is always cabs and the row is never automatable. Defaults 1 and 2 both lie within
    // the range 1 to 2.
    s.id = id; s.name = name; s.group = Group::cabs; s.kind = Kind::integer; s.shape = Shape::cabIndex;
    s.start = 1.0f; s.end = 2.0f; s.interval = 1.0f; s.defaultValue = (float) def; s.automatable = false;
    return s;
}

// Applied last in each helper, so it replaces the direct creator that floatParam or boolParam had
// set.
constexpr Spec withCreator (Spec s, Creator c) { s.creator = c; return s; }

constexpr Spec ampKnob (const char* id, const char* name)
{
    // A 0 to 10 knob with interval 0, so it moves continuously. The default of 5 is also the
    // centre, so 5 sits at mid travel.
    return withCreator (floatParam (id, name, Group::amps, 0.0f, 10.0f, 0.0f, 5.0f, Text::knobPercent).centred (5.0f), Creator::ampKnob);
}

constexpr Spec pedalKnob (const char* id, const char* name)
{
    // Same 0 to 10 range as ampKnob, but with steps of 0.01 and no centring, so the range stays
    // linear.
    return withCreator (floatParam (id, name, Group::pedals, 0.0f, 10.0f, 0.01f, 5.0f, Text::knobPercent), Creator::pedalKnob);
}

constexpr Spec ampOutput (const char* id, const char* name)
{
    // -30 to +30 dB in steps of 0.1, with a default of 0 dB.
    return withCreator (floatParam (id, name, Group::amps, -30.0f, 30.0f, 0.1f, 0.0f, Text::decibel), Creator::ampOutput);
}

constexpr Spec eqBand (const char* id, const char* name)
{
    // -12 to +12 dB in steps of 0.1, with a default of 0 dB.
    return withCreator (floatParam (id, name, Group::eq, -12.0f, 12.0f, 0.1f, 0.0f, Text::decibel), Creator::eqBand);
}

constexpr Spec reverbDev (const char* id, const char* name, float start, float end, float interval, float def, Text text)
{
    // notAutomatable is applied inside the helper, so every reverbDev row already meets
    // developerRowsAreNotAutomatable.
    return withCreator (floatParam (id, name, Group::reverb, start, end, interval, def, text).notAutomatable(), Creator::reverbDev);
}

constexpr Spec debugBool (const char* id, const char* name)
{
    // Always defaults to false, lives in the reverb group and is never automatable.
    return withCreator (boolParam (id, name, Group::reverb, false).notAutomatable(), Creator::debugBool);
}

//==============================================================================
namespace detail
{
using G = Group;
using T = Text;
using W = ParameterText::SwitchWords;
using PP = ProcessParams;
namespace ids = ParameterIds;
// Short names for the two sides of an amp pair in the rows below.
constexpr auto a777 = AmpSide::amp777;
constexpr auto a7170 = AmpSide::amp7170;

// Expands each entry of JOXTRAM_REVERB_DEV_PARAMETERS into a rack row. The macro's id is used both
// as the ParameterIds constant and as the ProcessParams member, so the two must share that name.
// Arguments after fallback are dropped, and the trailing comma lets the list go on after the
// expansion.
#define JOXTRAM_REVERB_DEV_ROW(id, name, start, end, interval, def, text, fallback, ...) \
    reverbDev (ids::id, name, start, end, interval, def, T::text).to (&PP::id, fallback).rack(),

// Every parameter in host order, group by group: adding a row adds a parameter, and every
// count of parameters follows from this list.
inline constexpr Spec specs[] {
        // general
        floatParam (ids::inputGain, "Input", G::general, -30.0f, 30.0f, 0.01f, 0.0f, T::inputGain).to (&PP::inputGain, 0.0f).raw (rawInputGain),
        floatParam (ids::outputGain, "Output", G::general, -30.0f, 30.0f, 0.1f, 0.0f, T::decibel).to (&PP::outputGain, 0.0f),
        floatParam (ids::gateThreshold, "Gate", G::general, -100.0f, 0.0f, 0.1f, 0.0f, T::gateThreshold).version (1).to (&PP::gateThreshold, 0.0f),
        boolParam (ids::tabBypassPedals, "Pedals Bypass", G::general, false).to (&PP::tabBypassPedals, false).raw (rawTabBypassPedals),
        boolParam (ids::tabBypassAmp, "Amps Bypass", G::general, false).to (&PP::tabBypassAmp, false).raw (rawTabBypassAmp),
        boolParam (ids::tabBypassCab, "Cabs Bypass", G::general, false).to (&PP::tabBypassCab, false).raw (rawTabBypassCab),
        boolParam (ids::tabBypassSfx, "Racks Bypass", G::general, false).to (&PP::tabBypassSfx, false).raw (rawTabBypassSfx),

        // amps
        boolParam (ids::channelSwitch, "Amp Selected", G::amps, true).showingWords (W::amp).to (&PP::channelSwitch, true),
        ampKnob (ids::kleanVol1, "777 Amp Vol1").to (&PP::ampGain, 5.0f, a777),
        ampKnob (ids::kleanVol2, "777 Amp Vol2").to (&PP::ampVol2Bloom, 5.0f, a777),
        ampKnob (ids::kleanBass, "777 Amp Bass").to (&PP::ampBass, 5.0f, a777),
        ampKnob (ids::kleanMid, "777 Amp Mid").to (&PP::ampMid, 5.0f, a777),
        ampKnob (ids::kleanTreble, "777 Amp Treble").to (&PP::ampTreble, 5.0f, a777),
        ampKnob (ids::kleanMaster, "777 Amp Master").to (&PP::ampMaster, 5.0f, a777),
        ampKnob (ids::kleanPresence, "777 Amp Presence").to (&PP::ampPresence, 5.0f, a777),
        ampKnob (ids::kleanDepth, "777 Amp Depth").to (&PP::ampDepth, 5.0f, a777),
        ampOutput (ids::ampKleanOutput, "777 Amp Output").raw (rawAmpKleanOutput),
        boolParam (ids::kleanBright, "777 Advanced Bright", G::amps, false).to (&PP::ampBright, false, a777).raw (rawKleanBright),
        boolParam (ids::kleanHPF, "777 Advanced HPF", G::amps, true).to (&PP::ampHpf, true, a777).raw (rawKleanHPF),
        boolParam (ids::kleanSagOn, "777 Advanced SAG", G::amps, false).raw (rawKleanSagOn),
        boolParam (ids::kleanDjent, "777 Advanced Tight", G::amps, false).to (&PP::ampDjent, false, a777),
        ampKnob (ids::amp7170Gain, "7170 Amp Gain").to (&PP::ampGain, 5.0f, a7170),
        ampKnob (ids::amp7170Bloom, "7170 Amp Bloom").to (&PP::ampVol2Bloom, 5.0f, a7170),
        ampKnob (ids::amp7170Bass, "7170 Amp Bass").to (&PP::ampBass, 5.0f, a7170),
        ampKnob (ids::amp7170Mid, "7170 Amp Mid").to (&PP::ampMid, 5.0f, a7170),
        ampKnob (ids::amp7170Treble, "7170 Amp Treble").to (&PP::ampTreble, 5.0f, a7170),
        ampKnob (ids::amp7170Master, "7170 Amp Master").to (&PP::ampMaster, 5.0f, a7170),
        ampKnob (ids::amp7170Presence, "7170 Amp Presence").to (&PP::ampPresence, 5.0f, a7170),
        ampKnob (ids::amp7170Depth, "7170 Amp Depth").to (&PP::ampDepth, 5.0f, a7170),
        ampOutput (ids::amp7170Output, "7170 Amp Output").raw (rawAmp7170Output),
        boolParam (ids::amp7170Bright, "7170 Advanced Bright", G::amps, false).to (&PP::ampBright, false, a7170).raw (rawAmp7170Bright),
        boolParam (ids::amp7170HPF, "7170 Advanced HPF", G::amps, true).to (&PP::ampHpf, true, a7170).raw (rawAmp7170HPF),
        boolParam (ids::amp7170SagOn, "7170 Advanced SAG", G::amps, false).raw (rawAmp7170SagOn),
        boolParam (ids::amp7170Djent, "7170 Advanced Tight", G::amps, false).to (&PP::ampDjent, false, a7170),
        boolParam (ids::kleanPowerAmp6L6, "777 Advanced Power Amp", G::amps, true).showingWords (W::powerAmp).to (&PP::ampPowerAmp6L6, true, a777),
        boolParam (ids::amp7170PowerAmp6L6, "7170 Advanced Power Amp", G::amps, true).showingWords (W::powerAmp).to (&PP::ampPowerAmp6L6, true, a7170),

        // delay
        boolParam (ids::delayRackSync, "TIME Delay Sync", G::delay, false).to (&PP::delayRackSync, false).rack(),
        floatParam (ids::delayRackTime, "TIME Delay Time", G::delay, 20.0f, 2000.0f, 1.0f, 250.0f, T::roundedMilliseconds).centred (500.0f)
            .to (&PP::delayRackTime, 250.0f).rack(),
        floatParam (ids::delayRackFeedback, "TIME Delay Feedback", G::delay, 0.01f, 1.5f, 0.001f, 0.5f, T::feedback)
            .to (&PP::delayRackFeedback, 0.3f).rack(),
        boolParam (ids::delayRackModMode, "TIME Delay Modulation Type", G::delay, false).showingWords (W::modulation)
            .to (&PP::delayRackModMode, false).rack(),
        floatParam (ids::delayRackModDepth, "TIME Delay Modulation Depth", G::delay, 0.0f, 1.0f, 0.01f, 0.5f, T::percent)
            .to (&PP::delayRackModDepth, 0.5f).rack(),
        boolParam (ids::delayRackStereoMode, "TIME Delay Mono or Stereo", G::delay, true).showingWords (W::stereo)
            .to (&PP::delayRackStereoMode, true).rack(),
        floatParam (ids::delayRackMix, "TIME Delay Mix", G::delay, 0.0f, 1.0f, 0.01f, 0.25f, T::percent).to (&PP::delayRackMix, 0.25f).rack(),
        floatParam (ids::delayRackLevel, "TIME Delay Level", G::delay, -12.0f, 12.0f, 0.1f, 0.0f, T::decibel).to (&PP::delayRackLevel, 0.0f).rack(),
        boolParam (ids::delayRackOn, "TIME Delay Power", G::delay, false).to (&PP::delayRackOn, false).rack(),
        choiceParam (ids::delayRackDivision, "TIME Delay Division", G::delay, delayDivisionChoices, 5).to (&PP::delayRackDivision, 5).rack(),

        // reverb
        floatParam (ids::reverbRackPredelay, "FLOOD Reverb Predelay", G::reverb, 0.0f, 200.0f, 1.0f, 22.0f, T::roundedMilliseconds)
            .builtBy (ParameterText::makePredelayRange, 100.0f).to (&PP::reverbRackPredelay, 22.0f).rack(),
        floatParam (ids::reverbRackDecay, "FLOOD Reverb Decay", G::reverb, 0.0f, 1.0f, 0.01f, 0.5f, T::decaySeconds)
            .to (&PP::reverbRackDecay, 0.5f).rack(),
        floatParam (ids::reverbRackShimmer, "FLOOD Reverb Shimmer", G::reverb, 0.0f, 1.0f, 0.01f, 0.0f, T::percent)
            .to (&PP::reverbRackShimmer, 0.0f).rack(),
        floatParam (ids::reverbRackHpf, "FLOOD Reverb HPF", G::reverb, 20.0f, 20000.0f, 1.0f, 100.0f, T::frequency)
            .builtBy (ParameterText::makeReverbHpfRange, 500.0f).to (&PP::reverbRackHpf, 100.0f).rack(),
        floatParam (ids::reverbRackLpf, "FLOOD Reverb LPF", G::reverb, 20.0f, 20000.0f, 1.0f, 6000.0f, T::frequency)
            .builtBy (ParameterText::makeReverbLpfRange, 3000.0f).to (&PP::reverbRackLpf, 6000.0f).rack(),
        floatParam (ids::reverbRackMix, "FLOOD Reverb Mix", G::reverb, 0.0f, 1.0f, 0.01f, 0.25f, T::percent)
            .to (&PP::reverbRackMix, 0.25f).rack(),
        JOXTRAM_REVERB_DEV_PARAMETERS (JOXTRAM_REVERB_DEV_ROW)
        debugBool (ids::reverbRackDevAudibleLengthDebug, "Reverb Dev Audible Length Debug")
            .to (&PP::reverbRackDevAudibleLengthDebug, false).rack(),
        boolParam (ids::reverbRackOn, "FLOOD Reverb Power", G::reverb, false).to (&PP::reverbRackOn, false).rack(),

        // chorus
        floatParam (ids::chorusRackRate, "CIRCLE Chorus Rate", G::chorus, 0.1f, 5.0f, 0.0f, 0.15f, T::hertz)
            .builtBy (ParameterText::makeChorusRateRange, 0.5f).to (&PP::chorusRackRate, 0.15f).rack(),
        floatParam (ids::chorusRackDepth, "CIRCLE Chorus Depth", G::chorus, 0.0f, 1.0f, 0.01f, 0.25f, T::percent)
            .to (&PP::chorusRackDepth, 0.25f).rack(),
        floatParam (ids::chorusRackMix, "CIRCLE Chorus Mix", G::chorus, 0.0f, 1.0f, 0.01f, 0.5f, T::percent)
            .to (&PP::chorusRackMix, 0.5f).rack(),
        boolParam (ids::chorusRackPrePost, "CIRCLE Chorus Pre or Post", G::chorus, true).showingWords (W::prePost)
            .to (&PP::chorusRackPrePost, true).rack(),
        boolParam (ids::chorusRackOn, "CIRCLE Chorus Power", G::chorus, false).to (&PP::chorusRackOn, false).rack(),

        // pedals
        pedalKnob (ids::compPedalCompression, "KAMI Comp").to (&PP::compPedalCompression, 5.0f),
        floatParam (ids::compPedalOutput, "KAMI Level", G::pedals, -16.0f, 16.0f, 0.1f, 0.0f).to (&PP::compPedalOutput, 0.0f),
        boolParam (ids::dynaCompMode, "KAMI Power", G::pedals, false).to (&PP::dynaCompMode, false),
        pedalKnob (ids::overdrivePedalDrive, "RAIJU Drive").to (&PP::overdrivePedalDrive, 5.0f),
        pedalKnob (ids::overdrivePedalTone, "RAIJU Tone").to (&PP::overdrivePedalTone, 5.0f),
        floatParam (ids::overdrivePedalVolume, "RAIJU Level", G::pedals, -12.0f, 12.0f, 0.1f, 0.0f).to (&PP::overdrivePedalVolume, 0.0f),
        pedalKnob (ids::overdrivePedalBite, "RAIJU Bite").to (&PP::overdrivePedalBite, 5.0f),
        boolParam (ids::overdrivePedalVintageMode, "RAIJU Mode", G::pedals, false).showingWords (W::vintage).to (&PP::overdrivePedalVintageMode, false),
        boolParam (ids::tsDriveMode, "RAIJU Power", G::pedals, false).to (&PP::tsDriveMode, false),
        floatParam (ids::joxDriveDb, "SHI Drive", G::pedals, 0.0f, 36.0f, 0.01f, 18.0f, T::decibel).to (&PP::joxDriveDb, 0.0f),
        floatParam (ids::joxFreq, "SHI Frequency", G::pedals, 30.0f, 5000.0f, 1.0f, 1000.0f, T::frequency)
            .builtBy (ParameterText::makeJoxFreqRange, 1000.0f).to (&PP::joxFreq, 1000.0f),
        floatParam (ids::joxAmount, "SHI Amount", G::pedals, 0.0f, 1.0f, 0.001f, 0.5f, T::percent).to (&PP::joxAmount, 0.0f),
        boolParam (ids::joxOn, "SHI Power", G::pedals, false).to (&PP::joxOn, false),

        // cabs
        cabIndexParam (ids::cab1Index, "Cab 1", 1).to (&PP::cab1Index, 1).raw (rawCab1Index),
        cabIndexParam (ids::cab2Index, "Cab 2", 2).to (&PP::cab2Index, 2).raw (rawCab2Index),
        boolParam (ids::cab1On, "Cab 1 Power", G::cabs, true).to (&PP::cab1On, true),
        boolParam (ids::cab1PhaseFlip, "Cab 1 Phase", G::cabs, false).showingWords (W::phase).to (&PP::cab1PhaseFlip, false),
        floatParam (ids::cab1Vol, "Cab 1 Level", G::cabs, -60.0f, 10.0f, 0.1f, 0.0f).to (&PP::cab1Vol, 0.0f),
        floatParam (ids::cab1Delay, "Cab 1 Delay", G::cabs, 0.0f, 2.0f, 0.001f, 0.0f).to (&PP::cab1Delay, 0.0f).raw (rawCab1Delay),
        boolParam (ids::cab2On, "Cab 2 Power", G::cabs, true).to (&PP::cab2On, true),
        boolParam (ids::cab2PhaseFlip, "Cab 2 Phase", G::cabs, false).showingWords (W::phase).to (&PP::cab2PhaseFlip, false),
        floatParam (ids::cab2Vol, "Cab 2 Level", G::cabs, -60.0f, 10.0f, 0.1f, 0.0f).to (&PP::cab2Vol, 0.0f),
        floatParam (ids::cab2Delay, "Cab 2 Delay", G::cabs, 0.0f, 2.0f, 0.001f, 0.0f).to (&PP::cab2Delay, 0.0f).raw (rawCab2Delay),
        floatParam (ids::cabBlend, "Cab XY Blender", G::cabs, 0.0f, 1.0f, 0.01f, 0.0f).to (&PP::cabBlend, 0.0f),
        floatParam (ids::shortRoomMix, "Room Level", G::cabs, 0.0f, 1.0f, 0.01f, 0.0f).to (&PP::shortRoomMix, 0.0f),
        boolParam (ids::cabBypass, "Bypass Cabs", G::cabs, false).to (&PP::cabBypass, false),

        // eq
        boolParam (ids::unmudOn, "UNMUD Power", G::eq, false).raw (rawUnmudOn),
        floatParam (ids::unmudThresh, "UNMUD Threshold", G::eq, -24.0f, 0.0f, 0.1f, -6.0f, T::decibel).raw (rawUnmudThresh),
        floatParam (ids::cabEqHPF, "EQ HPF", G::eq, 20.0f, 400.0f, 1.0f, 80.0f, T::frequencyNumber).skewed (0.3f).raw (rawCabEqHPF),
        floatParam (ids::cabEqLPF, "EQ LPF", G::eq, 1000.0f, 20000.0f, 1.0f, 9000.0f, T::frequency).skewed (0.3f).raw (rawCabEqLPF),
        eqBand (ids::eq60, "EQ 60 Hz").raw (rawEq60),
        eqBand (ids::eq125, "EQ 125 Hz").raw (rawEq125),
        eqBand (ids::eq250, "EQ 250 Hz").raw (rawEq250),
        eqBand (ids::eq500, "EQ 500 Hz").raw (rawEq500),
        eqBand (ids::eq1k, "EQ 1 kHz").raw (rawEq1k),
        eqBand (ids::eq2k, "EQ 2 kHz").raw (rawEq2k),
        eqBand (ids::eq4k, "EQ 4 kHz").raw (rawEq4k),
        eqBand (ids::eq8k, "EQ 8 kHz").raw (rawEq8k),
        boolParam (ids::cabEqBypass, "EQ Power", G::eq, true).showingWords (W::eqPower).raw (rawCabEqBypass),

        // advanced
        boolParam (ids::safeMode, "Limiter", G::advanced, false).to (&PP::safeMode, false),
        floatParam (ids::hpfInputNew, "Input Hi-pass", G::advanced, 10.0f, 1000.0f, 1.0f, 140.0f).notAutomatable().to (&PP::hpfInputNew, 140.0f),
        floatParam (ids::preampLowPassFreq, "Preamp Low-pass", G::advanced, 1000.0f, 20000.0f, 1.0f, 7500.0f).notAutomatable()
            .to (&PP::preampLowPassFreq, 7500.0f),
        floatParam (ids::preampHighPassFreq, "Preamp Hi-pass", G::advanced, 10.0f, 1000.0f, 1.0f, 150.0f).notAutomatable()
            .to (&PP::preampHighPassFreq, 150.0f),
        choiceParam (ids::monoStereoMode, "MO/ST", G::advanced, monoStereoChoices, 0).to (&PP::monoStereoMode, false).raw (rawMonoStereoMode),
};

#undef JOXTRAM_REVERB_DEV_ROW

// Copies the list into a std::array so the rows can be edited and returned during constant
// evaluation.
constexpr std::array<Spec, std::size (specs)> makeTable()
{
    std::array<Spec, std::size (specs)> t {};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = specs[i];

    // The rows the rack reads take the rack's run of the raw cache, in table order.
    int rackSlot = rawRackFirst;
    // Hands out slots in table order. The ten delay rack rows take 31 to 40, so
    // reverbRackPredelay, the first reverb rack row, takes 41.
    for (auto& s : t)
    {
        if (! s.inRack)
            continue;
        if (s.rawSlot >= 0)
            throw "a row marked .rack() takes its raw slot from the rack's run: drop its .raw (...)";
        s.rawSlot = rackSlot++;
    }

    return t;
}
} // namespace detail

// Counted from specs, so adding a row changes this number and every array sized by it.
inline constexpr int numParameters = (int) std::size (detail::specs);
// The table every view and check reads, with the rack slots already given out.
inline constexpr std::array<Spec, numParameters> table = detail::makeTable();

//==============================================================================
// Generated views of the table.
namespace detail
{
// Compares the characters of the two ids, not their pointers. Two ids with the same text therefore
// count as equal even when they are stored in different arrays.
constexpr bool equal (std::string_view a, std::string_view b) noexcept { return a == b; }

// Folds only ASCII A to Z, and leaves every other byte unchanged.
constexpr char lower (char c) noexcept { return (c >= 'A' && c <= 'Z') ? (char) (c - 'A' + 'a') : c; }

constexpr bool equalIgnoringCase (std::string_view a, std::string_view b) noexcept
{
    // Different lengths can never match, and checking this first keeps the loop inside both views.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower (a[i]) != lower (b[i]))
            return false;
    return true;
}

constexpr bool startsWithIgnoringCase (std::string_view text, std::string_view prefix) noexcept
{
    // The length test comes first, so substr never reads past the end of text. A prefix longer
    // than the id simply fails.
    return text.size() >= prefix.size() && equalIgnoringCase (text.substr (0, prefix.size()), prefix);
}

// Takes a plain function pointer. The captureless lambdas used by numRackRows, numSnapshotPointers
// and the checks convert to it.
constexpr int countRows (bool (*predicate) (const Spec&))
{
    int n = 0;
    for (const auto& s : table)
        if (predicate (s))
            ++n;
    return n;
}

// The rows in the order of their ids, for finding a row by its id.
constexpr std::array<int, numParameters> makeRowsById()
{
    // Sorts row indices by id with a bottom-up merge sort written out so it runs during constant
    // evaluation. Each pass merges runs of width 1, 2, 4 and so on from rows into merged. With 5
    // rows: width 1 merges [0,1] and [2,3]; width 2 merges [0..3] and copies [4]; width 4 merges
    // [0..3] with [4]; width 8 ends the loop.
    std::array<int, numParameters> rows {}, merged {};
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = (int) i;

    const auto before = [] (int a, int b) { return std::string_view (table[(size_t) a].id) < std::string_view (table[(size_t) b].id); };
    for (size_t width = 1; width < rows.size(); width *= 2)
    {
        for (size_t lo = 0; lo < rows.size(); lo += 2 * width)
        {
            // min clamps the last block. When no more than width rows remain, mid and hi both
            // become the size and the leftover run is copied unchanged.
            const auto mid = std::min (lo + width, rows.size()), hi = std::min (lo + 2 * width, rows.size());
            auto a = lo, b = mid, out = lo;
            while (a < mid && b < hi)
                merged[out++] = before (rows[b], rows[a]) ? rows[b++] : rows[a++];
            while (a < mid)
                merged[out++] = rows[a++];
            while (b < hi)
                merged[out++] = rows[b++];
        }
        // Every slot of merged is written on each pass, because the blocks cover 0 to the size
        // without gaps.
        rows = merged;
    }
    return rows;
}

// Sorted once at compile time, so indexOf only searches and never sorts.
inline constexpr std::array<int, numParameters> rowsById = makeRowsById();
} // namespace detail

// The rows marked .rack(), and with them the raw cache's size.
inline constexpr int numRackRows = detail::countRows ([] (const Spec& s) { return s.inRack; });
// 31 named slots plus one per rack row: with n rack rows the cache has 31 + n slots.
inline constexpr int numRawParams = rawRackFirst + numRackRows;

namespace detail
{
// Rows with rawSlot -1 are skipped. Because every slot is filled exactly once, no entry stays
// nullptr.
constexpr std::array<const char*, numRawParams> makeRawIds()
{
    std::array<const char*, numRawParams> ids {};
    for (const auto& s : table)
        if (s.rawSlot >= 0)
            ids[(size_t) s.rawSlot] = s.id;
    return ids;
}
} // namespace detail

// The developer-only rule, usable at compile time.
constexpr bool isDevOnlyId (std::string_view id) noexcept
{
    // Case folds both patterns: "REVERBRACKDEVLITEmix" matches the prefix, while
    // "reverbRackDevAudibleLengthDebugX" fails the exact match.
    return detail::startsWithIgnoringCase (id, "reverbRackDevLite") || detail::equalIgnoringCase (id, "reverbRackDevAudibleLengthDebug");
}

// Index of an id in the table, or -1: a binary search over the ids, cheap enough for the
// parameter intake on any thread.
constexpr int indexOf (std::string_view id) noexcept
{
    // Halves the range over the sorted rows on each probe, so 128 rows need at most 8 comparisons.
    // It allocates nothing and takes no lock.
    size_t lo = 0, hi = detail::rowsById.size();
    while (lo < hi)
    {
        const auto mid = (lo + hi) / 2;
        const auto row = detail::rowsById[mid];
        const std::string_view rowId (table[(size_t) row].id);
        // Compares by content, in the same string_view order that makeRowsById sorted by, which
        // keeps the search consistent with the sort.
        if (rowId == id)
            return row;
        if (rowId < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Returned for any id that is not in the table.
    return -1;
}

// True for an id whose row is marked .rack().
constexpr bool isReadByRack (std::string_view id) noexcept
{
    // An unknown id yields false instead of indexing the table with -1.
    const auto row = indexOf (id);
    return row >= 0 && table[(size_t) row].inRack;
}

// The ids of the raw pointer cache, slot by slot.
inline constexpr std::array<const char*, numRawParams> rawParameterIds = detail::makeRawIds();

// The rows that feed a ProcessParams field, in table order.
inline constexpr int numSnapshotPointers = detail::countRows ([] (const Spec& s) { return s.hasSnapshotField(); });

// An immediately invoked lambda collects the indices of rows that bind a field, in table order.
// The array's size is the count made just above, so n never passes its end.
inline constexpr std::array<int, numSnapshotPointers> snapshotRows = []
{
    std::array<int, numSnapshotPointers> rows {};
    size_t n = 0;
    for (int i = 0; i < numParameters; ++i)
        if (table[(size_t) i].hasSnapshotField())
            rows[n++] = i;
    return rows;
}();

// The row that fills a raw cache slot.
constexpr const Spec& rowOfRawSlot (int slot) noexcept
{
    // slot must lie in 0 to numRawParams - 1. The row is found again by its id, and since every
    // slot holds an id, indexOf cannot return -1 here.
    return table[(size_t) indexOf (rawParameterIds[(size_t) slot])];
}

//==============================================================================
// The text pair of a float row, as the layout attaches it.
using ToText = juce::String (*) (float, int);
using FromText = float (*) (const juce::String&);

// The .cpp's switch covers every Text value for both functions.
ToText toTextOf (Text text) noexcept;     // nullptr: JUCE's own text
FromText fromTextOf (Text text) noexcept; // numberFromText for the standard pair

} // namespace ParameterTable
