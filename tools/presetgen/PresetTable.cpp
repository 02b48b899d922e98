/*
 * Turns the preset table text into rows of id and value texts, applies one row to a processor, and
 * serialises the resulting sound as preset data. parse splits the text into named rows, folds
 * indented continuation lines into the row before them and tokenises each body into pairs. apply
 * resets every parameter to its default, then converts each text to a plain value through
 * plainValueFor and pins it with settle. createPresetData reads the processor's state and drops
 * the preset record and tuner mode. Errors are gathered as text tagged with a line or row name
 * rather than stopping early, so one run reports every problem.
 */
#include "PresetTable.h"

#include "FactoryCabs.h"
#include "StateDocument.h"

namespace PresetTable
{
namespace
{
// Splits "id=value id="two words"" into pairs.
bool tokenise (const juce::String& text, std::vector<std::pair<juce::String, juce::String>>& out, juce::String& error)
{
    auto p = text.getCharPointer();

    for (;;)
    {
        // Whitespace before and between pairs is skipped; reaching the end here means every pair
        // was read, so an empty or blank body succeeds with no pairs.
        p.incrementToEndOfWhitespace();
        if (p.isEmpty())
            return true;

        juce::String id;
        // The id stops at '=' or whitespace, so "gain =3" fails here because the character after
        // "gain" is a blank, not '='.
        while (! p.isEmpty() && *p != '=' && ! p.isWhitespace())
            id += p.getAndAdvance();

        if (*p != '=' || id.isEmpty())
        {
            error = "expected id=value near \"" + id + "\"";
            return false;
        }
        ++p;

        juce::String value;
        // A quoted value runs to the next quote and may hold spaces: name="two words" gain=3 gives
        // ("name", "two words") and ("gain", "3"). There is no escape, so a quoted value cannot
        // contain a quote.
        if (*p == '"')
        {
            ++p;
            while (! p.isEmpty() && *p != '"')
                value += p.getAndAdvance();
            if (*p != '"')
            {
                error = "unterminated quote after " + id;
                return false;
            }
            ++p;
        }
        else
        {
            while (! p.isEmpty() && ! p.isWhitespace())
                value += p.getAndAdvance();
        }

        // Both a bare id= and empty quotes "" are refused here.
        if (value.isEmpty())
        {
            error = "empty value for " + id;
            return false;
        }
        out.emplace_back (id, value);
    }
}

bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    // The character filter refuses texts like "3dB" or "Greenback", which getDoubleValue alone
    // would read as 3 and 0.
    if (t.isEmpty() || ! t.containsOnly ("+-0123456789.eE"))
        return false;
    value = t.getDoubleValue();
    // Text such as 1e999 passes the filter but overflows to infinity, and is refused here.
    return std::isfinite (value);
}

// The plain value the row asks for, or an error text.
bool plainValueFor (juce::RangedAudioParameter& parameter, const juce::String& text, float& plain, juce::String& error)
{
    const auto id = parameter.getParameterID();

    // Bools take on/true/yes/1 or off/false/no/0, ignoring case, and give plain 1 or 0.
    if (dynamic_cast<juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        if (juce::StringArray { "on", "true", "yes", "1" }.contains (text, true))
            plain = 1.0f;
        else if (juce::StringArray { "off", "false", "no", "0" }.contains (text, true))
            plain = 0.0f;
        else
        {
            error = id + ": \"" + text + "\" is not on or off";
            return false;
        }
        return true;
    }

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
    {
        // Choice text is matched against the choice names ignoring case; the plain value is the
        // match's index, so the third choice gives 2.0.
        const auto index = choice->choices.indexOf (text, true);
        if (index < 0)
        {
            error = id + ": \"" + text + "\" is not one of " + choice->choices.joinIntoString (", ");
            return false;
        }
        plain = (float) index;
        return true;
    }

    double number = 0.0;
    // Text that is not a number is accepted only for the two cab index ids; every other parameter
    // reports it as not a number.
    if (! parseNumber (text, number))
    {
        // A cab index may be given by the cabinet's name.
        if (id == "cab1Index" || id == "cab2Index")
        {
            const auto& catalogue = getFactoryCabCatalogue();
            for (size_t i = 0; i < catalogue.size(); ++i)
            {
                if (catalogue[i].name.equalsIgnoreCase (text))
                {
                    // The catalogue position is turned into a one-based index: the first catalogue
                    // entry gives plain 1, the second gives 2.
                    plain = (float) (i + 1);
                    return true;
                }
            }
            error = id + ": no factory cab is named \"" + text + "\"";
            return false;
        }

        error = id + ": \"" + text + "\" is not a number";
        return false;
    }

    const auto& range = parameter.getNormalisableRange();
    // The range check is on the plain value in the parameter's own units; a value that lies
    // between steps passes here and is caught later by apply's tolerance check.
    if (number < range.start || number > range.end)
    {
        error = id + ": " + text + " is outside " + juce::String (range.start) + " to " + juce::String (range.end);
        return false;
    }

    plain = (float) number;
    return true;
}

// Moves the parameter to plain and on to the value a stored document restores to: the
// tree reads a stored number back through the normalised range, which can land one
// step of float rounding away; the loop stops on a value that reads back as itself.
float settle (juce::RangedAudioParameter& parameter, const std::atomic<float>& raw, float plain)
{
    // The first set may already snap plain to a step. The loop then feeds back whatever raw holds
    // until a set leaves it unchanged; if eight passes find no such value, NaN is returned, which
    // apply reports as a value the parameter cannot hold.
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
    auto value = raw.load();

    for (int i = 0; i < 8; ++i)
    {
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
        const auto next = raw.load();
        if (next == value)
            return value;
        value = next;
    }
    return std::numeric_limits<float>::quiet_NaN();
}
} // namespace

Table parse (const juce::String& text)
{
    Table table;
    juce::StringArray lines;
    lines.addLines (text);

    for (int i = 0; i < lines.size(); ++i)
    {
        // Everything from the first '#' is cut, even inside a quoted value, and trailing blanks go
        // too; the line's first character alone then decides whether it continues a row.
        auto line = lines[i].upToFirstOccurrenceOf ("#", false, false).trimEnd();
        if (line.trim().isEmpty())
            continue;

        const auto where = "line " + juce::String (i + 1) + ": ";
        juce::String body;

        // A line starting with whitespace continues the last row: its pairs are appended to that
        // row's values.
        if (juce::CharacterFunctions::isWhitespace (line[0]))
        {
            if (table.rows.empty())
            {
                table.errors.add (where + "a continuation line before the first row");
                continue;
            }
            body = line;
        }
        else
        {
            const auto colon = line.indexOfChar (':');
            // colon <= 0 catches both a line without a colon (-1) and a row with an empty name
            // (colon at 0).
            if (colon <= 0)
            {
                table.errors.add (where + "a row starts with the preset's name and a colon");
                continue;
            }

            Row row;
            row.name = line.substring (0, colon).trim();
            row.line = i + 1;
            // Names are compared ignoring case; a duplicate is still added, so its values are
            // parsed and checked too.
            for (const auto& other : table.rows)
                if (other.name.equalsIgnoreCase (row.name))
                    table.errors.add (where + "\"" + row.name + "\" appears twice");
            table.rows.push_back (row);
            body = line.substring (colon + 1);
        }

        juce::String error;
        // On a tokenise error the pairs read before the error stay in the row.
        if (! tokenise (body, table.rows.back().values, error))
            table.errors.add (where + error);
    }

    return table;
}

juce::StringArray apply (JoxtramAudioProcessor& processor, const Row& row)
{
    juce::StringArray errors;
    const auto where = row.name + " (line " + juce::String (row.line) + "): ";

    // Every parameter is first settled on its default, so ids the row does not name are stored at
    // the value a restore reads back, not at the raw default.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (auto* raw = processor.apvts.getRawParameterValue (ranged->getParameterID()))
                settle (*ranged, *raw, ranged->convertFrom0to1 (ranged->getDefaultValue()));

    juce::StringArray seen;
    for (const auto& [id, text] : row.values)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // Developer-only ids are refused exactly like unknown ones, so a preset can never carry
        // them.
        if (parameter == nullptr || isDevOnlyParameterId (id))
        {
            errors.add (where + id + " is not a stored parameter");
            continue;
        }
        // A repeated id is reported but still applied, so the later value is the one set.
        if (seen.contains (id))
            errors.add (where + id + " is given twice");
        seen.add (id);

        float plain = 0.0f;
        juce::String error;
        if (! plainValueFor (*parameter, text, plain, error))
        {
            errors.add (where + error);
            continue;
        }

        const auto settled = settle (*parameter, *processor.apvts.getRawParameterValue (id), plain);
        const auto& range = parameter->getNormalisableRange();
        // The tolerance is 1e-4 of the range's span, at least 1e-6: for a 0 to 10 range a settled
        // value within 0.001 of the requested one passes, while a value a stepped parameter moves
        // to the next step is reported with the value it holds.
        const auto tolerance = juce::jmax (1.0e-4f * (range.end - range.start), 1.0e-6f);
        if (! std::isfinite (settled) || std::abs (settled - plain) > tolerance)
            errors.add (where + id + ": " + text + " is not a value the parameter can hold (it holds "
                        + juce::String (settled) + ")");
    }

    return errors;
}

juce::MemoryBlock createPresetData (JoxtramAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // A state that cannot be decoded gives an empty block.
    auto xml = StateDocument::decodeStateBlob (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return {};

    // Only preset record children and the tuner fast mode attribute are removed; everything else
    // from getStateInformation stays as it is.
    StateDocument::removeChildrenWithTag (*xml, StateDocument::presetDocumentTag);
    xml->removeAttribute (StateDocument::tunerFastModeAttribute);

    juce::MemoryBlock preset;
    // The document is written back in the framework's standard XML binary form, which
    // getXmlFromBinary reads.
    juce::AudioProcessor::copyXmlToBinary (*xml, preset);
    return preset;
}
} // namespace PresetTable
