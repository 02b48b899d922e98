#include "FactoryPresets.h"

#include "FileWriting.h"
#include "JoxtramAudioProcessor.h"
#include "PresetFolder.h"
#include "StateDocument.h"

#include <BinaryData.h>

#include <algorithm>

namespace
{
// The preset list reads Factory/Default.zyr as any preset, so the processor takes no more.
using zyrLAB::presets::maxPresetFileBytes;

bool naturalLess (const juce::String& a, const juce::String& b)
{
    return a.compareNatural (b) < 0;
}

// True when the file holds exactly the bytes of the entry's embedded preset: a copy of it
// that landed in the wrong place, and nothing a player made or changed.
bool isCopyOfEmbeddedPreset (const juce::File& file, const FactoryPresetEntry& entry,
                             const std::vector<EmbeddedResourceEntry>& resources)
{
    const EmbeddedResourceEntry* resource = nullptr;
    for (const auto* name : { &entry.sourcePath, &entry.fileName })
    {
        for (const auto& candidate : resources)
            if (candidate.sourceFileName.equalsIgnoreCase (*name))
            {
                resource = &candidate;
                break;
            }
        if (resource != nullptr)
            break;
    }

    if (resource == nullptr || resource->data == nullptr || file.getSize() != (juce::int64) resource->size)
        return false;

    juce::MemoryBlock bytes;
    return file.loadFileAsData (bytes) && bytes.matches (resource->data, (size_t) resource->size);
}
} // namespace

juce::File getPresetsRootFolder()
{
    const auto maker = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("zyrLAB");
    const auto preferred = maker.getChildFile ("Joxtram");
    return (preferred.isDirectory() ? preferred : maker.getChildFile ("JOXTRAM")).getChildFile ("Presets");
}

juce::String folderForFactoryPreset (const juce::String& fileName)
{
    static const juce::StringArray joxPresets {
        "BEEF 1.zyr", "BEEF 2.zyr", "BEEF 3.zyr",
        "CRUNCHYNUT.zyr", "DISTANT TIDE CLEAN.zyr", "FAST N THRASH.zyr",
        "FAST.zyr", "HC RIFF 2.zyr", "HC RIFF.zyr",
        "HEAVY 1.zyr", "HEAVY 2.zyr", "HEAVY 3.zyr",
        "HEAVY 4.zyr", "HIGHER PLACE CLEAN.zyr", "LEAD N KICKIN.zyr",
        "RIFF CITY.zyr", "RIFF MACHINE.zyr", "SOLO MACHINE.zyr",
    };
    return joxPresets.contains (fileName, true) ? "Jox" : "Factory";
}

std::vector<EmbeddedResourceEntry> listEmbeddedResourcesWithExtension (const juce::String& extension)
{
    std::vector<EmbeddedResourceEntry> entries;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* resourceName = BinaryData::namedResourceList[i];
        const auto* fileName = BinaryData::getNamedResourceOriginalFilename (resourceName);
        if (fileName == nullptr || ! juce::String (fileName).endsWithIgnoreCase (extension))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (resourceName, size);
        if (data == nullptr || size <= 0)
            continue;

        entries.push_back ({ resourceName, fileName, data, size });
    }

    std::stable_sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b)
                      { return naturalLess (a.sourceFileName, b.sourceFileName); });
    return entries;
}

bool isValidPresetData (const void* data, int size, const juce::String& expectedRootTag)
{
    if (data == nullptr || size <= 0)
        return false;

    auto xml = StateDocument::decodeStateBlob (data, size);
    if (xml == nullptr)
        xml = StateDocument::parseStateBytes (static_cast<const char*> (data), size);

    return xml != nullptr && StateDocument::hasStateRootTag (*xml, expectedRootTag);
}

juce::String normalisePresetRelativePath (const juce::String& text)
{
    auto path = text.replaceCharacter ('\\', '/').trim();

    while (path.startsWithChar ('/'))
        path = path.substring (1).trim();
    while (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1).trim();

    if (path.containsChar ('/'))
        path = path.upToFirstOccurrenceOf ("/", false, false).trim();

    return path;
}

std::vector<FactoryPresetEntry> FactoryPresetCatalogue (const std::vector<EmbeddedResourceEntry>& resources,
                                                        const juce::String& expectedRootTag)
{
    std::vector<FactoryPresetEntry> catalogue;

    for (const auto& resource : resources)
    {
        if (! isValidPresetData (resource.data, resource.size, expectedRootTag))
            continue;

        const auto sourcePath = resource.sourceFileName.replaceCharacter ('\\', '/').trim();
        const auto fileName = sourcePath.fromLastOccurrenceOf ("/", false, false).trim();
        if (fileName.isEmpty())
            continue;

        juce::String folder;
        if (sourcePath.lastIndexOfChar ('/') > 0)
            folder = normalisePresetRelativePath (sourcePath.upToLastOccurrenceOf ("/", false, false));
        if (folder.isEmpty())
            folder = normalisePresetRelativePath (folderForFactoryPreset (fileName));
        if (folder.isEmpty())
            folder = "Factory";

        catalogue.push_back ({ sourcePath, fileName, folder });
    }

    std::stable_sort (catalogue.begin(), catalogue.end(), [] (const auto& a, const auto& b)
    {
        const auto byFolder = a.folder.toLowerCase().compareNatural (b.folder.toLowerCase());
        if (byFolder != 0)
            return byFolder < 0;
        return naturalLess (a.fileName.toLowerCase(), b.fileName.toLowerCase());
    });

    catalogue.erase (std::unique (catalogue.begin(), catalogue.end(), [] (const auto& a, const auto& b)
                                  { return a.folder.equalsIgnoreCase (b.folder) && a.fileName.equalsIgnoreCase (b.fileName); }),
                     catalogue.end());
    return catalogue;
}

std::vector<FactoryPresetEntry> FactoryPresetCatalogue (const juce::String& expectedRootTag)
{
    return FactoryPresetCatalogue (listEmbeddedResourcesWithExtension (".zyr"), expectedRootTag);
}

bool ensureFolderExists (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    if (folder.exists())
        return folder.isDirectory();

    return folder.createDirectory().wasOk();
}

bool writeDataToFile (const juce::File& file, const void* data, int size, bool overwrite)
{
    if (! overwrite && file.existsAsFile())
        return true;

    if (data == nullptr || size <= 0)
        return false;

    return FileWriting::replaceFileContent (file, data, (size_t) size, maxPresetFileBytes) == FileWriting::Outcome::written;
}

bool moveFileReplacing (const juce::File& source, const juce::File& target)
{
    if (! source.existsAsFile())
        return true;

    if (target.existsAsFile())
        return source.deleteFile();

    if (! ensureFolderExists (target.getParentDirectory()))
        return false;

    if (source.moveFileTo (target))
        return true;

    if (! source.copyFileTo (target))
        return false;

    source.deleteFile();
    return true;
}

void relocateFactoryPresetFiles (const juce::File& root, const std::vector<FactoryPresetEntry>& catalogue)
{
    if (! ensureFolderExists (root))
        return;

    const auto folders = root.findChildFiles (juce::File::findDirectories, false);
    const auto resources = listEmbeddedResourcesWithExtension (".zyr");

    for (const auto& entry : catalogue)
    {
        if (entry.fileName.isEmpty() || entry.folder.isEmpty())
            continue;

        const auto folder = root.getChildFile (entry.folder);
        if (! ensureFolderExists (folder))
            continue;

        const auto dest = folder.getChildFile (entry.fileName);

        // Only a byte-for-byte copy of the embedded preset moves or goes: a file of the same
        // name that differs by one byte is the player's own, and stays where and as it is.
        juce::Array<juce::File> candidates;
        auto consider = [&] (const juce::File& file)
        {
            if (file.existsAsFile() && isCopyOfEmbeddedPreset (file, entry, resources))
                candidates.add (file);
        };

        consider (root.getChildFile (entry.fileName));

        for (const auto& other : folders)
        {
            const auto name = other.getFileName().trim();
            if (! name.equalsIgnoreCase (entry.folder) && ! name.equalsIgnoreCase ("User"))
                consider (other.getChildFile (entry.fileName));
        }

        for (const auto& candidate : candidates)
            if (! moveFileReplacing (candidate, dest))
                break;
    }
}

void copyEmbeddedFactoryPresets (const juce::File& root, const juce::String& expectedRootTag,
                                 const std::vector<FactoryPresetEntry>& catalogue)
{
    if (! ensureFolderExists (root))
        return;

    const auto resources = listEmbeddedResourcesWithExtension (".zyr");
    relocateFactoryPresetFiles (root, catalogue);

    auto findResource = [&resources] (const juce::String& name) -> const EmbeddedResourceEntry*
    {
        for (const auto& resource : resources)
            if (resource.sourceFileName.equalsIgnoreCase (name))
                return &resource;
        return nullptr;
    };

    for (const auto& entry : catalogue)
    {
        if (entry.fileName.isEmpty() || entry.folder.isEmpty())
            continue;

        const auto* resource = findResource (entry.sourcePath);
        if (resource == nullptr)
            resource = findResource (entry.fileName);
        if (resource == nullptr || ! isValidPresetData (resource->data, resource->size, expectedRootTag))
            continue;

        const auto folder = root.getChildFile (entry.folder);
        if (! ensureFolderExists (folder))
            continue;

        const auto overwrite = entry.folder.equalsIgnoreCase ("Factory") || entry.folder.equalsIgnoreCase ("Jox");
        const auto target = folder.getChildFile (entry.fileName);

        if (overwrite || ! target.existsAsFile())
            writeDataToFile (target, resource->data, resource->size, true);
    }
}

//==============================================================================
void JoxtramAudioProcessor::installFactoryPresets()
{
    const juce::String rootTag (StateDocument::rootTag);
    const auto root = getPresetsRootFolder();
    copyEmbeddedFactoryPresets (root, rootTag, FactoryPresetCatalogue (rootTag));

    // The default preset on disk is whatever this instance holds at its first tick: the
    // defaults, or a state the host restored before it. The count is taken before the
    // state, so a change that lands while the state is copied counts as a later one.
    const auto countAtCapture = parameterChangeCount.load();

    // A sound only: an editor opened before this tick has put its own settings on the
    // tree's root, and those stay out of the file as they stay out of every preset.
    auto state = apvts.copyState();
    StateDocument::removeEditorSettings (state);

    if (auto xml = state.createXml())
    {
        juce::MemoryBlock block;
        copyXmlToBinary (*xml, block);
        const auto factory = root.getChildFile ("Factory");
        if (block.getSize() > 0 && ensureFolderExists (factory))
            FileWriting::replaceFileContent (factory.getChildFile ("Default.zyr"), block, maxPresetFileBytes);

        defaultPresetCapture = std::move (block);
        defaultPresetCaptureCount = countAtCapture;
        defaultPresetCaptured = true;
    }
}

bool JoxtramAudioProcessor::loadDefaultPreset()
{
    const auto file = getPresetsRootFolder().getChildFile ("Factory").getChildFile ("Default.zyr");
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return false;

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.isEmpty())
        return false;

    // The tree's type never changes; reading it from the tree would race with a host
    // restoring its state on another thread.
    const juce::Identifier stateType (StateDocument::rootTag);
    auto xml = StateDocument::decodeStoredState (bytes.getData(), (int) bytes.getSize(), apvts);
    if (xml == nullptr)
        return false;

    StateDocument::removeSessionParts (*xml);
    auto state = StateDocument::toStateTree (*xml, stateType);
    StateDocument::sanitiseParameterValues (apvts, state);

    if (beforeDefaultPresetApplies != nullptr)
        beforeDefaultPresetApplies();

    // The file holds exactly the state this instance had when its first tick captured
    // it: there is nothing to apply, and applying it could only take back a change the
    // host, the player or automation made since.
    if (defaultPresetCaptured && bytes == defaultPresetCapture)
        return false;

    // A host may restore its project on its own thread at any moment of this tick. Its
    // state always wins: asked again under the lock every state application takes, the
    // default preset goes in only while no state has been restored.
    const juce::ScopedLock applyLock (stateApplyLock);
    if (stateRestored.load())
        return false;

    // Another file (this instance could not write its own): it still never overrides a
    // parameter change made since the capture.
    if (defaultPresetCaptured && parameterChangeCount.load() != defaultPresetCaptureCount)
        return false;

    // The sound changes, the editor's page and shortcut switch stay as they are.
    StateDocument::copyEditorSettings (apvts.state, state);
    apvts.replaceState (state);

    raiseStateLoadFlags();
    triggerAsyncUpdate();
    updateAllCabKernels();
    return true;
}
