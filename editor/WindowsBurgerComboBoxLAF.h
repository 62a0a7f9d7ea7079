#pragma once

#include "editor/FontAwesomeIcons.h"
#include "editor/WindowsComboBoxLAF.h"

/** The Prefs box's look: the same light drop-down menu as the preset box, and the whole box
    drawn as a three-bar icon as high as the box is wide. */
class WindowsBurgerComboBoxLAF : public juce::tesk::FontAwesomeIcons,
                                 public WindowsComboBoxLAF
{
public:
    WindowsBurgerComboBoxLAF() = default;
    ~WindowsBurgerComboBoxLAF() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowsBurgerComboBoxLAF)
};
