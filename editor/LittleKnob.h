#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Look of the small knobs of the sections: one frame of a 128-frame strip, minimum to maximum. */
class LittleKnob : public juce::LookAndFeel_V3
{
public:
    LittleKnob();
    /** The same with other PNG bytes in place of the embedded strip. */
    LittleKnob (const void* pngData, size_t numBytes);
    ~LittleKnob() override;

    /** Draws the frame of the slider's value (not its skewed position) over the slider's
        whole area, and takes the slider's text box away. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LittleKnob)
};
