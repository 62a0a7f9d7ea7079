#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The picture of the three tape heads, showing which of them are on: one of eight frames. */
class Taps : public juce::Component
{
public:
    Taps();
    /** The same with other PNG bytes in place of the embedded picture. */
    Taps (const void* pngData, size_t numBytes);
    ~Taps() override;

    /** The heads that are on, as the decimal code 100 x head 1 + 10 x head 2 + head 3 (each
        digit 1 for on); any other value shows the frame of no head. */
    void setHeadsCode (int code) noexcept  { headsCode = code; }
    int getHeadsCode() const noexcept      { return headsCode; }

    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Image> image;
    int headsCode = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Taps)
};
