#pragma once

#include <algorithm>
#include <cmath>

namespace juce::tesk
{

/** Frequency warping shared by the state-variable filters.

    The coefficient tan (pi * f / fs) grows without bound as f approaches half the sample
    rate and turns negative above it, which makes the filter unstable. Every cutoff is
    therefore limited to just below half the sample rate before warping, so a filter asked
    for, say, 20 kHz stays stable at any host sample rate (8 kHz to 384 kHz). */
struct FilterCutoff
{
    /** Highest usable cutoff as a fraction of the sample rate. */
    static constexpr double maximumRatio = 0.499;

    /** The cutoff actually used at this sample rate. */
    static float limit (float frequency, double sampleRate) noexcept
    {
        const auto highest = static_cast<float> (maximumRatio * sampleRate);
        return frequency > highest ? highest : frequency;
    }

    /** tan (pi * f / fs) of the limited cutoff: pi * f in single precision, the rest in double,
        stored as float. */
    static float warp (float frequency, double sampleRate) noexcept
    {
        const float w = limit (frequency, sampleRate) * 3.14159265358979323846f;
        return static_cast<float> (std::tan (static_cast<double> (w) / sampleRate));
    }
};

} // namespace juce::tesk
