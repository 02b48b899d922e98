#include "PresetImpl.h"

#include "FactoryPresets.h"
#include "JoxtramAudioProcessor.h"
#include "ParameterIds.h"
#include "PresetDocument.h"
#include "PresetFolder.h"
#include "StateDocument.h"


namespace presets = zyrLAB::presets;

JoxtramAudioProcessorEditor::PresetImpl::PresetImpl (JoxtramAudioProcessor& p)
    : processor (p)
{
}

juce::File JoxtramAudioProcessorEditor::PresetImpl::getRootFolder()
{
    return getPresetsRootFolder();
}

juce::File JoxtramAudioProcessorEditor::PresetImpl::getFileForId (const juce::String& id)
{
    return presets::resolvePresetFile (getRootFolder(), id);
}

bool JoxtramAudioProcessorEditor::PresetImpl::isFactoryPreset (const juce::String& id)
{
    return presets::isFactoryPresetId (id);
}

bool JoxtramAudioProcessorEditor::PresetImpl::isInUserPresetFolder (const juce::File& file)
{
    return presets::isInUserPresetFolder (getRootFolder(), file);
}

bool JoxtramAudioProcessorEditor::PresetImpl::deletePreset (const juce::String& id)
{
    if (isFactoryPreset (id))
        return false;

    const auto file = getFileForId (id);
    if (! isInUserPresetFolder (file) || ! file.existsAsFile())
        return false;

    return file.deleteFile();
}

zyrLAB::presets::SaveResult JoxtramAudioProcessorEditor::PresetImpl::savePreset (const juce::String& id, bool overwrite)
{
    constexpr auto failed = FileWriting::Outcome::writeFailed;
    const auto file = getFileForId (id);
    if (! isInUserPresetFolder (file))
        return failed;

    // The selectors say which list each cab plays from; without the cab view the
    // processor's own selection says the same.
    auto choiceFor = [this] (int cab) -> presets::CabIRChoice
    {
        if (cabView.showsUserList && cabView.getSelectedIrIndex)
            return { cabView.showsUserList (cab), juce::jmax (1, cabView.getSelectedIrIndex (cab)) };

        const auto userIndex = processor.getCabUserIRIndex (cab);
        return { userIndex > 0, juce::jmax (1, userIndex) };
    };

    // Files that could not be read when the state was applied stay named, as they were stored.
    const auto cab1 = choiceFor (1), cab2 = choiceFor (2);
    auto xml = presets::createPresetDocument (processor.apvts.copyState(),
                                              processor.getStoredUserIRElement (cab1.useUser, cab1.index, cab2.useUser, cab2.index));
    if (xml == nullptr)
        return failed;

    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary (*xml, bytes);

    const auto saved = presets::writePresetFileReplacing (file, bytes, overwrite);
    if (saved)
        processor.setCurrentPresetPath (id);
    return saved;
}

bool JoxtramAudioProcessorEditor::PresetImpl::loadPreset (const juce::String& id)
{
    const auto file = getFileForId (id);
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    juce::MemoryBlock bytes;
    if (! presets::readPresetFileBytes (file, bytes))
        return false;

    // Anything but a whole state document is refused before the processor sees it, so
    // a damaged file leaves the sound as it was. The checks below read every entry of the
    // file as written; the processor applies one per parameter.
    const auto xml = StateDocument::decodeStateBlob (bytes.getData(), (int) bytes.getSize());
    if (xml == nullptr || ! StateDocument::hasStateRootTag (*xml, StateDocument::rootTag))
        return false;

    const auto switchesCabEqOn = presets::presetSwitchesCabEqOn (*xml, processor.apvts);
    const auto userIRs = StateDocument::readUserIRState (*xml, { StateDocument::userIRStateTag,
                                                                 StateDocument::legacyUserIRStateTag });

    // The editor's own settings are not part of a sound: the preset leaves them as they are.
    juce::ValueTree editorSettings ("EditorSettings");
    StateDocument::copyEditorSettings (processor.apvts.state, editorSettings);

    // The steps below are one state application: a host restoring its own state on
    // another thread meanwhile waits for the last of them.
    const juce::ScopedLock applyLock (processor.getStateApplyLock());

    // The state restore also loads the listed user impulse responses, once.
    processor.setStateInformation (bytes.getData(), (int) bytes.getSize());

    StateDocument::copyEditorSettings (editorSettings, processor.apvts.state);

    if (switchesCabEqOn)
        presets::enableCabEqIfBypassed (processor.apvts);

    const auto loadedPaths = processor.getUserIRPaths();
    for (int cab = 1; cab <= 2; ++cab)
    {
        const auto factoryIndex = presets::readCabFactoryIndexParameter (processor.apvts, cab);
        const auto selection = presets::resolvePresetCabSelection (userIRs, cab, loadedPaths, factoryIndex);

        // The selection the processor made from the same document, brought in line where
        // the preset rules differ (a stored index 0 without a path means the first one).
        const auto playing = processor.getCabUserIRIndex (cab);
        if (selection.useUser && playing != selection.index)
            processor.setCabUserIR (cab, selection.index);
        else if (! selection.useUser && playing != 0)
            processor.clearCabUserIR (cab);

        if (selection.reset)
            presets::resetCabIndexParameter (processor.apvts, cab == 1 ? ParameterIds::cab1Index : ParameterIds::cab2Index);

        if (cabView.applyCabSelection)
            cabView.applyCabSelection (cab, selection.useUser, selection.index, selection.reset);
    }

    if (onStateApplied)
        onStateApplied();

    processor.setCurrentPresetPath (id);
    processor.markCabEqDirty();
    return true;
}
