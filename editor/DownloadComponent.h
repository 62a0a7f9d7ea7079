#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace juce::tesk
{

/** The update overlay's progress bar. Its owner sets `fraction` (any thread) and runs the
    repaint timer while a transfer goes on. A fraction that is negative, above 1 or not finite
    cannot come from a transfer of known length: the bar then shows a block sliding to and fro,
    for transfers whose length the server did not tell. */
class DownloadComponent : public Component,
                          public Timer
{
public:
    /** The value that asks for the sliding block. */
    static constexpr double unknownLength = -1.0;

    DownloadComponent();
    ~DownloadComponent() override;

    void paint (Graphics&) override;
    void timerCallback() override;

    /** The filled rectangle for a fraction in a bar of the given size; for an unknown length
        the sliding block at the given phase (0..1). */
    static Rectangle<float> filledArea (float width, float height, double fraction, float phase);

    std::atomic<double> fraction { 0.0 };

private:
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DownloadComponent)
};

} // namespace juce::tesk
