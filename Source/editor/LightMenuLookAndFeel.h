#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace PageWidgets
{
// A page look whose pop-up menus use Montserrat Light 18; the cab page installs it on
// itself, so its children without a look of their own inherit it.
class LightMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Font getPopupMenuFont() override;
};
} // namespace PageWidgets
