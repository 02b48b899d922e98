#include "SharedLookAndFeels.h"

namespace
{
// One instance per class, made on first use and kept to the end of the program.
template <typename LookAndFeelClass>
LookAndFeelClass& programWide()
{
    static LookAndFeelClass instance;
    return instance;
}
} // namespace

RandoButtonLookAndFeel& getRandoButtonLookAndFeel()                         { return programWide<RandoButtonLookAndFeel>(); }
NoDrawLookAndFeel& getNoDrawLookAndFeel()                                   { return programWide<NoDrawLookAndFeel>(); }
PresetSelectorButtonLookAndFeel& getPresetSelectorButtonLookAndFeel()       { return programWide<PresetSelectorButtonLookAndFeel>(); }
AdvancedAmpToggleButtonLookAndFeel& getAdvancedAmpToggleButtonLookAndFeel() { return programWide<AdvancedAmpToggleButtonLookAndFeel>(); }
MasterPresetCabLikeLookAndFeel& getMasterPresetCabLikeLookAndFeel()         { return programWide<MasterPresetCabLikeLookAndFeel>(); }
ZyrJoxDialogLookAndFeel& getZyrJoxDialogLookAndFeel()                       { return programWide<ZyrJoxDialogLookAndFeel>(); }
zyrLAB::presets::ZyrGlobalLNF& getZyrGlobalLookAndFeel()                    { return programWide<zyrLAB::presets::ZyrGlobalLNF>(); }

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
