#pragma once

#include "editor/FontAwesomeIcons.h"

/** The tape-erase toggle drawn as a red exclamation sign in a circle: full red when on, a
    little transparent when off, paler still while the mouse is over it. */
class EraseLAF : public juce::LookAndFeel_V4,
                 public juce::tesk::FontAwesomeIcons
{
public:
    EraseLAF() = default;
    ~EraseLAF() override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EraseLAF)
};
