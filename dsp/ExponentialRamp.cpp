#include "dsp/ExponentialRamp.h"

#include <cmath>

namespace juce::tesk
{

ExponentialRamp::ExponentialRamp() noexcept
    : startLevel (std::pow (10.0f, -4.0f)),
      midLevel (std::pow (10.0f, -2.0f)),
      shape ((midLevel - startLevel) / (1.0f - startLevel))
{
}

void ExponentialRamp::reset (double sampleRate, double seconds) noexcept
{
    stepsToTarget = static_cast<int> (std::floor (sampleRate * seconds));

    // With a length of 0 every retarget jumps, so the curve is never used (and its
    // coefficients would not be finite).
    if (stepsToTarget > 0)
    {
        const auto n = static_cast<double> (stepsToTarget);

        // The position passes midLevel halfway and gains 1/startLevel (80 dB) in total.
        multiplier = static_cast<float> (std::pow (1.0 / static_cast<double> (shape) - 1.0, 2.0 / n));

        // The addend makes the recurrence land exactly on 1 after n steps despite the
        // rounding of the multiplier to single precision.
        const auto m = std::pow (static_cast<double> (multiplier), n);
        addend = static_cast<float> ((1.0 - static_cast<double> (startLevel) * m)
                                     * (static_cast<double> (multiplier) - 1.0) / (m - 1.0));
    }

    value = target;
    position = 1.0f;
    countdown = 0;
}

void ExponentialRamp::setTargetValue (float newTarget) noexcept
{
    if (newTarget == target)
        return;

    retarget (newTarget);
}

void ExponentialRamp::startRamp (float from, float to) noexcept
{
    value = from;
    retarget (to);
}

void ExponentialRamp::retarget (float newTarget) noexcept
{
    target = newTarget;
    countdown = stepsToTarget;

    if (stepsToTarget > 0)
    {
        start = value;
        position = startLevel;
    }
    else
    {
        value = newTarget;
        position = 1.0f;
    }
}

float ExponentialRamp::getNextValue() noexcept
{
    if (countdown <= 0)
        return target;

    --countdown;
    position = multiplier * position + addend;
    value = (target - start) * position + start;
    return value;
}

} // namespace juce::tesk
