/*
 * Maps a rotary slider to a filmstrip frame index and draws that frame in the slider's area. The
 * index comes from the slider position, or from the fractional part of its value when the range is
 * wider than 0 to 1.
 */
#include "framework/FilmstripKnobLookAndFeel.h"

#include <cmath>

namespace juce::tesk
{

FilmstripKnobLookAndFeel::FilmstripKnobLookAndFeel (Image image, int framesInStrip, int frameWidthInImage,
                                                    int frameHeightInImage, float scale, bool stackedVertically)
    : strip { std::move (image), frameWidthInImage, frameHeightInImage, scale, stackedVertically },
      numFrames (framesInStrip)
{
}

int FilmstripKnobLookAndFeel::frameFor (double value, double rangeMin, double rangeMax, float sliderPos) const noexcept
{
    if (numFrames < 1)
        return 0;

    auto p = (double) sliderPos;

    // Only a range reaching strictly below 0 and above 1 uses the fraction: 2.25 gives 0.25, and
    // -0.25 is wrapped to 0.75.
    if (rangeMin < 0.0 && rangeMax > 1.0)
    {
        p = value - std::trunc (value);

        if (p < 0.0)
            p += 1.0;
    }

    // An empty range gives no finite position: the first frame then.
    if (! std::isfinite (p))
        return 0;

    // The clamped position is scaled to the last frame index and rounded with halves to even: 64
    // frames at p 0.5 give 31.5, which rounds to 32.
    return (int) std::lrint ((double) (numFrames - 1) * jlimit (0.0, 1.0, p));
}

void FilmstripKnobLookAndFeel::drawRotarySlider (Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float, float, Slider& slider)
{
    // The slider's x, y, width and height form the target; the rotary angles are not used.
    const auto k = frameFor (slider.getValue(), slider.getMinimum(), slider.getMaximum(), sliderPos);
    strip.draw (g, k, { x, y, width, height });
}

} // namespace juce::tesk
