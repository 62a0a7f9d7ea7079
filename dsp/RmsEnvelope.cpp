/*
 * Keeps the two channels' mean squares and the attack and release coefficients that processSample
 * blends them with; prepare sets the rate, and each time setter recomputes both coefficients from
 * the current rate.
 */
#include "dsp/RmsEnvelope.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace juce::tesk
{

RmsEnvelope::RmsEnvelope() noexcept
    : meanSquare (2, 0.0f)
{
    updateCoefficients();
}

void RmsEnvelope::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    if (meanSquare.size() != 2)
        meanSquare.resize (2);

    updateCoefficients();
    reset (0.0f);
}

void RmsEnvelope::setAttackTime (float ms) noexcept
{
    attackMs = juce::jlimit (0.01f, 1000.0f, ms);
    updateCoefficients();
}

void RmsEnvelope::setReleaseTime (float ms) noexcept
{
    releaseMs = juce::jlimit (10.0f, 50000.0f, ms);
    updateCoefficients();
}

void RmsEnvelope::updateCoefficients() noexcept
{
    // Each coefficient is exp(-2π·1000 / (rate·ms)): at 44100 Hz a 1 ms attack gives exp(-0.1425),
    // about 0.867.
    const auto w = static_cast<float> (1.0 / sampleRate) * -6.2831855f * 1000.0f;
    attackCoeff = std::exp (w / attackMs);
    releaseCoeff = std::exp (w / releaseMs);
}

void RmsEnvelope::reset (float value) noexcept
{
    std::fill (meanSquare.begin(), meanSquare.end(), value);
}

void RmsEnvelope::snapToZero() noexcept
{
    for (auto& v : meanSquare)
        if (std::abs (v) <= 1.0e-8f)
            v = 0.0f;
}

} // namespace juce::tesk
