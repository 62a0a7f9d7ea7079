#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The knob value bubble's body: a dark, translucent rounded bar without an arrow. The
    bubble's text is drawn over it by the bubble itself. */
class CustomTextBox : public juce::LookAndFeel_V4
{
public:
    CustomTextBox() = default;
    ~CustomTextBox() override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomTextBox)
};
