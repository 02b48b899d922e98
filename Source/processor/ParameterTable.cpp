/*
 * Turns the parameter table into a set of build-time checks, and maps each Text kind to its pair
 * of text functions. The static_asserts evaluate the table and its derived views during
 * compilation, so a row that breaks a rule stops the build with the message next to the check.
 * toTextOf and fromTextOf are separate switches over the same enum: a display function and a
 * parser are chosen independently, so two kinds may share one side and differ on the other.
 * isDevOnlyParameterId is the runtime form of the developer-only rule.
 */
#include "ParameterTable.h"

namespace ParameterTable
{
namespace
{
//==============================================================================
// Compile-time checks of the table: whatever is edited, the layout, the raw cache, the
// snapshot bindings and the developer rule stay consistent or the build fails.
// The layout adds the groups in order, each with the run of rows that follows: every group
// has rows, and they stand together.
constexpr bool groupsAreContiguous()
{
    // row moves through the table once, and each group in turn takes the run of rows tagged with
    // it. For a layout general, amps, general: general takes row 0, amps takes row 1, and delay
    // then finds a general row where its run should start, so first equals row and the check
    // fails.
    size_t row = 0;
    for (size_t g = 0; g < std::size (groups); ++g)
    {
        const auto first = row;
        while (row < table.size() && table[row].group == (Group) g)
            ++row;
        if (row == first)
            return false;
    }
    // This succeeds only when the runs of the groups use up every row, so a row left after the
    // last group's run also fails the check.
    return row == table.size();
}

constexpr bool idsAreDistinct()
{
    // Compares every pair of rows, with content comparison through detail::equal. The quadratic
    // cost is paid only once, at compile time.
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j)
            if (detail::equal (table[i].id, table[j].id))
                return false;
    return true;
}

// One id constant per row, each naming a row: with distinct ids, the constants and the
// table name the same parameters, so no row can be left without its constant.
constexpr bool idConstantsNameTheRows()
{
    // The counts must match first. Together with idsAreDistinct, finding every constant then means
    // the constants and the rows correspond one to one.
    if (std::size (ParameterIds::all) != table.size())
        return false;
    for (const auto* id : ParameterIds::all)
        if (indexOf (id) < 0)
            return false;
    return true;
}

constexpr bool devRuleMatchesTheTable()
{
    // The id rule and the row's creator must agree both ways. A row made by floatParam with an id
    // starting "reverbRackDevLite" fails, and so does a reverbDev row whose id falls outside that
    // prefix.
    for (const auto& s : table)
        if (isDevOnlyId (s.id) != s.isDevOnly())
            return false;
    return true;
}

constexpr bool everyRawSlotFilledOnce()
{
    // Counts how many rows claim each raw slot. Slots from rawRackFirst on are handed out by
    // makeTable, one per rack row, so in practice this checks the named slots.
    std::array<int, numRawParams> uses {};
    for (const auto& s : table)
    {
        // The bounds test comes before uses is indexed, so a stray slot fails the check rather
        // than writing past the array. The value -1 means the row has no slot.
        if (s.rawSlot < -1 || s.rawSlot >= numRawParams)
            return false;
        if (s.rawSlot >= 0)
            ++uses[(size_t) s.rawSlot];
    }
    for (const auto u : uses)
        if (u != 1)
            return false;
    return true;
}

// The rack's re-read writes each value into its row's field, whichever amplifier plays.
constexpr bool rackRowsFeedOneFieldEach()
{
    // A rack row must bind a field and leave AmpSide as any, because the rack re-read has only one
    // field to write per row.
    for (const auto& s : table)
        if (s.inRack && (! s.hasSnapshotField() || s.side != AmpSide::any))
            return false;
    return true;
}

constexpr bool everyIdIsFoundByItsRow()
{
    // Runs the real lookup for every row, so a fault in the sort behind rowsById or in the binary
    // search fails the build.
    for (size_t i = 0; i < table.size(); ++i)
        if (indexOf (table[i].id) != (int) i)
            return false;
    return true;
}

constexpr bool defaultsLieInTheirRanges()
{
    for (const auto& s : table)
        if (s.defaultValue < s.start || s.defaultValue > s.end)
            return false;
    return true;
}

constexpr bool snapshotFieldsAreBoundOnceOrAsAPair()
{
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& a = table[i];
        if (! a.hasSnapshotField())
            continue;

        // Exactly one of the three member pointers may be set, and a row with none was already
        // skipped. The sum counts the pointers that are set.
        const auto kinds = (a.floatField != nullptr) + (a.boolField != nullptr) + (a.intField != nullptr);
        if (kinds != 1)
            return false;

        int partners = 0;
        for (size_t j = 0; j < table.size(); ++j)
        {
            const auto& b = table[j];
            if (i == j || ! b.hasSnapshotField())
                continue;
            // Two rows are partners when they point at the same member of the same kind.
            const auto same = (a.floatField != nullptr && a.floatField == b.floatField)
                              || (a.boolField != nullptr && a.boolField == b.boolField)
                              || (a.intField != nullptr && a.intField == b.intField);
            if (! same)
                continue;
            // Partners must be one 777 row and one 7170 row, and must share a fallback. For
            // example, kleanVol1 (ampGain, amp777, 5) and amp7170Gain (ampGain, amp7170, 5) pass,
            // but either with side any would fail.
            if (a.side == AmpSide::any || b.side == AmpSide::any || a.side == b.side || a.fallback != b.fallback)
                return false;
            ++partners;
        }

        // A row with side any must have no partner, and a sided row must have exactly one. An
        // amp777 row whose 7170 counterpart is missing has partners 0, so it fails.
        if ((a.side == AmpSide::any) != (partners == 0) || partners > 1)
            return false;
    }
    return true;
}

constexpr bool developerRowsAreNotAutomatable()
{
    // Developer rows must stay out of host automation.
    for (const auto& s : table)
        if (s.isDevOnly() && s.automatable)
            return false;
    return true;
}

// A short local alias for the row counter declared in the header, used by the version-hint
// assertion.
constexpr auto countIf = detail::countRows;

static_assert (groupsAreContiguous(), "the rows of a group stand together, the groups in the order of Group and groups[]");
static_assert (idsAreDistinct(), "two rows share an id: every parameter has an id of its own");
static_assert (idConstantsNameTheRows(), "each ParameterIds constant names one row: add the id to JOXTRAM_PARAMETER_IDS with its row");
static_assert (detail::equal (table.front().id, "inputGain") && detail::equal (table.back().id, "monoStereoMode"),
               "inputGain stays first and monoStereoMode last in host order, where hosts may keep automation by index: a new row of the last group goes just before monoStereoMode");
static_assert (developerRowsAreNotAutomatable(), "a developer row (reverbDev, debugBool) is .notAutomatable()");
static_assert (devRuleMatchesTheTable(), "an id is developer-only (isDevOnlyId) exactly when its row is made by reverbDev or debugBool");
static_assert (everyRawSlotFilledOnce(), "each RawParam slot before rawRackFirst is named by exactly one row's .raw (...)");
static_assert (rackRowsFeedOneFieldEach(), "a row marked .rack() needs .to (&ProcessParams::field, fallback), without an AmpSide: the rack's re-read fills that field");
static_assert (everyIdIsFoundByItsRow(), "indexOf finds every row by its id");
static_assert (defaultsLieInTheirRanges(), "a row's default lies within its range");
static_assert (snapshotFieldsAreBoundOnceOrAsAPair(),
               "a ProcessParams field is bound by one row, or by the 777 and the 7170 row of a pair (each with its AmpSide, one fallback)");
static_assert (std::tuple_size<decltype (ProcessParams::PointerTable::values)>::value == table.size(),
               "ProcessParams keeps one pointer per row of the table");
// Exactly one row may carry a nonzero versionHint. indexOf finds that row by id, and its hint must
// be 1.
static_assert (countIf ([] (const Spec& s) { return s.versionHint != 0; }) == 1 && table[(size_t) indexOf ("gateThreshold")].versionHint == 1,
               "gateThreshold alone carries a version hint, 1");
} // namespace

//==============================================================================
ToText toTextOf (Text text) noexcept
{
    using namespace ParameterText;
    // Returns the value-to-text function that the layout attaches to a float row.
    switch (text)
    {
        case Text::knobPercent:            return knobPercentText;
        case Text::percent:                return percentText;
        // feedback shows its value the way percent does. Its parser differs, which is chosen in
        // fromTextOf.
        case Text::feedback:               return percentText;
        case Text::decibel:                return decibelText;
        case Text::inputGain:              return inputGainText;
        case Text::gateThreshold:          return gateThresholdText;
        case Text::roundedMilliseconds:    return roundedMillisecondsText;
        case Text::decaySeconds:           return decaySecondsText;
        case Text::frequency:              return frequencyText;
        // frequencyNumber shares frequency's display but parses with numberFromText, whereas
        // frequency has its own parser.
        case Text::frequencyNumber:        return frequencyText;
        case Text::hertz:                  return hertzText;
        case Text::seconds:                return secondsText;
        case Text::milliseconds:           return millisecondsText;
        case Text::millisecondsOneDecimal: return millisecondsOneDecimalText;
        case Text::multiplier:             return multiplierText;
        case Text::twoDecimals:            return twoDecimalsText;
        case Text::threeDecimals:          return threeDecimalsText;
        // Both return nullptr, so the parameter keeps JUCE's own text. switchWord rows get their
        // words through their SwitchWords instead.
        case Text::standard:
        case Text::switchWord:             return nullptr;
    }
    // Reached only for a Text value outside the listed enumerators.
    return nullptr;
}

FromText fromTextOf (Text text) noexcept
{
    using namespace ParameterText;
    switch (text)
    {
        case Text::knobPercent:   return knobPercentFromText;
        case Text::percent:       return percentFromText;
        // Kinds without their own parser fall back to numberFromText below. Only these seven kinds
        // have their own parser.
        case Text::feedback:      return feedbackFromText;
        case Text::gateThreshold: return gateThresholdFromText;
        case Text::decaySeconds:  return decaySecondsFromText;
        case Text::frequency:     return frequencyFromText;
        case Text::multiplier:    return multiplierFromText;
        case Text::standard:
        case Text::decibel:
        case Text::inputGain:
        case Text::roundedMilliseconds:
        case Text::frequencyNumber:
        case Text::hertz:
        case Text::seconds:
        case Text::milliseconds:
        case Text::millisecondsOneDecimal:
        case Text::twoDecimals:
        case Text::threeDecimals:
        case Text::switchWord:    return numberFromText;
    }
    // Reached only for a value outside the listed enumerators, which then parses as a plain
    // number.
    return numberFromText;
}
} // namespace ParameterTable

// The checks above test the header's constexpr isDevOnlyId, not this function. The two use the
// same prefix and the same full id, so a change to one belongs in the other. The juce::String
// calls fold case the same way for ASCII ids.
bool isDevOnlyParameterId (const juce::String& id)
{
    return id.startsWithIgnoreCase ("reverbRackDevLite") || id.equalsIgnoreCase ("reverbRackDevAudibleLengthDebug");
}
