/*
 * Checks the parameter layout that JoxtramAudioProcessor::createParameterLayout builds against the
 * expectedParameters table. LayoutHost wraps that layout in an AudioProcessorValueTreeState on a
 * bare processor, so the host's parameter list and group tree are exactly what the layout yields.
 * The ParameterLayout fixture builds one host from the factory cab count. Its helpers textOf and
 * typed pass plain values through the normalised 0..1 form, the way a host sees them. The cases
 * cover identity, kind, range, defaults, groups, automation flags, value texts and the round trip
 * from shown text back to value.
 */
#include "ExpectedParameters.h"
#include "FactoryCabs.h"
#include "TestSupport.h"

#include <cmath>
#include <set>

namespace
{
// A bare processor that owns a value-tree state built from the layout.
struct LayoutHost : BareProcessor
{
    // The tree state registers every parameter of the layout with this processor, which is why
    // getParameters and getParameterTree on the host list them. The null argument means no undo
    // manager is attached.
    explicit LayoutHost (int numFactoryCabs)
        : state (*this, nullptr, "JoxtramParameters", JoxtramAudioProcessor::createParameterLayout (numFactoryCabs))
    {
    }


    // The id must exist in the layout; the jassert checks this only in debug builds.
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = state.getParameter (id);
        jassert (p != nullptr);
        return *p;
    }

    // Declared after the base, so the processor exists when the state is built from *this.
    juce::AudioProcessorValueTreeState state;
};

class ParameterLayout : public JuceTest
{
protected:
    // Built as the processor builds it, with the shipped cab catalogue: the cab indices'
    // ranges are the ones the list records.
    LayoutHost host { getNumFactoryCabs() };

    juce::RangedAudioParameter& param (const juce::String& id) { return host.parameter (id); }

    // The text a parameter shows for a plain value.
    juce::String textOf (const juce::String& id, float plain)
    {
        // The plain value is normalised before getText, so custom text functions see it as the
        // host would. For example, kleanVol1 at 5.0 normalises to 0.5 and shows "50 %".
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (plain), 0);
    }

    // The plain value a typed text stores (after JUCE's clamping and snapping).
    float typed (const juce::String& id, const juce::String& text)
    {
        auto& p = param (id);
        // getValueForText returns a normalised value, and converting it back through the range
        // applies JUCE's clamping and snapping. For example, "150" on kleanVol1 comes back as
        // 10.0.
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

//==============================================================================
TEST_F (ParameterLayout, EveryParameterMatchesThePartsTables)
{
    const auto& parameters = host.getParameters();
    // ASSERT rather than EXPECT, so the indexed loop below cannot run past either list.
    ASSERT_EQ (parameters.size(), numExpected);

    // Table entry i is compared with host parameter i, so the table order must be the host order.
    for (int index = 0; index < numExpected; ++index)
    {
        const auto& e = expectedParameters[index];
        SCOPED_TRACE (e.id);
        // Every parameter in the layout must be a RangedAudioParameter, or the test stops here.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterIndex(), index);
        EXPECT_EQ (ranged->getParameterID(), juce::String (e.id));
        // 1000 is a maximum length large enough that the full name comes back without truncation.
        EXPECT_EQ (ranged->getName (1000), juce::String (e.name));
        EXPECT_EQ (ranged->getVersionHint(), e.versionHint);
        EXPECT_EQ (ranged->isAutomatable(), e.automatable);
        EXPECT_EQ (ranged->getLabel(), juce::String());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_FALSE (ranged->isOrientationInverted());

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FALSE (range.symmetricSkew);
        const auto normalisedDefault = ranged->getDefaultValue();
        // The normalised default must be a finite value inside 0..1, whatever the parameter kind.
        EXPECT_TRUE (std::isfinite (normalisedDefault));
        EXPECT_GE (normalisedDefault, 0.0f);
        EXPECT_LE (normalisedDefault, 1.0f);

        switch (e.kind)
        {
            case 'F':
            {
                auto* f = dynamic_cast<juce::AudioParameterFloat*> (ranged);
                ASSERT_NE (f, nullptr);
                EXPECT_EQ (range.start, e.start);
                EXPECT_EQ (range.end, e.end);
                EXPECT_EQ (f->get(), e.defaultValue);
                // The stored normalised default must agree with the table's plain default taken
                // through the range.
                EXPECT_NEAR (normalisedDefault, range.convertTo0to1 (e.defaultValue), 1.0e-6f);

                // chorusRackRate has its own range whose interval and skew do not follow the
                // table. So it is checked at sample points instead: 0.5 gives 0.5, 0.75 gives
                // 2.75, and 0.125 snaps to 0.13. The break skips the checks below.
                if (juce::String (e.id) == "chorusRackRate")
                {
                    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 0.5f, 1.0e-6f);
                    EXPECT_NEAR (range.convertFrom0to1 (0.75f), 2.75f, 1.0e-6f);
                    EXPECT_NEAR (range.snapToLegalValue (0.125f), 0.13f, 1.0e-6f);
                    break;
                }

                EXPECT_EQ (range.interval, e.interval);
                // A non-zero centre means the table gives the value that the knob's middle should
                // reach. The skew is then log(0.5)/log((centre−start)/(end−start)). For joxFreq,
                // 30..5000 with centre 1000, the ratio is 970/4970 ≈ 0.1952, giving a skew of ≈
                // 0.4242, so 0.5 maps back to 1000.
                if (e.centre != 0.0f)
                {
                    EXPECT_FLOAT_EQ (range.skew, std::log (0.5f) / std::log ((e.centre - e.start) / (e.end - e.start)));
                    EXPECT_NEAR (ranged->convertFrom0to1 (0.5f), e.centre, 1.0e-3f);
                }
                else
                {
                    // With no centre, the table's skew must match exactly.
                    EXPECT_EQ (range.skew, e.skew);
                }
                break;
            }
            case 'B':
            {
                auto* b = dynamic_cast<juce::AudioParameterBool*> (ranged);
                ASSERT_NE (b, nullptr);
                // The table stores a bool default as 0 or 1, so the normalised default equals it
                // exactly.
                EXPECT_EQ (b->get(), e.defaultValue > 0.5f);
                EXPECT_EQ (normalisedDefault, e.defaultValue);
                break;
            }
            case 'C':
            {
                auto* c = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (c, nullptr);
                // e.end holds the last choice index, so the count is end + 1. The normalised
                // default is index/end: for delayRackDivision, 5/13.
                EXPECT_EQ (c->choices.size(), (int) e.end + 1);
                EXPECT_EQ (c->getIndex(), (int) e.defaultValue);
                EXPECT_NEAR (normalisedDefault, e.defaultValue / e.end, 1.0e-6f);
                break;
            }
            case 'I':
            {
                auto* i = dynamic_cast<juce::AudioParameterInt*> (ranged);
                ASSERT_NE (i, nullptr);
                // Int ranges are compared as integers, cast from the table's float fields.
                EXPECT_EQ (i->getRange().getStart(), (int) e.start);
                EXPECT_EQ (i->getRange().getEnd(), (int) e.end);
                EXPECT_EQ (i->get(), (int) e.defaultValue);
                break;
            }
            default:
                // Any other kind letter in the table is a table error.
                FAIL() << "unknown kind";
        }

        // A custom text is not JUCE's: JUCE prints a bool as "On"/"Off" and a float as a
        // bare number.
        if (e.customText && e.kind == 'F')
        {
            // A custom float text must show a unit or a word, such as a space, "%", "x", "s",
            // "Hz", "dB", "k", "ms" or "OFF". This tells it apart from JUCE's bare-number default.
            // The reverbRackDevLite parameters are exempt because some of them print plain numbers
            // such as "1.80".
            EXPECT_TRUE (ranged->getText (normalisedDefault, 0).containsAnyOf (" %xsHzdBkmOF")
                         || juce::String (e.id).startsWith ("reverbRackDevLite"))
                << ranged->getText (normalisedDefault, 0);
        }
    }
}

// Every parameter is automatable but five and the reverb's developer parameters.
TEST_F (ParameterLayout, TheListKeepsTheNotAutomatableOnes)
{
    // These five parameters are not automatable even though they are not developer parameters.
    const std::set<juce::String> fixed { "cab1Index", "cab2Index", "hpfInputNew", "preampLowPassFreq", "preampHighPassFreq" };
    int developer = 0;
    for (const auto& e : expectedParameters)
    {
        const juce::String id (e.id);
        // The developer set is the reverbRackDevLite prefix plus the single audible-length debug
        // switch.
        const auto isDeveloper = id.startsWith ("reverbRackDevLite") || id == "reverbRackDevAudibleLengthDebug";
        developer += isDeveloper ? 1 : 0;
        // A parameter is automatable exactly when it is neither a developer parameter nor in the
        // fixed set.
        EXPECT_EQ (e.automatable, ! isDeveloper && fixed.count (id) == 0) << e.id;
        // The table's own developer predicate must agree with the id rule above.
        EXPECT_EQ (isExpectedDeveloperOnly (e), isDeveloper) << e.id;
    }
    // Guards against the prefix rule silently matching nothing.
    EXPECT_GT (developer, 0);
}

// The groups in host order, each holding the list's run of its parameters. A new group is
// written here too.
TEST_F (ParameterLayout, GroupsInHostOrder)
{
    struct Group { const char* id; const char* name; };
    // Group ids, display names and order, as the host must see them.
    const Group groups[] = {
        { "general", "General" }, { "amps", "Amps" }, { "delay", "Delay" },
        { "reverb", "Reverb" }, { "chorus", "Chorus" }, { "pedals", "Pedals" },
        { "cabs", "Cabs" }, { "eq", "EQ" }, { "advanced", "Advanced" },
    };
    // Counts table entries tagged with the group. Each subgroup must hold exactly that many
    // parameters.
    const auto sizeOf = [] (const char* group)
    {
        int n = 0;
        for (const auto& e : expectedParameters)
            n += juce::String (e.group) == group ? 1 : 0;
        return n;
    };

    // false gives only the top-level groups, so nested groups do not add to the count.
    const auto subgroups = host.getParameterTree().getSubgroups (false);
    ASSERT_EQ (subgroups.size(), (int) std::size (groups));
    // Every parameter must sit inside some group; none may hang off the root.
    EXPECT_TRUE (host.getParameterTree().getParameters (false).isEmpty()) << "no parameter outside a group";

    // index runs across all groups. Each group's members must continue the numbering where the
    // previous group stopped, so each group is one contiguous run of the table.
    int index = 0;
    for (int g = 0; g < (int) std::size (groups); ++g)
    {
        const auto* group = subgroups[g];
        SCOPED_TRACE (groups[g].id);
        EXPECT_EQ (group->getID(), juce::String (groups[g].id));
        EXPECT_EQ (group->getName(), juce::String (groups[g].name));
        EXPECT_EQ (group->getSeparator(), juce::String ("/"));
        // true collects members of nested subgroups as well.
        const auto members = group->getParameters (true);
        ASSERT_EQ (members.size(), sizeOf (groups[g].id));
        for (auto* p : members)
        {
            EXPECT_EQ (p->getParameterIndex(), index);
            EXPECT_EQ (juce::String (expectedParameters[index].group), juce::String (groups[g].id));
            ++index;
        }
    }
    // The runs together cover the whole table with nothing left over.
    EXPECT_EQ (index, numExpected);
}

TEST_F (ParameterLayout, TheProcessorExposesEveryParameterOnce)
{
    // A real processor, so this checks the layout the plugin itself registers rather than the
    // LayoutHost copy.
    JoxtramAudioProcessor p;
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), numExpected);
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters.getFirst())->getParameterID(), juce::String ("inputGain"));
    EXPECT_EQ (dynamic_cast<juce::RangedAudioParameter*> (parameters.getLast())->getParameterID(), juce::String ("monoStereoMode"));
    // The processor offers no dedicated bypass parameter to the host.
    EXPECT_EQ (p.getBypassParameter(), nullptr);

    std::set<juce::String> ids;
    for (auto* parameter : parameters)
        ids.insert (dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID());
    // The set drops duplicate ids, so an equal size means every id is unique.
    EXPECT_EQ (ids.size(), (size_t) numExpected);
}

TEST_F (ParameterLayout, NormalisedDefaults)
{
    EXPECT_NEAR (param ("kleanVol1").getDefaultValue(), 0.5f, 1.0e-7f);
    EXPECT_NEAR (param ("delayRackDivision").getDefaultValue(), 5.0f / 13.0f, 1.0e-6f);
    EXPECT_EQ (param ("monoStereoMode").getDefaultValue(), 0.0f);
    EXPECT_EQ (param ("cab1Index").getDefaultValue(), 0.0f);
    // The expected value is (2 − 1)/(24 − 1). It holds when the shipped catalogue has 24 cabs,
    // making cab2Index range over 1..24 with a default of 2.
    EXPECT_NEAR (param ("cab2Index").getDefaultValue(), 1.0f / 23.0f, 1.0e-6f);
    EXPECT_EQ (param ("cabEqBypass").getDefaultValue(), 1.0f);
    // gateThreshold defaults to the top of its range, the position that shows "OFF".
    EXPECT_EQ (param ("gateThreshold").getDefaultValue(), 1.0f);
    EXPECT_EQ (param ("reverbRackDevLiteFeedbackFloor").getDefaultValue(), 0.0f);
    EXPECT_EQ (param ("reverbRackDevLiteDecayMaxSeconds").getDefaultValue(), 1.0f);

    // Half-way on a centred range lands on its centre, so these values come from the
    // centre-derived skews.
    EXPECT_NEAR (param ("delayRackTime").convertFrom0to1 (0.5f), 500.0f, 1.0e-3f);
    EXPECT_NEAR (param ("reverbRackPredelay").convertFrom0to1 (0.5f), 100.0f, 1.0e-3f);
    EXPECT_NEAR (param ("reverbRackHpf").convertFrom0to1 (0.5f), 500.0f, 1.0e-3f);
    EXPECT_NEAR (param ("reverbRackLpf").convertFrom0to1 (0.5f), 3000.0f, 1.0e-3f);
    EXPECT_NEAR (param ("joxFreq").convertFrom0to1 (0.5f), 1000.0f, 1.0e-3f);
    // The feedback range starts at 0.01, so the knob's bottom gives 0.01, not 0.
    EXPECT_EQ (param ("delayRackFeedback").convertFrom0to1 (0.0f), 0.01f) << "the feedback cannot reach 0";
}

TEST_F (ParameterLayout, TheBoolsThatDefaultToTrue)
{
    // Collects every bool whose current value, fresh from construction, is true.
    std::set<juce::String> onByDefault;
    for (auto* parameter : host.getParameters())
        if (auto* b = dynamic_cast<juce::AudioParameterBool*> (parameter))
            if (b->get())
                onByDefault.insert (b->getParameterID());

    const std::set<juce::String> expected { "channelSwitch", "kleanHPF", "amp7170HPF", "kleanPowerAmp6L6", "amp7170PowerAmp6L6",
                                            "cab1On", "cab2On", "cabEqBypass", "delayRackStereoMode", "chorusRackPrePost" };
    // Exact set equality means any new bool that defaults to true must be added to the expected
    // list.
    EXPECT_EQ (onByDefault, expected);
}

// The cab-index ranges follow the factory cab count; with fewer than two cabs they
// stay 1..2, because JUCE 7 turns a 1..1 integer range into NaN.
TEST_F (ParameterLayout, CabIndexRangesFollowTheFactoryCabCount)
{
    // Each case gives the cab count passed in, the expected top of both index ranges, and the
    // expected defaults of cab1Index and cab2Index.
    struct Case { int cabs, max, default1, default2; };
    // 24 cabs give 1..24 with defaults 1 and 2. With 2 cabs the range is 1..2. With 1, 0 or −3
    // cabs the range stays 1..2, but cab2Index defaults to 1.
    for (const auto& c : { Case { 24, 24, 1, 2 }, Case { 2, 2, 1, 2 }, Case { 1, 2, 1, 1 }, Case { 0, 2, 1, 1 }, Case { -3, 2, 1, 1 } })
    {
        SCOPED_TRACE (c.cabs);
        LayoutHost h (c.cabs);
        for (const auto* id : { "cab1Index", "cab2Index" })
        {
            auto* i = dynamic_cast<juce::AudioParameterInt*> (&h.parameter (id));
            ASSERT_NE (i, nullptr);
            EXPECT_EQ (i->getRange().getStart(), 1);
            EXPECT_EQ (i->getRange().getEnd(), c.max);
            EXPECT_FALSE (i->isAutomatable());
            // Both the current and default normalised values must be finite for every cab count,
            // including the degenerate ones.
            EXPECT_TRUE (std::isfinite (h.parameter (id).getValue()));
            EXPECT_TRUE (std::isfinite (h.parameter (id).getDefaultValue()));
            EXPECT_EQ (i->get(), juce::String (id) == "cab1Index" ? c.default1 : c.default2);
        }
    }

    // The processor reads the catalogue once, at construction.
    JoxtramAudioProcessor p;
    // The processor's tree state is reached through its apvts member.
    auto* cab1 = dynamic_cast<juce::AudioParameterInt*> (p.apvts.getParameter ("cab1Index"));
    ASSERT_NE (cab1, nullptr);
    // Matches the clamp seen above: never below 2, otherwise the catalogue's count.
    EXPECT_EQ (cab1->getRange().getEnd(), juce::jmax (2, getNumFactoryCabs()));
}

//==============================================================================
// Value texts through the parameters.
TEST_F (ParameterLayout, ValueTextsOfTheParameters)
{
    struct Case { const char* id; float value; const char* text; };
    // Each row gives a plain value and the exact text shown for it. Note that −0.04 dB of input
    // gain shows "0.0 dB" without a minus sign, that a gate threshold of 0 shows "OFF", and that
    // amp knobs on 0..10 show as percent. The last group of rows has no custom text and gets
    // JUCE's own formatting.
    const Case cases[] = {
        { "inputGain", 0.0f, "0.0 dB" },
        { "inputGain", -6.0f, "-6.0 dB" },
        { "inputGain", -0.04f, "0.0 dB" },
        { "outputGain", 3.5f, "3.5 dB" },
        { "gateThreshold", 0.0f, "OFF" },
        { "gateThreshold", -40.0f, "-40.0 dB" },
        { "kleanVol1", 5.0f, "50 %" },
        { "amp7170Depth", 10.0f, "100 %" },
        { "compPedalCompression", 7.0f, "70 %" },
        { "ampKleanOutput", -12.0f, "-12.0 dB" },
        { "delayRackTime", 250.0f, "250 ms" },
        { "delayRackFeedback", 0.01f, "1 %" },
        { "delayRackModDepth", 0.5f, "50 %" },
        { "delayRackMix", 0.25f, "25 %" },
        { "delayRackLevel", -12.0f, "-12.0 dB" },
        { "reverbRackPredelay", 22.0f, "22 ms" },
        { "reverbRackDecay", 0.5f, "3.00 s" },
        { "reverbRackDecay", 0.0f, "0.10 s" },
        { "reverbRackShimmer", 1.0f, "100 %" },
        { "reverbRackHpf", 100.0f, "100 Hz" },
        { "reverbRackLpf", 6000.0f, "6.00 kHz" },
        { "reverbRackMix", 0.25f, "25 %" },
        { "chorusRackRate", 0.5f, "0.50 Hz" },
        { "chorusRackDepth", 0.25f, "25 %" },
        { "chorusRackMix", 0.5f, "50 %" },
        { "joxDriveDb", 18.0f, "18.0 dB" },
        { "joxFreq", 1000.0f, "1.00 kHz" },
        { "joxFreq", 999.0f, "999 Hz" },
        { "joxAmount", 0.5f, "50 %" },
        { "unmudThresh", -6.0f, "-6.0 dB" },
        { "cabEqHPF", 400.0f, "400 Hz" },
        { "cabEqLPF", 1000.0f, "1.00 kHz" },
        { "cabEqLPF", 9000.0f, "9.00 kHz" },
        { "eq1k", -12.0f, "-12.0 dB" },
        { "reverbRackDevLiteDamping", 0.5f, "50 %" },
        { "reverbRackDevLiteWidth", 1.8f, "1.80" },
        { "reverbRackDevLiteBandwidth", 0.78f, "0.780" },
        { "reverbRackDevLiteBassMult", 1.6f, "1.60x" },
        { "reverbRackDevLiteDecayMidSeconds", 3.0f, "3.00 s" },
        { "reverbRackDevLiteInputAp1Ms", 3.38f, "3.38 ms" },
        { "reverbRackDevLiteTailExtDelayMs", 90.0f, "90.0 ms" },
        { "reverbRackDevLiteEarlyPolarity", -0.35f, "-0.35" },
        // Switch words.
        { "channelSwitch", 1.0f, "7170" }, { "channelSwitch", 0.0f, "777" },
        { "kleanPowerAmp6L6", 1.0f, "6L6" }, { "amp7170PowerAmp6L6", 0.0f, "EL84" },
        { "delayRackModMode", 1.0f, "Vibrato" }, { "delayRackModMode", 0.0f, "Chorus" },
        { "delayRackStereoMode", 1.0f, "Stereo" }, { "delayRackStereoMode", 0.0f, "Mono" },
        { "chorusRackPrePost", 1.0f, "Post" }, { "chorusRackPrePost", 0.0f, "Pre" },
        { "overdrivePedalVintageMode", 1.0f, "Vintage" }, { "overdrivePedalVintageMode", 0.0f, "Modern" },
        { "cab1PhaseFlip", 1.0f, "Flip" }, { "cab2PhaseFlip", 0.0f, "Normal" },
        { "cabEqBypass", 1.0f, "Off" }, { "cabEqBypass", 0.0f, "On" },
        // JUCE's standard texts.
        { "tabBypassCab", 1.0f, "On" }, { "safeMode", 0.0f, "Off" },
        { "reverbRackDevAudibleLengthDebug", 0.0f, "Off" },
        { "compPedalOutput", 0.0f, "0.0" },
        { "cab1Delay", 0.5f, "0.500" },
        { "hpfInputNew", 140.0f, "140" },
        { "cab1Index", 1.0f, "1" },
        { "monoStereoMode", 1.0f, "ST" },
        { "delayRackDivision", 5.0f, "1/4" },
        { "delayRackDivision", 13.0f, "1/32" },
    };

    // Each value goes through textOf, the same normalise-then-getText path a host uses.
    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.value), juce::String (c.text)) << c.id << " at " << c.value;

    // A host asking for two characters still gets the whole text.
    auto& knob = param ("kleanVol1");
    // The maximum length of 2 is ignored: the full text comes back.
    EXPECT_EQ (knob.getText (1.0f, 2), juce::String ("100 %"));
}

TEST_F (ParameterLayout, TypedTextsThroughTheParameters)
{
    struct Case { const char* id; const char* text; float value; };
    // Each row gives a typed text and the plain value it stores after clamping and snapping. On
    // kleanVol1, a bare "7" stays knob value 7.0, while "7 %" means 7 % of the 0..10 scale, which
    // is 0.7.
    const Case cases[] = {
        { "kleanVol1", "50 %", 5.0f },
        { "kleanVol1", "50", 5.0f },
        { "kleanVol1", "7", 7.0f },
        { "kleanVol1", "7 %", 0.7f },
        { "kleanVol1", "150", 10.0f },
        { "overdrivePedalBite", "-3", 0.0f },
        { "gateThreshold", "OFF", 0.0f },
        { "gateThreshold", " off ", 0.0f },
        { "gateThreshold", "-40 dB", -40.0f },
        { "gateThreshold", "-200", -100.0f },
        { "delayRackFeedback", "0", 0.01f },
        { "delayRackFeedback", "0 %", 0.01f },
        { "delayRackFeedback", "200 %", 1.5f },
        { "delayRackMix", "50 %", 0.5f },
        { "reverbRackDecay", "3.00 s", 0.5f },
        { "reverbRackDecay", "0.05 s", 0.0f },
        { "reverbRackDecay", "1", 0.2f }, // parses to 0.2049, snapped to the 0.01 grid
        { "joxFreq", "1.00 kHz", 1000.0f },
        { "reverbRackLpf", "2.5 kHz", 2500.0f },
        { "reverbRackHpf", "500 Hz", 500.0f },
        { "cabEqLPF", "abc", 1000.0f },
        { "cabEqLPF", "12 kHz", 12000.0f },
        { "cabEqHPF", "0.2 kHz", 20.0f }, // read as a plain number: 0.2, clamped to 20 Hz
        { "outputGain", "abc", 0.0f },
        { "outputGain", "-6.5dB", -6.5f },
        { "chorusRackRate", "1.234", 1.23f },
        { "reverbRackDevLiteBassMult", "1.5X", 1.5f },
        { "reverbRackDevLiteTailExtDelayMs", "90.0 ms", 90.0f },
    };

    // The 1e-4 tolerance absorbs float error from normalising and converting back.
    for (const auto& c : cases)
        EXPECT_NEAR (typed (c.id, c.text), c.value, 1.0e-4f) << c.id << " \"" << c.text << "\"";

    // Typing "1" snaps the decay knob to 0.2, which shows "0.98 s" rather than "1.00 s".
    EXPECT_EQ (textOf ("reverbRackDecay", typed ("reverbRackDecay", "1")), juce::String ("0.98 s"));
    // A typed 0 feedback lands on the 0.01 floor, which shows as "1 %".
    EXPECT_EQ (textOf ("delayRackFeedback", typed ("delayRackFeedback", "0")), juce::String ("1 %"));
    EXPECT_EQ (textOf ("kleanVol1", typed ("kleanVol1", "7 %")), juce::String ("7 %"));
}

// "nan" and "inf" typed into any float give a finite value.
TEST_F (ParameterLayout, NonFiniteTypedTextNeverReachesAParameter)
{
    for (auto* parameter : host.getParameters())
    {
        auto* f = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Only float parameters take part; every other kind is skipped.
        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) == nullptr)
            continue;
        // "1e39" is outside the float range and overflows to infinity when read as a float.
        for (const auto* text : { "nan", "inf", "-inf", "1e39" })
        {
            // f is not null here, because the float check above passed.
            const auto normalised = f->getValueForText (text);
            ASSERT_TRUE (std::isfinite (normalised)) << f->getParameterID() << " \"" << text << "\"";
            // No number reads as 0, which the range then clamps.
            EXPECT_EQ (normalised, f->getValueForText ("abc")) << f->getParameterID() << " \"" << text << "\"";
        }
    }
}

// What a word-shown bool reads that is not one of its words, it reads as JUCE does: on/yes/true
// and off/no/false, otherwise a non-zero integer.
TEST_F (ParameterLayout, WordBoolsReadNumbersAsJuceDoes)
{
    // "7170" is channelSwitch's own on word. The numbers and "true" follow JUCE's bool reading.
    EXPECT_EQ (param ("channelSwitch").getValueForText ("0"), 0.0f);
    EXPECT_EQ (param ("channelSwitch").getValueForText ("1"), 1.0f);
    EXPECT_EQ (param ("channelSwitch").getValueForText ("7170"), 1.0f);
    // "true" reads as on even though cabEqBypass shows its on state as "Off".
    EXPECT_EQ (param ("cabEqBypass").getValueForText ("true"), 1.0f);
    EXPECT_EQ (param ("kleanPowerAmp6L6").getValueForText ("6L6"), 1.0f);
    EXPECT_EQ (param ("kleanPowerAmp6L6").getValueForText ("EL84"), 0.0f);
}

//==============================================================================
// A host shows a parameter's text and lets the player type it back (VST3's
// getParamValueByString, which JUCE serves with getValueForText). For every parameter of
// the table, at places across its range: the text typed back shows the same text, and
// typing that again gives exactly the same value; the same text in other letter cases and
// with spaces around it means the same.
TEST_F (ParameterLayout, EveryShownTextTypedBackGivesTheSameValueAndText)
{
    // Normalised positions spread over the range, including both ends. The parameter's default is
    // added per parameter below.
    const float places[] { 0.0f, 0.03f, 0.1f, 0.25f, 0.333f, 0.5f, 0.6f, 0.75f, 0.9f, 0.97f, 1.0f };

    for (auto* parameter : host.getParameters())
    {
        auto& p = *dynamic_cast<juce::RangedAudioParameter*> (parameter);
        std::vector<float> normalised (std::begin (places), std::end (places));
        normalised.push_back (p.getDefaultValue());

        for (const auto start : normalised)
        {
            // setValue changes the host's parameter. Each starting point resets it before reading
            // the shown text.
            p.setValue (start);
            const auto shown = p.getCurrentValueAsText();
            SCOPED_TRACE (p.getParameterID() + " at " + juce::String (start) + ", shown \"" + shown + "\"");

            // The shown text typed back must show the same text again.
            p.setValue (p.getValueForText (shown));
            const auto typedBack = p.getValue();
            EXPECT_EQ (p.getCurrentValueAsText(), shown);

            // Typing the result a second time must give a bit-identical value, so the round trip
            // settles after one pass.
            p.setValue (p.getValueForText (p.getCurrentValueAsText()));
            EXPECT_EQ (p.getValue(), typedBack) << "typed again";

            // Upper case, lower case and surrounding spaces must parse to the same normalised
            // value as the shown text.
            for (const auto& variant : { shown.toUpperCase(), shown.toLowerCase(), "  " + shown + " " })
                EXPECT_EQ (p.getValueForText (variant), p.getValueForText (shown)) << "\"" << variant << "\"";
        }
    }
}
