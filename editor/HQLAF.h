#pragma once

#include "editor/FontAwesomeIcons.h"

/** The oversampling toggle drawn as the text "HQ": dark when on, half transparent when off,
    a little paler while the mouse is over it. The text follows the button's width. */
class HQLAF : public juce::LookAndFeel_V4,
              public juce::tesk::FontAwesomeIcons
{
public:
    HQLAF();
    ~HQLAF() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

private:
    juce::Font labelFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HQLAF)
};
