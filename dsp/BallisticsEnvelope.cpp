/*
 * Keeps the follower's per-channel state and coefficients in step with its settings. prepare sizes
 * and clears the three state arrays, and each time setter clamps its value and recomputes the
 * per-sample coefficients. snapToZero flushes tiny states.
 */
#include "dsp/BallisticsEnvelope.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace juce::tesk
{

BallisticsEnvelope::BallisticsEnvelope() noexcept
{
    updateCoefficients();
}

void BallisticsEnvelope::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;

    const auto channels = static_cast<size_t> (juce::jmax (0, numChannels));

    if (level.size() != channels)
    {
        level.resize (channels);
        levelA.resize (channels);
        levelB.resize (channels);
    }

    updateCoefficients();
    reset (0.0f);
}

void BallisticsEnvelope::setAttackTime (float ms) noexcept
{
    attackMs = juce::jlimit (0.001f, 10000.0f, ms);
    updateCoefficients();
}

void BallisticsEnvelope::setReleaseTime (float ms) noexcept
{
    releaseMs = juce::jlimit (10.0f, 500000.0f, ms);
    updateCoefficients();
}

void BallisticsEnvelope::updateCoefficients() noexcept
{
    // w is -2π·1000 divided by the rate; e.g. at 48000 Hz a 100 ms release gives c = exp(-2π/4800)
    // ≈ 0.99869.
    const auto w = static_cast<float> (1.0 / sampleRate) * -6.2831855f * 1000.0f;
    // The zero test only guards the division, since setAttackTime keeps attackMs at 0.001 or more.
    attackCoeff = attackMs == 0.0f ? 0.0f : std::exp (w / attackMs);
    releaseCoeff = std::exp (w / releaseMs);
    secondReleaseCoeff = std::exp (w / secondReleaseMs);
}

void BallisticsEnvelope::reset (float value) noexcept
{
    std::fill (level.begin(), level.end(), value);
    std::fill (levelA.begin(), levelA.end(), value);
    std::fill (levelB.begin(), levelB.end(), value);
}

void BallisticsEnvelope::snapToZero() noexcept
{
    // A decayed state would otherwise keep shrinking by the release factor without reaching 0.
    for (auto* states : { &level, &levelA, &levelB })
        for (auto& v : *states)
            if (std::abs (v) <= 1.0e-8f)
                v = 0.0f;
}

} // namespace juce::tesk
