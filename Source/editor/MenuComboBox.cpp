/*
 * Sends presses and list-open requests to onPress; with none set, nothing opens.
 */
#include "MenuComboBox.h"

namespace PageWidgets
{
void MenuComboBox::mouseDown (const juce::MouseEvent&)
{
    if (onPress)
        onPress();
}

void MenuComboBox::showPopup()
{
    if (onPress)
        onPress();
}
} // namespace PageWidgets
