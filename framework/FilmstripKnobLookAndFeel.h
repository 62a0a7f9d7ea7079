#pragma once

#include "framework/FilmstripFrame.h"

namespace juce::tesk
{

/** Draws a rotary slider as one frame of a filmstrip of numFrames frames, centred in the
    slider's area: frame round((numFrames - 1) x p) for the slider position p (0 .. 1).
    A slider whose range runs from below 0 to above 1 uses the fractional part of its value
    as p instead, so a knob over several turns shows the same frame at every whole-number
    offset. The rotary angles play no part. Constructed from the strip, its number of
    frames and its frame size; the members may be changed afterwards (message thread). */
class FilmstripKnobLookAndFeel : public LookAndFeel_V4
{
public:
    FilmstripKnobLookAndFeel (Image strip, int framesInStrip, int frameWidthInImage, int frameHeightInImage,
                              float scale = 1.0f, bool stackedVertically = true);

    void drawRotarySlider (Graphics&, int x, int y, int width, int height, float sliderPos,
                           float startAngle, float endAngle, Slider&) override;

    /** The frame for a slider position and value over a range; 0 with no frames. */
    int frameFor (double value, double rangeMin, double rangeMax, float sliderPos) const noexcept;

    FilmstripFrame strip;
    int numFrames = 0;
};

} // namespace juce::tesk
