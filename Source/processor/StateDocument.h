#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterTable.h"

#include <memory>
#include <optional>

// The stored state document: the binary XML wrapper, its session-only parts and the
// user impulse-response element. Host states, preset files and the factory presets
// all go through these helpers.
namespace StateDocument
{
inline constexpr const char* rootTag = "JoxtramParameters";
inline constexpr const char* userIRStateTag = "zyrJOXTRAMUserIRState";
inline constexpr const char* legacyUserIRStateTag = "zyrQIVUserIRState";
inline constexpr const char* presetDocumentTag = "zyrJOXTRAMPresetDocument";
inline constexpr const char* cleanSnapshotTag = "cleanSnapshot";
inline constexpr const char* tunerFastModeAttribute = "tunerFastModeSession";
inline constexpr const char* parameterEntryTag = "PARAM";

// Documents written here are three levels deep; anything far deeper is hostile, and the
// framework's parser and element destructor recurse once per level.
inline constexpr int maxElementDepth = 64;

// A document is read up to these bounds; the first element that would pass one, and
// everything after it, is dropped. What this program writes stays below 800 elements and
// 800 attributes (169 parameter entries at the most, a user impulse-response list of up
// to 512 entries, the preset record), with 7 attributes on one element at the most. The
// bounds also keep the framework's parser cheap: it puts every new tag and attribute name
// into one global sorted pool, at a cost that grows with the square of their number.
inline constexpr int maxStoredElements = 16384;     // a piece of text counts as one
inline constexpr int maxStoredAttributes = 32768;   // in the whole document
inline constexpr int maxAttributesPerElement = 256;

// Parses XML text from outside. Refuses a document type or entity declaration (the
// framework's parser expands entities, so a few hundred bytes can exhaust memory), absurd
// nesting, and the constructions on which the framework's parser misreads a document,
// loops for ever or reads past the text's end (see DocumentWalk in the source), and a
// binary ("base64:") attribute whose declared size its text cannot carry. A document
// past the bounds above is read up to them. Returns null when refused or unparseable.
std::unique_ptr<juce::XmlElement> parseStateText (const juce::String& text);

// Parses UTF-8 XML text from outside with parseStateText; text that is not valid UTF-8
// is refused.
std::unique_ptr<juce::XmlElement> parseStateBytes (const char* text, int numBytes);

// Decodes the binary wrapper ("VC2!", a 32-bit length, the text, a zero byte) with the
// same acceptance rules as the framework's reader, then parses it with parseStateBytes.
std::unique_ptr<juce::XmlElement> decodeStateBlob (const void* data, int sizeInBytes);

// True when the element is a state document root (the tag compared ignoring case).
bool hasStateRootTag (const juce::XmlElement& xml, const juce::String& expectedRootTag);

// Reduces the root's children to what applying the document reads: one entry per
// parameter of the tree, the first preset record and the first user-IR element (of either
// name), as their readers take them. The tree takes any child whose id names one of its
// parameters (compared exactly, read as its value tree reads it) as that parameter's entry
// and applies them in order, so the last one with each id stays, as a PARAM element
// without children of its own. Text, entries of ids the tree does not know and every other
// element go.
void keepOneEntryPerParameter (juce::XmlElement& root, const juce::AudioProcessorValueTreeState& tree);

// A host state or preset file decoded for applying to the tree: decodeStateBlob, the root
// tag checked, then keepOneEntryPerParameter. Null when the bytes are not such a document.
std::unique_ptr<juce::XmlElement> decodeStoredState (const void* data, int sizeInBytes,
                                                     const juce::AudioProcessorValueTreeState& tree);

// Removes every direct child whose tag equals tag, ignoring case.
void removeChildrenWithTag (juce::XmlElement& root, const juce::String& tag);

// The session-only parts of a stored document: the preset record and the tuner mode.
struct PresetRecord
{
    bool found = false;
    juce::String path { "Factory/Default" };
    bool snapshotValid = false;
    juce::String snapshot;
};

PresetRecord readPresetRecord (const juce::XmlElement& root);
void writePresetRecord (juce::XmlElement& root, const juce::String& path, bool snapshotValid, const juce::String& snapshot);

// Removes the preset record, the user-IR elements (both names) and the tuner-mode
// attribute, which are regenerated at every save and never live in the parameter tree.
void removeSessionParts (juce::XmlElement& root);

// The value tree of a document, typed exactly as the parameter tree's state (a stored
// root tag may differ in case).
juce::ValueTree toStateTree (const juce::XmlElement& xml, const juce::Identifier& stateType);

// The editor's own settings, kept on the parameter tree's root: the page shown last and
// the shortcut switch. They belong to the editor, not to a sound.
inline constexpr const char* editorSettingIds[] { "uiLastTab", "uiShortcutsEnabled" };

// Removes the editor settings from a copy of the parameter tree's state.
void removeEditorSettings (juce::ValueTree& state);

// Gives state the editor settings that from holds, and only those: a setting from lacks is
// removed from state too.
void copyEditorSettings (const juce::ValueTree& from, juce::ValueTree& state);

// Removes the editor settings and the developer-only parameters from a copy of the
// parameter tree's state.
void stripSessionOnlyState (juce::ValueTree& state);

// Snapshot texts are compared with line ends unified and blanks trimmed: a text stored
// as element content comes back from the parser with LF line ends.
juce::String normaliseSnapshotText (const juce::String& text);

//==============================================================================
struct UserIRState
{
    bool found = false;
    juce::StringArray paths;
    bool cab1UseUser = false;
    bool cab2UseUser = false;
    int cab1UserIndex = 0;
    int cab2UserIndex = 0;
    juce::String cab1UserPath;
    juce::String cab2UserPath;
};

// One cab's choice as the user-IR element stores it.
struct StoredCabChoice
{
    bool useUser = false;
    int index = 0;     // 1-based, into the listed files
    juce::String path; // the listed file it names, or empty

    bool operator== (const StoredCabChoice& other) const
    {
        return useUser == other.useUser && index == other.index && path == other.path;
    }
};

// What the user-IR element holds: the listed files, in order, and both cabs' choices.
struct UserIRElement
{
    juce::StringArray paths;
    StoredCabChoice cab1, cab2;
};

// Replaces every element tagged tag (ignoring case) with one holding exactly this content,
// as the root's last child.
void writeUserIRElement (juce::XmlElement& root, const juce::String& tag, const UserIRElement& content);

// The element of a bank and two selections: a cab that uses a user IR stores its index
// (at least 1) and the bank's path at it.
UserIRElement userIRElementFor (const juce::StringArray& bankPaths, bool cab1UseUser, int cab1Index,
                                bool cab2UseUser, int cab2Index);

void writeUserIRState (juce::XmlElement& root, const juce::String& tag, const juce::StringArray& bankPaths,
                       bool cab1UseUser, int cab1Index, bool cab2UseUser, int cab2Index);

// Reads the first child tagged with one of acceptedTags (ignoring case). Paths, the
// listed ones and each cab's, are taken exactly as stored; an empty listed path is left out.
UserIRState readUserIRState (const juce::XmlElement& root, const juce::StringArray& acceptedTags);

juce::String userIRPathAt (const juce::StringArray& bankPaths, bool useUser, int index);

// 1-based position of path in bankPaths, 0 when absent. The path is taken as juce::File
// reads an absolute path (separators unified) and otherwise exactly: case and blanks
// count. A path that is not absolute (for instance one written on another system)
// counts as absent.
int indexOfUserIRPath (const juce::StringArray& bankPaths, const juce::String& path);

// The user index that cab 1 or 2 of a stored state selects in the bank that actually
// loaded: a stored path wins; an index is used only when no path was stored. 0 when
// the cab plays no user IR or its IR did not load.
int resolveCabUserIndex (const UserIRState& state, int cab, const juce::StringArray& loadedPaths);

// Cab 1 or 2's choice as the element read holds it.
StoredCabChoice storedCabChoice (const UserIRState& state, int cab);

// A stored parameter value read as the state writes numbers (JUCE writes a double as
// "250.0", "-0.35", "0.0001234" or "1.0e7"): an optional sign, digits, an optional "."
// with digits after it, and an optional exponent ("e" or "E", an optional sign, digits),
// with nothing before, between or after. Any number of digits is read, in time linear in
// the text's length. Anything else ("0.5abc", "0,5", "0x10", ".5", " 1", "nan", "inf")
// is no number, and so is one too large for a double ("1e309"); one too small for a
// double reads as zero. A value that is already a number counts when it is finite.
std::optional<double> readStoredNumber (const juce::String& text);
std::optional<double> readStoredNumber (const juce::var& stored);

// Makes every stored parameter value a number the parameter can hold: a value that is no
// number (readStoredNumber) counts as missing and becomes the parameter's default, as an
// entry without a value does; a number outside the range is clamped into it. Every value
// is put back as a number, so the stored text itself never reaches the tree or a later save.
void sanitiseParameterValues (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state);

// Points a cab back at the first factory cab inside a state that is about to be installed.
void resetCabIndexInState (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state, const juce::String& parameterId);
} // namespace StateDocument
