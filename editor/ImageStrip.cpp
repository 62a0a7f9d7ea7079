/*
 * Loads embedded PNGs, maps control values to frames of stacked strips and draws the chosen frame;
 * the knobs, the power switch and the backgrounds all draw through drawStackedFrame.
 */
#include "editor/ImageStrip.h"

#include <cmath>

namespace ImageStrip
{
std::unique_ptr<juce::Image> load (const void* pngData, size_t numBytes)
{
    return std::make_unique<juce::Image> (juce::ImageCache::getFromMemory (pngData, (int) numBytes));
}

int knobFrame (double value, double minimum, double maximum)
{
    constexpr double lastFrame = 127.0;

    // Also catches an empty or reversed range and NaN bounds, which would divide by zero.
    if (! (maximum > minimum))
        return 0;

    const auto proportion = (value - minimum) / (maximum - minimum);
    // Half the range gives 63.5 + 0.5 = 64; values outside the range clamp to 0 or 127.
    return juce::jlimit (0, 127, (int) std::floor (proportion * lastFrame + 0.5));
}

int tapsFrame (int headsCode)
{
    switch (headsCode)
    {
        case 0:   return 0;
        case 1:   return 1;
        case 10:  return 2;
        case 100: return 3;
        case 111: return 4;
        case 11:  return 5;
        case 110: return 6;
        case 101: return 7;
        default:  return 0;
    }
}

void drawStackedFrame (juce::Graphics& g, const juce::Image& strip, int frame, int numFrames,
                       juce::Rectangle<int> area)
{
    // Integer division: a 1290-high strip of 128 frames gives 10-pixel frames and leaves the last
    // 10 rows unused.
    const auto frameHeight = strip.getHeight() / numFrames;

    if (! strip.isValid() || frameHeight <= 0)
        return;

    g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 0, frame * frameHeight, strip.getWidth(), frameHeight);
}
}
