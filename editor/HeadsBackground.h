#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The heads section's picture with its captions and scales. */
class HeadsBackground : public juce::Component
{
public:
    HeadsBackground();
    /** The same with other PNG bytes in place of the embedded picture. */
    HeadsBackground (const void* pngData, size_t numBytes);
    ~HeadsBackground() override;

    /** Draws the whole picture scaled into the component's whole area. */
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadsBackground)
};
