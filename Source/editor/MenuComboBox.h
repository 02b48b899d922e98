#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace PageWidgets
{
// A combo box that shows a selection but never opens its own list: a press (on the box
// or its text) calls onPress, where the owner flashes and opens its own menu. Anything
// else that would open the list (keys, accessibility) calls onPress too.
class MenuComboBox : public juce::ComboBox
{
public:
    MenuComboBox() = default;

    std::function<void()> onPress;

    void mouseDown (const juce::MouseEvent& e) override;
    void showPopup() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuComboBox)
};
} // namespace PageWidgets
