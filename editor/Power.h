#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Look of the POWER switch: a two-frame picture, upper off, lower on. */
class Power : public juce::LookAndFeel_V4
{
public:
    Power();
    /** The same with other PNG bytes in place of the embedded picture. */
    Power (const void* pngData, size_t numBytes);
    ~Power() override;

    /** Draws the upper (off) or lower (on) half of the picture over the button's whole area;
        hover and press change nothing and no text is drawn. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Power)
};
