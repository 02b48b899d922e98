/*
 * Supplies Montserrat Light 18 for every pop-up menu drawn with this look.
 */
#include "LightMenuLookAndFeel.h"

#include "Fonts.h"

namespace PageWidgets
{
juce::Font LightMenuLookAndFeel::getPopupMenuFont() { return getMontserratLightFont (18.0f); }
} // namespace PageWidgets
