#include "SharedLookAndFeels.h"

RandoButtonLookAndFeel& getRandoButtonLookAndFeel()
{
    static RandoButtonLookAndFeel instance;
    return instance;
}

NoDrawLookAndFeel& getNoDrawLookAndFeel()
{
    static NoDrawLookAndFeel instance;
    return instance;
}

PresetSelectorButtonLookAndFeel& getPresetSelectorButtonLookAndFeel()
{
    static PresetSelectorButtonLookAndFeel instance;
    return instance;
}

AdvancedAmpToggleButtonLookAndFeel& getAdvancedAmpToggleButtonLookAndFeel()
{
    static AdvancedAmpToggleButtonLookAndFeel instance;
    return instance;
}

MasterPresetCabLikeLookAndFeel& getMasterPresetCabLikeLookAndFeel()
{
    static MasterPresetCabLikeLookAndFeel instance;
    return instance;
}

ZyrJoxDialogLookAndFeel& getZyrJoxDialogLookAndFeel()
{
    static ZyrJoxDialogLookAndFeel instance;
    return instance;
}

zyrLAB::presets::ZyrGlobalLNF& getZyrGlobalLookAndFeel()
{
    static zyrLAB::presets::ZyrGlobalLNF instance;
    return instance;
}

//==============================================================================
namespace
{
int defaultLookAndFeelUsers = 0;

juce::WeakReference<juce::LookAndFeel>& previousDefaultLookAndFeel()
{
    static juce::WeakReference<juce::LookAndFeel> previous;
    return previous;
}
} // namespace

ScopedZyrDefaultLookAndFeel::ScopedZyrDefaultLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (defaultLookAndFeelUsers++ > 0)
        return;

    previousDefaultLookAndFeel() = &juce::LookAndFeel::getDefaultLookAndFeel();
    juce::LookAndFeel::setDefaultLookAndFeel (&getZyrGlobalLookAndFeel());
    // Fonts already resolved under the previous default are cached by name.
    juce::Typeface::clearTypefaceCache();
}

ScopedZyrDefaultLookAndFeel::~ScopedZyrDefaultLookAndFeel()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (--defaultLookAndFeelUsers > 0)
        return;

    // A previous default that has gone since is replaced by the framework's own.
    juce::LookAndFeel::setDefaultLookAndFeel (previousDefaultLookAndFeel().get());
    previousDefaultLookAndFeel() = nullptr;
    juce::Typeface::clearTypefaceCache();
}
