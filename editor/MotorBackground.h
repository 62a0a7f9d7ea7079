#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The motor section's picture with its captions and scales. */
class MotorBackground : public juce::Component
{
public:
    MotorBackground();
    /** The same with other PNG bytes in place of the embedded picture. */
    MotorBackground (const void* pngData, size_t numBytes);
    ~MotorBackground() override;

    /** Draws the whole picture scaled into the component's whole area. */
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MotorBackground)
};
