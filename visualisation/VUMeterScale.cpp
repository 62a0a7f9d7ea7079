/*
 * Maps meter levels to frame indices of 128-frame image strips. Linear levels become dB, dB go
 * through the needle polynomial, and light values are clamped and rounded.
 */
#include "visualisation/VUMeterScale.h"

#include <juce_core/juce_core.h>

#include <cmath>

double VUMeterScale::needlePosition (double m) noexcept
{
    // At -20 dB this gives about 0.3, which rounds to frame 0.
    return 3.281135733e-2 * m * m * m
         + 6.085921647e-4 * m * m * m * m
         + 8.188929007e-1 * m * m
         + 12.18146594 * m
         + 81.39290199;
}

int VUMeterScale::needleFrameForDecibels (double decibels) noexcept
{
    // The negated test also sends NaN to frame 0.
    if (! (decibels > dialMinimumDb))
        return 0;

    return juce::jlimit (0, lastFrame, juce::roundToInt (needlePosition (decibels)));
}

int VUMeterScale::needleFrameForLevel (float level) noexcept
{
    // Zero or negative levels give -100 dB, so they land on frame 0. A level of 1.0 gives 0 dB,
    // which is frame 81.
    const auto decibels = level > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
    return needleFrameForDecibels ((double) decibels);
}

int VUMeterScale::lightFrame (float value) noexcept
{
    return juce::roundToInt (juce::jlimit (0.0f, (float) lastFrame, value));
}
