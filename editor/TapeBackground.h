#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The tape section's picture with its captions and scales. */
class TapeBackground : public juce::Component
{
public:
    TapeBackground();
    /** The same with other PNG bytes in place of the embedded picture. */
    TapeBackground (const void* pngData, size_t numBytes);
    ~TapeBackground() override;

    /** Draws the whole picture scaled into the component's whole area. */
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TapeBackground)
};
