// The factory presets as shipped: well-formed, complete, generated from the preset
// table, sounding like their names, and loading exactly.
#include "ExpectedParameters.h"
#include "FactoryPresets.h"
#include "PresetTable.h"
#include "StateDocument.h"
#include "StateTestSupport.h"

namespace
{
// One embedded .zyr resource: its name is the source file name with everything from the last dot
// on removed (for example "HEAVY 1.zyr" gives "HEAVY 1"), and its bytes are a copy of the
// resource's data.
struct ShippedPreset
{
    juce::String name;
    juce::MemoryBlock bytes;
};

// Builds a new list on each call, in whatever order the embedded resources are listed, so the
// tests that compare names sort them first.
std::vector<ShippedPreset> shippedPresets()
{
    std::vector<ShippedPreset> presets;
    for (const auto& entry : listEmbeddedResourcesWithExtension (".zyr"))
        presets.push_back ({ entry.sourceFileName.upToLastOccurrenceOf (".", false, false),
                             juce::MemoryBlock (entry.data, (size_t) entry.size) });
    return presets;
}

const PresetTable::Table& presetTable()
{
    // Parsed once from the file at JOXTRAM_PRESET_TABLE and kept in a function-local static, so
    // every test shares one table and row pointers from rowNamed stay valid.
    static const auto table = PresetTable::parse (juce::File (JOXTRAM_PRESET_TABLE).loadFileAsString());
    return table;
}

// Linear search that returns the first row with exactly this name, or nullptr; a later row with a
// duplicate name is never returned.
const PresetTable::Row* rowNamed (const juce::String& name)
{
    for (const auto& row : presetTable().rows)
        if (row.name == name)
            return &row;
    return nullptr;
}

// The parameters a preset document must hold exactly once each: every ranged parameter except the
// developer-only ones.
std::vector<juce::RangedAudioParameter*> storedParameters (JoxtramAudioProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! isDevOnlyParameterId (ranged->getParameterID()))
                result.push_back (ranged);
    return result;
}

class ShippedPresets : public JuceTest
{
protected:
    ScopedTestHome home;
};
} // namespace

TEST_F (ShippedPresets, OneCompleteDocumentPerRowOfTheTable)
{
    const auto presets = shippedPresets();
    // One embedded preset per table row; AreExactlyWhatTheTableGenerates then checks that the
    // names match.
    ASSERT_EQ (presets.size(), presetTable().rows.size());

    JoxtramAudioProcessor reference;
    const auto parameters = storedParameters (reference);
    ASSERT_EQ ((int) parameters.size(), numExpectedStored()) << "every parameter but the developer ones";

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        // The raw bytes must pass the same check used for preset data with this root tag, before
        // the blob is decoded.
        EXPECT_TRUE (isValidPresetData (preset.bytes.getData(), (int) preset.bytes.getSize(), "JoxtramParameters"));

        auto xml = StateDocument::decodeStateBlob (preset.bytes.getData(), (int) preset.bytes.getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "JoxtramParameters");
        EXPECT_EQ (xml->getNumAttributes(), 0) << "no tuner mode, no editor settings";
        EXPECT_EQ (xml->getChildByName (StateDocument::presetDocumentTag), nullptr);

        auto* irs = xml->getChildByName (StateDocument::userIRStateTag);
        ASSERT_NE (irs, nullptr);
        // The user IR element must come after every PARAM child, and it must be empty with both
        // user-IR flags off.
        EXPECT_EQ (irs, xml->getChildElement (xml->getNumChildElements() - 1)) << "the last child";
        EXPECT_EQ (irs->getNumChildElements(), 0);
        EXPECT_FALSE (irs->getBoolAttribute ("cab1UseUser") || irs->getBoolAttribute ("cab2UseUser"));

        // Counts each PARAM id, so both a repeated id and a missing one show up below.
        std::map<juce::String, int> seen;
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
            ++seen[id];
            EXPECT_FALSE (isDevOnlyParameterId (id)) << id;

            auto* parameter = reference.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            // A missing value attribute reads as NaN, and NaN fails both comparisons, so it is
            // reported as out of range.
            const auto value = child->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN());
            const auto& range = parameter->getNormalisableRange();
            EXPECT_TRUE (value >= range.start && value <= range.end) << id << " = " << value;
        }

        // seen[] inserts a zero for an id that is absent, so a missing parameter fails here; the
        // size check after this loop then catches any id that is not a stored parameter.
        for (auto* parameter : parameters)
            EXPECT_EQ (seen[parameter->getParameterID()], 1) << parameter->getParameterID();
        EXPECT_EQ (seen.size(), parameters.size());
    }
}

TEST_F (ShippedPresets, AreExactlyWhatTheTableGenerates)
{
    const auto& table = presetTable();
    // A table with parse errors could generate incomplete rows, so the test stops here and prints
    // every error.
    ASSERT_TRUE (table.errors.isEmpty()) << table.errors.joinIntoString ("\n");

    juce::StringArray tableNames, shippedNames;
    for (const auto& row : table.rows)
        tableNames.add (row.name);
    for (const auto& preset : shippedPresets())
        shippedNames.add (preset.name);
    // Sorting both lists makes the comparison independent of resource order and table order.
    tableNames.sortNatural();
    shippedNames.sortNatural();
    EXPECT_EQ (tableNames, shippedNames);

    for (const auto& preset : shippedPresets())
    {
        SCOPED_TRACE (preset.name);
        const auto* row = rowNamed (preset.name);
        ASSERT_NE (row, nullptr);

        JoxtramAudioProcessor p;
        const auto errors = PresetTable::apply (p, *row);
        EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
        // Byte-for-byte equality: any drift between the table and the shipped file fails, and
        // regenerating the files is the remedy the message names.
        EXPECT_EQ (PresetTable::createPresetData (p), preset.bytes) << "run tools/gen-presets.sh";
    }
}

TEST_F (ShippedPresets, LoadExactlyAndStayCleanWhenMovedAwayAndBack)
{
    for (const auto& preset : shippedPresets())
    {
        SCOPED_TRACE (preset.name);
        auto xml = StateDocument::decodeStateBlob (preset.bytes.getData(), (int) preset.bytes.getSize());
        ASSERT_NE (xml, nullptr);

        JoxtramAudioProcessor p;
        // Moves outputGain away first, so the values checked below come from restoreState and not
        // from defaults that happen to match.
        setParameter (p, "outputGain", -9.0f);
        restoreState (p, preset.bytes);
        // The path is set after the restore; the preset must then count as unmodified once the
        // processor has been flushed.
        p.setCurrentPresetPath (folderForFactoryPreset (preset.name + ".zyr") + "/" + preset.name);
        flushProcessor (p);
        EXPECT_FALSE (p.isPresetModified());

        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            // The stored text is what the tree writes for the value it restored to, so a
            // knob moved away and back renders the same text and the preset stays clean.
            const auto id = child->getStringAttribute ("id");
            const auto restored = rawValue (p, id);
            // The value converted back to text through juce::var must equal the stored string
            // exactly, so a knob that is moved and then returned writes the same text.
            EXPECT_EQ (juce::var ((double) restored).toString(), child->getStringAttribute ("value")) << id;
        }

        auto* gain = p.apvts.getParameter ("amp7170Gain");
        const auto clean = gain->getValue();
        // Moves the gain to the far side of its range (a clean value of 0.7 goes to 0.1, 0.3 goes
        // to 0.9), so the change is always real.
        gain->setValueNotifyingHost (clean > 0.5f ? 0.1f : 0.9f);
        flushProcessor (p);
        EXPECT_TRUE (p.isPresetModified());
        gain->setValueNotifyingHost (clean);
        flushProcessor (p);
        EXPECT_FALSE (p.isPresetModified());
    }
}

TEST_F (ShippedPresets, RestoredPresetSoundsLikeTheSameSettingsMadeByHand)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    // Plays 200 blocks of 256 samples (51200 samples, about 1.07 s at 48 kHz); each chunk refers
    // to all's channels at its offset, so processBlock writes its output straight into all.
    auto render = [] (JoxtramAudioProcessor& p)
    {
        prepareProcessor (p, 2, 2, rate, block);
        juce::AudioBuffer<float> all (2, block * 200);
        juce::MidiBuffer midi;
        for (int start = 0; start < all.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> chunk (all.getArrayOfWritePointers(), 2, start, block);
            // A plucked low E: a decaying tone with overtones.
            for (int i = 0; i < block; ++i)
            {
                const auto t = (start + i) / rate;
                // Starts at 0 when t is 0, and the envelope 0.3·e^(−2t) halves about every 0.35 s.
                const auto v = (float) (0.3 * std::exp (-2.0 * t)
                                        * (std::sin (2.0 * juce::MathConstants<double>::pi * 82.41 * t)
                                           + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 164.82 * t)));
                chunk.setSample (0, i, v);
                chunk.setSample (1, i, v);
            }
            p.processBlock (chunk, midi);
        }
        return all;
    };

    // Fetches each preset by its exact name; if a name is missing, that case fails at the ASSERT
    // below.
    for (const auto* name : { "HEAVY 1", "Clean Arpeggio", "Washy Reverb", "Rhythm Old Radio FX" })
    {
        SCOPED_TRACE (name);
        const auto presets = shippedPresets();
        const auto it = std::find_if (presets.begin(), presets.end(), [&] (const auto& s) { return s.name == name; });
        ASSERT_NE (it, presets.end());
        auto xml = StateDocument::decodeStateBlob (it->bytes.getData(), (int) it->bytes.getSize());

        JoxtramAudioProcessor loaded;
        restoreState (loaded, it->bytes);

        JoxtramAudioProcessor byHand;
        // Sets each stored value by id on a fresh instance, giving the same settings without going
        // through restoreState.
        for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            setParameter (byHand, child->getStringAttribute ("id"), (float) child->getDoubleAttribute ("value"));

        // The settings must match before the audio is compared, so a difference in the render
        // points to the restore path and not to a setting.
        EXPECT_EQ (parameterValues (loaded), parameterValues (byHand));

        const auto a = render (loaded);
        const auto b = render (byHand);
        float peak = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            peak = juce::jmax (peak, a.getMagnitude (ch, 0, a.getNumSamples()));
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << i;
        }
        // The peak is taken only from the restored instance; the loop above already made the other
        // identical.
        EXPECT_TRUE (std::isfinite (peak));
    }
}

//==============================================================================
// The presets sound like their names. Checked on the settings they carry; what those
// settings sound like is measured by the amplifier's and the effects' own tests.
namespace
{
struct PresetSettings
{
    // Restores the preset into its own processor, so each PresetSettings reads values
    // independently of the other tests.
    explicit PresetSettings (const juce::MemoryBlock& preset) { restoreState (processor, preset); }

    float operator[] (const char* id) { return rawValue (processor, id); }
    // Treats a raw value above 0.5 as on, whether the parameter is a switch or a choice stored as
    // 0 or 1.
    bool on (const char* id) { return rawValue (processor, id) > 0.5f; }

    JoxtramAudioProcessor processor;
};
} // namespace

TEST_F (ShippedPresets, SettingsMatchTheirNames)
{
    for (const auto& preset : shippedPresets())
    {
        SCOPED_TRACE (preset.name);
        PresetSettings s (preset.bytes);
        const auto upper = preset.name.toUpperCase();

        // Besides names containing CLEAN, the two reverb presets are held to the clean-channel
        // rules by their exact names.
        if (upper.contains ("CLEAN") || preset.name == "Big Beautiful Reverb" || preset.name == "Washy Reverb")
        {
            EXPECT_FALSE (s.on ("channelSwitch")) << "the clean 777";
            EXPECT_LE (s["kleanVol2"], 2.0f);
            EXPECT_LE (s["kleanMaster"], 4.0f);
            EXPECT_FALSE (s.on ("tsDriveMode") || s.on ("joxOn"));
            EXPECT_GE (s["gateThreshold"], -0.05f) << "no gate on a clean sound";
        }

        if (upper.contains ("HEAVY") || upper.contains ("RIFF"))
        {
            EXPECT_TRUE (s.on ("channelSwitch")) << "the high-gain 7170";
            EXPECT_GE (s["amp7170Gain"], 7.0f);
            EXPECT_LT (s["gateThreshold"], -40.0f) << "a gate that closes between riffs";
            EXPECT_TRUE (s.on ("unmudOn"));
        }

        // Only HEAVY names and the two named RIFF presets must have Djent on; other RIFF presets
        // only need to meet the rules above.
        if (upper.contains ("HEAVY") || upper.contains ("RIFF MACHINE") || upper.contains ("RIFF CITY"))
        {
            EXPECT_TRUE (s.on ("amp7170Djent")) << "tight";
        }

        if (upper.contains ("LEAD") || upper.contains ("SOLO"))
        {
            EXPECT_TRUE (s.on ("channelSwitch"));
            EXPECT_TRUE (s.on ("delayRackOn"));
            EXPECT_TRUE (s.on ("reverbRackOn"));
            EXPECT_GE (s["amp7170Mid"], 6.0f) << "a lead sits forward in the mids";
        }

        if (preset.name == "Big Beautiful Reverb" || preset.name == "Washy Reverb")
        {
            EXPECT_TRUE (s.on ("reverbRackOn"));
            EXPECT_GE (s["reverbRackDecay"], 0.8f);
            EXPECT_GE (s["reverbRackMix"], 0.4f);
            EXPECT_TRUE (s.on ("delayRackOn"));
        }

        if (upper.contains ("BASS"))
        {
            EXPECT_FALSE (s.on ("kleanHPF")) << "the low end passes";
        }

        if (upper.contains ("CHORUS"))
        {
            EXPECT_TRUE (s.on ("chorusRackOn"));
        }

        // The preset named Default must equal a freshly built processor in every parameter value.
        if (preset.name == "Default")
        {
            JoxtramAudioProcessor defaults;
            EXPECT_EQ (parameterValues (s.processor), parameterValues (defaults));
        }
    }
}
