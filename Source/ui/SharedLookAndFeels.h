#pragma once

#include "ControlLookAndFeels.h"
#include "ZyrLookAndFeels.h"

// The program-wide look-and-feels: one of each, created on first use on the message
// thread and kept until the program exits, after every component that used them. A
// component sets one with setLookAndFeel and clears it before either goes away.
RandoButtonLookAndFeel& getRandoButtonLookAndFeel();
NoDrawLookAndFeel& getNoDrawLookAndFeel();
PresetSelectorButtonLookAndFeel& getPresetSelectorButtonLookAndFeel();
AdvancedAmpToggleButtonLookAndFeel& getAdvancedAmpToggleButtonLookAndFeel();
MasterPresetCabLikeLookAndFeel& getMasterPresetCabLikeLookAndFeel();
ZyrJoxDialogLookAndFeel& getZyrJoxDialogLookAndFeel();
zyrLAB::presets::ZyrGlobalLNF& getZyrGlobalLookAndFeel();

// While at least one of these exists, the program's ZyrGlobalLNF is the default
// look-and-feel, so plain fonts resolve to the embedded typefaces; when the last one
// goes, the default that was in place before comes back. Message thread only.
class ScopedZyrDefaultLookAndFeel
{
public:
    ScopedZyrDefaultLookAndFeel();
    ~ScopedZyrDefaultLookAndFeel();

    ScopedZyrDefaultLookAndFeel (const ScopedZyrDefaultLookAndFeel&) = delete;
    ScopedZyrDefaultLookAndFeel& operator= (const ScopedZyrDefaultLookAndFeel&) = delete;
};
