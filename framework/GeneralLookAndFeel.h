#pragma once

#include "framework/CustomLookAndFeelGeneral.h"

namespace juce::tesk
{

/** One of JUCE's look-and-feels (LookAndFeel_V4 or LookAndFeel_V3) with the framework's own
    drawing: the N-position switch, labels that may wrap their text, a tick-box toggle that
    centres its box when it has no text, and the standard slider layout. Both variants draw
    these alike; everything else is the base look-and-feel's. Constructed with no arguments;
    set useWrappedLabelText to wrap label text. */
template <class BaseLookAndFeel>
class GeneralLookAndFeel : public BaseLookAndFeel,
                           public CustomLookAndFeelGeneral
{
public:
    GeneralLookAndFeel() = default;

    void drawSwitchNComponent (Graphics& g, SwitchNComponent& sw) override
    {
        paintSwitch (g, sw);
    }

    void drawLabel (Graphics& g, Label& label) override
    {
        paintLabel (g, label, *this, useWrappedLabelText);
    }

    void drawToggleButton (Graphics& g, ToggleButton& button, bool highlighted, bool down) override
    {
        paintTickBoxToggle (g, button, *this, highlighted, down);
    }

    Slider::SliderLayout getSliderLayout (Slider& slider) override
    {
        return LookAndFeel_V2::getSliderLayout (slider);
    }
};

using GeneralLookAndFeelV4 = GeneralLookAndFeel<LookAndFeel_V4>;
using GeneralLookAndFeelV3 = GeneralLookAndFeel<LookAndFeel_V3>;

} // namespace juce::tesk
