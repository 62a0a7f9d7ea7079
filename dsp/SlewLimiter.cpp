/*
 * Sets up the per-channel slew limiter: prepare sizes the state and turns the per-second rates
 * into per-sample steps, setRates recomputes those steps, and reset returns every channel to snap
 * state.
 */
#include "dsp/SlewLimiter.h"

#include <algorithm>

namespace juce::tesk
{

void SlewLimiter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;

    const auto channels = static_cast<size_t> (std::max (0, numChannels));

    if (values.size() != channels)
    {
        values.resize (channels);
        snap.resize (channels);
    }

    updateSteps();
    reset (0.0f);
}

void SlewLimiter::setRates (float risePerSecond, float fallPerSecond) noexcept
{
    riseRate = risePerSecond;
    fallRate = fallPerSecond;
    updateSteps();
}

void SlewLimiter::updateSteps() noexcept
{
    // Example: 10000 units per second at 44100 Hz gives a step of about 0.2268 per sample.
    riseStep = static_cast<float> (static_cast<double> (riseRate) / sampleRate);
    fallStep = static_cast<float> (static_cast<double> (fallRate) / sampleRate);
}

void SlewLimiter::reset (float value) noexcept
{
    std::fill (values.begin(), values.end(), value);
    std::fill (snap.begin(), snap.end(), static_cast<unsigned char> (1));
}

} // namespace juce::tesk
