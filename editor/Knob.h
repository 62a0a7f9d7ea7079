#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Look of the four large knobs: one frame of a 128-frame strip, minimum to maximum. */
class Knob : public juce::LookAndFeel_V3
{
public:
    Knob();
    /** The same with other PNG bytes in place of the embedded strip. */
    Knob (const void* pngData, size_t numBytes);
    ~Knob() override;

    /** Draws the frame of the slider's value (not its skewed position) over the slider's
        whole area, and takes the slider's text box away. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
