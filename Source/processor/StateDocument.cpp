#include "StateDocument.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace StateDocument
{
namespace
{
constexpr juce::uint32 binaryXmlMagic = 0x21324356; // "VC2!"

// Reads a document's text the way the framework's parser (juce::XmlDocument) will, without
// building anything, to learn before the parser runs how deep its elements nest and how
// many elements and attributes it would create, and where to cut the text so that it
// creates no more than the bounds allow. It mirrors the parser step by step, so on a text
// it accepts both read the same elements. It accepts a strict part of what the parser
// does: everything the framework's writer produces, plus comments, processing
// instructions, CDATA and single quotes. It refuses where the parser's reading goes
// astray:
// - a named entity other than the five predefined ones: the parser reads an unknown one
//   back as its name, and a name starting with '<' as markup;
// - a malformed or out-of-range character reference: "&#x" at the end of the text
//   carries the parser past the terminator;
// - an attribute value without quotes: the parser ends the element there without an
//   error and reads the rest as text, quotes and all, so that any later count is off;
// - text right after a processing instruction: the parser steps back over the
//   instruction and never moves on again;
// - a closing tag without its '>', and any text cut short.
class DocumentWalk
{
public:
    explicit DocumentWalk (juce::String::CharPointerType text) noexcept : p (text) {}

    // False when the document is refused (a document cut at its root counts as refused).
    bool run()
    {
        skipSpace();
        if (outOfData || *p != '<')
            return false;

        return readElement (1) && ! (wasCut() && openAtCut == 0);
    }

    bool wasCut() const noexcept { return cutAt.getAddress() != nullptr; }

    // The text the parser is to read: up to the cut, with the elements still open there
    // closed (the parser skips a closing tag's name).
    juce::String keptText (const juce::String& text) const
    {
        return juce::String (text.getCharPointer(), cutAt) + juce::String::repeatedString ("</>", openAtCut);
    }

private:
    using Pointer = juce::String::CharPointerType;

    Pointer p;
    bool outOfData = false;
    int elements = 0, attributes = 0;
    Pointer cutAt { nullptr };
    int openAtCut = 0;

    // The parser's own test, table and all.
    static bool isNameChar (juce::juce_wchar c) noexcept
    {
        static const juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
        const auto code = (juce::uint32) c;
        return code < 160 ? (legalChars[code >> 5] & (1u << (code & 31))) != 0
                          : (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.');
    }

    static Pointer endOfName (Pointer q) noexcept
    {
        while (isNameChar (*q))
            ++q;
        return q;
    }

    bool skipPast (const char* terminator)
    {
        const auto at = p.indexOf (juce::CharPointer_ASCII (terminator));
        if (at < 0)
            return false;
        p += at + (int) std::strlen (terminator);
        return true;
    }

    // Blanks, comments and processing instructions, as the parser skips them between
    // elements and attributes.
    void skipSpace()
    {
        for (;;)
        {
            p.incrementToEndOfWhitespace();
            if (p.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*p != '<')
                return;

            if (p[1] == '!' && p[2] == '-' && p[3] == '-')
            {
                p += 4;
                if (! skipPast ("-->"))
                {
                    outOfData = true;
                    return;
                }
            }
            else if (p[1] == '?')
            {
                p += 2;
                if (! skipPast ("?>"))
                {
                    outOfData = true;
                    return;
                }
            }
            else
            {
                return;
            }
        }
    }

    void cutBefore (Pointer at, int open) noexcept
    {
        if (! wasCut())
        {
            cutAt = at;
            openAtCut = open;
        }
    }

    // The five predefined entities (any case, as the parser compares them) and character
    // references to a character a string can hold.
    bool readReference()
    {
        ++p;
        if (*p != '#')
        {
            static constexpr const char* names[] { "amp;", "quot;", "apos;", "lt;", "gt;" };

            // Written as the framework writes them, compared byte for byte; only another
            // spelling needs the parser's comparison ignoring case.
            for (const auto* name : names)
            {
                const auto length = std::strlen (name);
                if (std::strncmp (p.getAddress(), name, length) == 0)
                {
                    p += (int) length;
                    return true;
                }
            }

            for (const auto* name : names)
            {
                const auto length = (int) std::strlen (name);
                if (p.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
                {
                    p += length;
                    return true;
                }
            }

            return false;
        }

        ++p;
        const auto hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;

        juce::int64 code = 0;
        int digits = 0;
        for (; *p != ';'; ++p)
        {
            const auto c = *p;
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (c) : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);
            if (digit < 0 || ++digits > (hex ? 8 : 12))
                return false;
            code = code * (hex ? 16 : 10) + digit;
        }
        ++p;

        return digits > 0 && code > 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    bool readQuoted (juce::juce_wchar quote)
    {
        ++p;
        for (;;)
        {
            const auto c = *p;
            if (c == quote)
            {
                ++p;
                return true;
            }

            if (c == 0)
                return false;

            if (c == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                ++p;
            }
        }
    }

    // At the '<' of an element at the given depth (the root is at 1).
    bool readElement (int depth)
    {
        if (depth > maxElementDepth)
            return false;

        const auto start = p;
        ++p;
        auto nameEnd = endOfName (p);
        if (nameEnd == p)
        {
            skipSpace();
            nameEnd = endOfName (p);
            if (nameEnd == p)
                return false;
        }
        p = nameEnd;

        if (++elements > maxStoredElements)
            cutBefore (start, depth - 1);

        int ownAttributes = 0;
        for (;;)
        {
            skipSpace();
            if (outOfData)
                return false;

            const auto c = *p;
            if (c == '/' && p[1] == '>')
            {
                p += 2;
                return true;
            }

            if (c == '>')
            {
                ++p;
                return readChildren (depth);
            }

            if (! isNameChar (c))
                return false;

            p = endOfName (p);
            skipSpace();
            if (outOfData || *p != '=')
                return false;

            ++p;
            skipSpace();
            const auto quote = *p;
            if (outOfData || (quote != '"' && quote != '\''))
                return false;

            if (++ownAttributes > maxAttributesPerElement || ++attributes > maxStoredAttributes)
                cutBefore (start, depth - 1);

            if (! readQuoted (quote))
                return false;
        }
    }

    // The content of an element at the given depth, up to and past its closing tag.
    bool readChildren (int depth)
    {
        for (;;)
        {
            const auto blockStart = p;
            skipSpace();
            if (outOfData)
                return false;

            if (*p == '<')
            {
                if (p[1] == '/')
                {
                    const auto close = p.indexOf ((juce::juce_wchar) '>');
                    if (close < 0)
                        return false;
                    p += close + 1;
                    return true;
                }

                if (p[1] == '!' && juce::CharacterFunctions::compareUpTo (p + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
                {
                    const auto start = p;
                    p += 9;
                    if (! skipPast ("]]>"))
                        return false;
                    if (++elements > maxStoredElements)
                        cutBefore (start, depth);
                    continue;
                }

                if (! readElement (depth + 1))
                    return false;
                continue;
            }

            // Text, which the parser takes from before the blanks that were just skipped.
            p = blockStart;
            bool hasContent = false;
            for (;;)
            {
                const auto c = *p;
                if (c == '<')
                {
                    if (p[1] == '!' && p[2] == '-' && p[3] == '-')
                    {
                        p += 4;
                        if (! skipPast ("-->"))
                            return false;
                        continue;
                    }
                    break;
                }

                if (c == 0)
                    return false;

                if (c == '&')
                {
                    if (! readReference())
                        return false;
                    hasContent = true;
                    continue;
                }

                if (! hasContent)
                    hasContent = ! juce::CharacterFunctions::isWhitespace (c);
                ++p;
            }

            if (p == blockStart)
                return false;

            if (hasContent && ++elements > maxStoredElements)
                cutBefore (blockStart, depth);
        }
    }
};

// "<!DOCTYPE" or "<!ENTITY" anywhere in the text, in any case: the '<' and '!' are looked
// for first, which spares the case-insensitive comparison at every other position.
bool containsDeclaration (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    for (const auto* at = std::strstr (bytes, "<!"); at != nullptr; at = std::strstr (at + 2, "<!"))
    {
        const juce::CharPointer_UTF8 name (at + 2);
        if (name.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("DOCTYPE"), 7) == 0
            || name.compareIgnoreCaseUpTo (juce::CharPointer_ASCII ("ENTITY"), 6) == 0)
            return true;
    }
    return false;
}

bool hasTagIgnoringCase (const juce::XmlElement& element, const juce::String& tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

// An element's children form a singly linked list, where removing or reaching the n-th
// child walks n links: taking them all from the front and putting them back in front, in
// reverse, keeps a pass over many children linear.
std::vector<std::unique_ptr<juce::XmlElement>> takeChildren (juce::XmlElement& root)
{
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    while (auto* child = root.getFirstChildElement())
    {
        root.removeChildElement (child, false);
        children.emplace_back (child);
    }
    return children;
}

// Puts back the children that are left (not null), in their order.
void giveChildren (juce::XmlElement& root, std::vector<std::unique_ptr<juce::XmlElement>>& children)
{
    for (auto child = children.rbegin(); child != children.rend(); ++child)
        if (*child != nullptr)
            root.prependChildElement (child->release());
}

// The value tree reads an attribute "base64:name" whose value holds a dot as a block of
// the size written before the dot, and allocates that size before it reads a character:
// a negative size writes through a null block, a huge one takes gigabytes. The
// framework's writer puts there the size that the characters after the dot carry.
bool holdsImpossibleBlock (const juce::XmlElement& element)
{
    for (int i = 0, n = element.getNumAttributes(); i < n; ++i)
    {
        if (! element.getAttributeName (i).startsWith ("base64:"))
            continue;

        const auto& value = element.getAttributeValue (i);
        const auto dot = value.indexOfChar ('.');
        if (dot < 0)
            continue; // kept as a plain attribute of that name

        const auto size = value.substring (0, dot);
        const auto carried = (juce::int64) (value.length() - dot - 1) * 6 / 8 + 1;
        if (size.isEmpty() || size.length() > 9 || ! size.containsOnly ("0123456789") || size.getLargeIntValue() > carried)
            return true;
    }

    for (auto* child : element.getChildIterator())
        if (holdsImpossibleBlock (*child))
            return true;

    return false;
}

// The id the parameter tree reads from an entry: its value tree answers with the first
// property of a name, and reads an attribute "base64:id" whose value holds a dot as a
// binary "id", which names no parameter.
juce::String idAsTheTreeReadsIt (const juce::XmlElement& entry)
{
    if (! entry.hasAttribute ("base64:id"))
        return entry.getStringAttribute ("id");

    for (int i = 0, n = entry.getNumAttributes(); i < n; ++i)
    {
        const auto& name = entry.getAttributeName (i);
        if (name == "id")
            return entry.getAttributeValue (i);
        if (name == "base64:id" && entry.getAttributeValue (i).containsChar ('.'))
            return {};
    }

    return {};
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
    if (containsDeclaration (text))
        return {};

    DocumentWalk walk (text.getCharPointer());
    if (! walk.run())
        return {};

    auto xml = juce::parseXML (walk.wasCut() ? walk.keptText (text) : text);
    if (xml == nullptr || ! endsWithRootEnd (text, *xml) || holdsImpossibleBlock (*xml))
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
    auto children = takeChildren (root);
    for (auto& child : children)
        if (hasTagIgnoringCase (*child, tag))
            child.reset();
    giveChildren (root, children);
}

void keepOneEntryPerParameter (juce::XmlElement& root, const juce::AudioProcessorValueTreeState& tree)
{
    auto children = takeChildren (root);
    constexpr auto none = std::numeric_limits<size_t>::max();
    std::vector<size_t> entryOf ((size_t) tree.processor.getParameters().size(), none);
    bool userIRSeen = false, presetRecordSeen = false;

    for (size_t i = 0; i < children.size(); ++i)
    {
        auto& child = children[i];
        bool keep = false;

        if (hasTagIgnoringCase (*child, userIRStateTag) || hasTagIgnoringCase (*child, legacyUserIRStateTag))
        {
            keep = ! userIRSeen;
            userIRSeen = true;
        }
        else if (hasTagIgnoringCase (*child, presetDocumentTag))
        {
            keep = ! presetRecordSeen;
            presetRecordSeen = true;
        }
        else if (! child->isTextElement())
        {
            const auto* parameter = tree.getParameter (idAsTheTreeReadsIt (*child));
            const auto index = parameter != nullptr ? (size_t) parameter->getParameterIndex() : none;
            if (index < entryOf.size())
            {
                if (entryOf[index] != none)
                    children[entryOf[index]].reset();
                entryOf[index] = i;
                if (! child->hasTagName (parameterEntryTag))
                    child->setTagName (parameterEntryTag);
                child->deleteAllChildElements();
                keep = true;
            }
        }

        if (! keep)
            child.reset();
    }

    giveChildren (root, children);
}

std::unique_ptr<juce::XmlElement> decodeStoredState (const void* data, int sizeInBytes,
                                                     const juce::AudioProcessorValueTreeState& tree)
{
    auto xml = decodeStateBlob (data, sizeInBytes);
    if (xml == nullptr || ! hasStateRootTag (*xml, rootTag))
        return {};

    keepOneEntryPerParameter (*xml, tree);
    return xml;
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

void removeEditorSettings (juce::ValueTree& state)
{
    for (const auto* id : editorSettingIds)
        state.removeProperty (id, nullptr);
}

void copyEditorSettings (const juce::ValueTree& from, juce::ValueTree& state)
{
    for (const auto* id : editorSettingIds)
    {
        const juce::Identifier name (id);
        if (from.hasProperty (name))
            state.setProperty (name, from.getProperty (name), nullptr);
        else
            state.removeProperty (name, nullptr);
    }
}

void stripSessionOnlyState (juce::ValueTree& state)
{
    removeEditorSettings (state);

    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (child.hasProperty ("id") && isDevOnlyParameterId (child.getProperty ("id").toString()))
            state.removeChild (i, nullptr);
    }
}

juce::String normaliseSnapshotText (const juce::String& text)
{
    // One pass over the bytes (a carriage return is a byte of its own in UTF-8):
    // String::replace copies the whole text again for every line end it replaces.
    if (! text.containsChar ('\r'))
        return text.trim();

    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();
    std::string unified;
    unified.reserve (size);
    for (size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != '\r')
            unified.push_back (bytes[i]);
        else if (bytes[i + 1] != '\n')
            unified.push_back ('\n');
    }

    return juce::String::fromUTF8 (unified.data(), (int) unified.size()).trim();
}

//==============================================================================
void writeUserIRElement (juce::XmlElement& root, const juce::String& tag, const UserIRElement& content)
{
    removeChildrenWithTag (root, tag);

    auto* element = root.createNewChildElement (tag);
    element->setAttribute ("schemaVersion", 1);
    element->setAttribute ("cab1UseUser", content.cab1.useUser ? 1 : 0);
    element->setAttribute ("cab2UseUser", content.cab2.useUser ? 1 : 0);
    element->setAttribute ("cab1UserIndex", content.cab1.index);
    element->setAttribute ("cab2UserIndex", content.cab2.index);
    element->setAttribute ("cab1UserPath", content.cab1.path);
    element->setAttribute ("cab2UserPath", content.cab2.path);

    for (const auto& path : content.paths)
        element->createNewChildElement ("ir")->setAttribute ("path", path);
}

UserIRElement userIRElementFor (const juce::StringArray& bankPaths, bool cab1UseUser, int cab1Index,
                                bool cab2UseUser, int cab2Index)
{
    const auto choice = [&bankPaths] (bool useUser, int index) -> StoredCabChoice
    {
        if (! useUser)
            return {};
        const auto stored = juce::jmax (1, index);
        return { true, stored, userIRPathAt (bankPaths, true, stored) };
    };

    return { bankPaths, choice (cab1UseUser, cab1Index), choice (cab2UseUser, cab2Index) };
}

void writeUserIRState (juce::XmlElement& root, const juce::String& tag, const juce::StringArray& bankPaths,
                       bool cab1UseUser, int cab1Index, bool cab2UseUser, int cab2Index)
{
    writeUserIRElement (root, tag, userIRElementFor (bankPaths, cab1UseUser, cab1Index, cab2UseUser, cab2Index));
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

            // Kept exactly: a file name may end in a space.
            const auto path = ir->getStringAttribute ("path");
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
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return 0;

    // File names are case-sensitive here and may begin or end with blanks: "Cab.wav" and
    // "cab.wav " are other files than "cab.wav".
    const auto full = juce::File (path).getFullPathName();
    for (int i = 0; i < bankPaths.size(); ++i)
        if (bankPaths[i] == full)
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
    if (k <= 0 && storedPath.isEmpty() && storedIndex >= 1 && storedIndex <= loadedPaths.size())
        k = storedIndex;

    return juce::jmax (0, k);
}

StoredCabChoice storedCabChoice (const UserIRState& state, int cab)
{
    if (cab == 2)
        return { state.cab2UseUser, state.cab2UserIndex, state.cab2UserPath };
    return { state.cab1UseUser, state.cab1UserIndex, state.cab1UserPath };
}

std::optional<double> readStoredNumber (const juce::String& text)
{
    const auto* const start = text.toRawUTF8();
    const auto* const end = start + text.getNumBytesAsUTF8();
    const auto* p = start;

    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };

    // Saturating, so that no count of digits can overflow; far past a double's range.
    constexpr int exponentLimit = 100000;
    const auto addTo = [] (int count, int more) { return juce::jmin (exponentLimit, count + more); };

    const auto negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;

    const auto* const number = p;

    // The decimal order of the first significant digit, to tell a number too small for a
    // double from one too large.
    int integerDigits = 0, leadingFractionZeros = 0;
    bool significant = false;

    const auto* const integerStart = p;
    for (; p != end && isDigit (*p); ++p)
    {
        significant = significant || *p != '0';
        if (significant)
            integerDigits = addTo (integerDigits, 1);
    }
    if (p == integerStart)
        return std::nullopt;

    if (p != end && *p == '.')
    {
        const auto* const fractionStart = ++p;
        for (; p != end && isDigit (*p); ++p)
        {
            if (! significant && *p == '0')
                leadingFractionZeros = addTo (leadingFractionZeros, 1);
            significant = significant || *p != '0';
        }
        if (p == fractionStart)
            return std::nullopt;
    }

    int exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E'))
    {
        ++p;
        const auto negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '-' || *p == '+'))
            ++p;

        const auto* const exponentStart = p;
        for (; p != end && isDigit (*p); ++p)
            exponent = juce::jmin (exponentLimit, exponent * 10 + (*p - '0'));
        if (p == exponentStart)
            return std::nullopt;

        exponent = negativeExponent ? -exponent : exponent;
    }

    if (p != end)
        return std::nullopt;

    double value = 0.0;
    const auto [stop, error] = std::from_chars (number, end, value);
    if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;

    if (error == std::errc::result_out_of_range)
    {
        // Beyond a double's range: too large counts as no number, too small is zero.
        const auto order = exponent + (integerDigits > 0 ? integerDigits - 1 : -leadingFractionZeros - 1);
        if (order >= 0)
            return std::nullopt;
        value = 0.0;
    }

    if (! std::isfinite (value))
        return std::nullopt;

    return negative ? -value : value;
}

std::optional<double> readStoredNumber (const juce::var& stored)
{
    if (stored.isString())
        return readStoredNumber (stored.toString());

    if (stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool())
    {
        const auto value = (double) stored;
        if (std::isfinite (value))
            return value;
    }

    return std::nullopt;
}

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

        // The stored text never stays in the tree: the tree would read it with the
        // framework's own number reader, and a later save would write it back as it stands.
        const auto& range = parameter->getNormalisableRange();
        const auto stored = readStoredNumber (child.getProperty (valueKey));
        const auto value = stored ? juce::jlimit ((double) range.start, (double) range.end, *stored)
                                  : (double) parameter->convertFrom0to1 (parameter->getDefaultValue());
        child.setProperty (valueKey, value, nullptr);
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
