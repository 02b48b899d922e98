#include "StateDocument.h"

#include <cmath>
#include <cstring>

namespace StateDocument
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"

// Follows the framework parser's reading of tags closely enough to find the nesting
// depth: comments, processing instructions and CDATA hold no elements; quoted
// attribute values may hold '<' and '>'. Anything it cannot read counts as deeper.
bool nestsDeeperThan (const juce::String& text, int limit)
{
    auto p = text.getCharPointer();
    int depth = 0;

    auto skipPast = [&p] (const char* terminator)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (terminator));
        if (at < 0)
        {
            p = p.findTerminatingNull();
            return;
        }
        p += at + (int) std::strlen (terminator);
    };

    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (p[1] == '/')
        {
            depth = juce::jmax (0, depth - 1);
            skipPast (">");
            continue;
        }

        if (p[1] == '?')
        {
            skipPast ("?>");
            continue;
        }

        if (p[1] == '!' && p[2] == '-' && p[3] == '-')
        {
            skipPast ("-->");
            continue;
        }

        if (juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII ("<![CDATA["), 9) == 0)
        {
            skipPast ("]]>");
            continue;
        }

        if (++depth > limit)
            return true;

        ++p;
        juce::juce_wchar quote = 0, previous = 0;
        while (! p.isEmpty())
        {
            const auto c = *p;
            ++p;

            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '>')
            {
                if (previous == '/')
                    --depth;
                break;
            }

            previous = c;
        }
    }

    return false;
}

bool hasTagIgnoringCase (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

// The framework's parser accepts a text cut off inside a closing tag ("...</Jox") and
// returns what it read so far; a stored document must end with its root's end.
bool endsWithRootEnd (const juce::String& text, const juce::XmlElement& root)
{
    const auto trimmed = text.trimEnd();
    if (! trimmed.endsWithChar ('>'))
        return false;

    const auto closing = trimmed.lastIndexOf ("</");
    if (closing >= 0 && trimmed.substring (closing + 2, trimmed.length() - 1).trim() == root.getTagName())
        return true;

    return root.getFirstChildElement() == nullptr && trimmed.endsWith ("/>");
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateText (const juce::String& text)
{
    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return {};

    if (nestsDeeperThan (text, maxElementDepth))
        return {};

    auto xml = juce::parseXML (text);
    if (xml == nullptr || ! endsWithRootEnd (text, *xml))
        return {};

    return xml;
}

std::unique_ptr<juce::XmlElement> decodeStateBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    if (juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
        return {};

    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declaredLength <= 0)
        return {};

    const auto textLength = juce::jmin (sizeInBytes - 8, declaredLength);
    return parseStateBytes (static_cast<const char*> (data) + 8, textLength);
}

std::unique_ptr<juce::XmlElement> parseStateBytes (const char* text, int numBytes)
{
    // The framework's string walks trust the encoding: a truncated or corrupted sequence
    // would carry them past the end of the text.
    if (text == nullptr || numBytes <= 0 || ! juce::CharPointer_UTF8::isValidString (text, numBytes))
        return {};

    return parseStateText (juce::String::fromUTF8 (text, numBytes));
}

bool hasStateRootTag (const juce::XmlElement& xml, const juce::String& expectedRootTag)
{
    return hasTagIgnoringCase (xml, expectedRootTag);
}

void removeChildrenWithTag (juce::XmlElement& root, const juce::String& tag)
{
    for (int i = root.getNumChildElements(); --i >= 0;)
        if (auto* child = root.getChildElement (i); child != nullptr && hasTagIgnoringCase (*child, tag))
            root.removeChildElement (child, true);
}

//==============================================================================
PresetRecord readPresetRecord (const juce::XmlElement& root)
{
    PresetRecord record;

    for (auto* child : root.getChildIterator())
    {
        if (! hasTagIgnoringCase (*child, presetDocumentTag))
            continue;

        record.found = true;
        record.path = child->getStringAttribute ("currentPresetPath", "Factory/Default").trim();
        record.snapshotValid = child->getBoolAttribute ("cleanSnapshotValid", false);

        for (auto* part : child->getChildIterator())
        {
            if (hasTagIgnoringCase (*part, cleanSnapshotTag))
            {
                record.snapshot = normaliseSnapshotText (part->getAllSubText());
                break;
            }
        }
        break;
    }

    return record;
}

void writePresetRecord (juce::XmlElement& root, const juce::String& path, bool snapshotValid, const juce::String& snapshot)
{
    removeChildrenWithTag (root, presetDocumentTag);

    auto* record = root.createNewChildElement (presetDocumentTag);
    record->setAttribute ("currentPresetPath", path);
    record->setAttribute ("cleanSnapshotValid", snapshotValid ? 1 : 0);
    record->createNewChildElement (cleanSnapshotTag)->addTextElement (snapshot);
}

void removeSessionParts (juce::XmlElement& root)
{
    removeChildrenWithTag (root, presetDocumentTag);
    removeChildrenWithTag (root, userIRStateTag);
    removeChildrenWithTag (root, legacyUserIRStateTag);

    // Attribute names are matched exactly by the framework; a differently cased copy
    // would never be read back, so drop those as well.
    for (int i = root.getNumAttributes(); --i >= 0;)
        if (root.getAttributeName (i).equalsIgnoreCase (tunerFastModeAttribute))
            root.removeAttribute (root.getAttributeName (i));
}

juce::ValueTree toStateTree (const juce::XmlElement& xml, const juce::Identifier& stateType)
{
    auto tree = juce::ValueTree::fromXml (xml);
    if (tree.hasType (stateType))
        return tree;

    juce::ValueTree renamed (stateType);
    renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
    return renamed;
}

void stripSessionOnlyState (juce::ValueTree& state)
{
    state.removeProperty ("uiLastTab", nullptr);
    state.removeProperty ("uiShortcutsEnabled", nullptr);

    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (child.hasProperty ("id") && isDevOnlyParameterId (child.getProperty ("id").toString()))
            state.removeChild (i, nullptr);
    }
}

juce::String normaliseSnapshotText (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\r", "\n").trim();
}

//==============================================================================
void writeUserIRState (juce::XmlElement& root, const juce::String& tag, const juce::StringArray& bankPaths,
                       bool cab1UseUser, int cab1Index, bool cab2UseUser, int cab2Index)
{
    removeChildrenWithTag (root, tag);

    const auto index1 = cab1UseUser ? juce::jmax (1, cab1Index) : 0;
    const auto index2 = cab2UseUser ? juce::jmax (1, cab2Index) : 0;

    auto* element = root.createNewChildElement (tag);
    element->setAttribute ("schemaVersion", 1);
    element->setAttribute ("cab1UseUser", cab1UseUser ? 1 : 0);
    element->setAttribute ("cab2UseUser", cab2UseUser ? 1 : 0);
    element->setAttribute ("cab1UserIndex", index1);
    element->setAttribute ("cab2UserIndex", index2);
    element->setAttribute ("cab1UserPath", userIRPathAt (bankPaths, cab1UseUser, index1));
    element->setAttribute ("cab2UserPath", userIRPathAt (bankPaths, cab2UseUser, index2));

    for (const auto& path : bankPaths)
        element->createNewChildElement ("ir")->setAttribute ("path", path);
}

UserIRState readUserIRState (const juce::XmlElement& root, const juce::StringArray& acceptedTags)
{
    UserIRState state;

    for (auto* child : root.getChildIterator())
    {
        if (! acceptedTags.contains (child->getTagName(), true))
            continue;

        state.found = true;
        state.cab1UseUser = child->getBoolAttribute ("cab1UseUser", false);
        state.cab2UseUser = child->getBoolAttribute ("cab2UseUser", false);
        state.cab1UserIndex = child->getIntAttribute ("cab1UserIndex", 0);
        state.cab2UserIndex = child->getIntAttribute ("cab2UserIndex", 0);
        state.cab1UserPath = child->getStringAttribute ("cab1UserPath");
        state.cab2UserPath = child->getStringAttribute ("cab2UserPath");

        for (auto* ir : child->getChildIterator())
        {
            if (! hasTagIgnoringCase (*ir, "ir"))
                continue;

            const auto path = ir->getStringAttribute ("path").trim();
            if (path.isNotEmpty())
                state.paths.add (path);
        }
        break;
    }

    return state;
}

juce::String userIRPathAt (const juce::StringArray& bankPaths, bool useUser, int index)
{
    if (useUser && index >= 1 && index <= bankPaths.size())
        return bankPaths[index - 1];
    return {};
}

int indexOfUserIRPath (const juce::StringArray& bankPaths, const juce::String& path)
{
    const auto trimmed = path.trim();
    if (trimmed.isEmpty() || ! juce::File::isAbsolutePath (trimmed))
        return 0;

    const auto full = juce::File (trimmed).getFullPathName();
    for (int i = 0; i < bankPaths.size(); ++i)
        if (bankPaths[i].equalsIgnoreCase (full))
            return i + 1;
    return 0;
}

int resolveCabUserIndex (const UserIRState& state, int cab, const juce::StringArray& loadedPaths)
{
    const auto useUser = cab == 2 ? state.cab2UseUser : state.cab1UseUser;
    if (! state.found || ! useUser)
        return 0;

    const auto& storedPath = cab == 2 ? state.cab2UserPath : state.cab1UserPath;
    const auto storedIndex = cab == 2 ? state.cab2UserIndex : state.cab1UserIndex;

    auto k = indexOfUserIRPath (loadedPaths, storedPath);
    if (k <= 0 && storedPath.trim().isEmpty() && storedIndex >= 1 && storedIndex <= loadedPaths.size())
        k = storedIndex;

    return juce::jmax (0, k);
}

namespace
{
// A stored value such as "nan", "-Inf" or "infinity" (any case), or one too large for a
// double, is not a number the tree may hold.
bool isNonFiniteStoredValue (const juce::var& stored, double& value)
{
    if (stored.isString())
    {
        const auto text = stored.toString().trim();
        if (text.containsIgnoreCase ("nan") || text.containsIgnoreCase ("inf"))
            return true;
    }

    value = (double) stored;
    return ! std::isfinite (value);
}
} // namespace

void sanitiseParameterValues (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state)
{
    static const juce::Identifier idKey ("id"), valueKey ("value");

    for (auto child : state)
    {
        if (! child.hasProperty (idKey) || ! child.hasProperty (valueKey))
            continue;

        auto* parameter = tree.getParameter (child.getProperty (idKey).toString());
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        double value = 0.0;
        if (isNonFiniteStoredValue (child.getProperty (valueKey), value))
            value = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        else if (value >= (double) range.start && value <= (double) range.end)
            continue;

        child.setProperty (valueKey, juce::jlimit ((double) range.start, (double) range.end, value), nullptr);
    }
}

void resetCabIndexInState (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state, const juce::String& parameterId)
{
    if (tree.getParameter (parameterId) == nullptr)
        return;

    for (auto child : state)
    {
        if (child.getProperty ("id").toString().equalsIgnoreCase (parameterId))
        {
            child.setProperty ("value", 1.0, nullptr);
            return;
        }
    }
}
} // namespace StateDocument
