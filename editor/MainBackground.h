#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The main view's picture between the tabs and the large knobs, shown while no section is open. */
class MainBackground : public juce::Component
{
public:
    MainBackground();
    /** The same with other PNG bytes in place of the embedded picture. */
    MainBackground (const void* pngData, size_t numBytes);
    ~MainBackground() override;

    /** Draws the whole picture scaled into the component's whole area. */
    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainBackground)
};
