#pragma once

#include "JoxtramAudioProcessorEditor.h"
#include "PresetProvider.h"

#include <functional>

class JoxtramAudioProcessor;

// The editor's preset provider: preset ids to files below the shared preset root, and
// presets loaded into and saved from the processor. It reaches the editor only through
// the hooks below, which stay empty until the editor has the views they serve; without
// them it works on the processor alone.
class JoxtramAudioProcessorEditor::PresetImpl : public zyrLAB::presets::Provider
{
public:
    explicit PresetImpl (JoxtramAudioProcessor& processor);

    juce::File getRootFolder() override;
    juce::File getFileForId (const juce::String& id) override;
    bool loadPreset (const juce::String& id) override;
    zyrLAB::presets::SaveResult savePreset (const juce::String& id, bool overwrite) override;
    bool deletePreset (const juce::String& id) override;
    bool isFactoryPreset (const juce::String& id) override;

    bool isInUserPresetFolder (const juce::File& file);

    // The cab view's selectors, once the editor has them.
    struct CabViewAccess
    {
        // Shows cab 1 or 2 on the user list or the factory list at a 1-based index;
        // reset puts the selector back to its first factory item.
        std::function<void (int cab, bool userList, int index, bool reset)> applyCabSelection;

        // Whether cab 1 or 2's selector shows the user list, and its selected 1-based index.
        std::function<bool (int cab)> showsUserList;
        std::function<int (int cab)> getSelectedIrIndex;
    };

    CabViewAccess cabView;

    // Runs after a preset's state was applied, before it becomes the current preset; the
    // editor refreshes its views here.
    std::function<void()> onStateApplied;

private:
    JoxtramAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (PresetImpl)
};
