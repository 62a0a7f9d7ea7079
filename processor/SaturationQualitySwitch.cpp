#include "processor/SaturationQualitySwitch.h"

#include <algorithm>
#include <cmath>

void SaturationQualitySwitch::prepare (double sampleRate, int maximumBlockSize, int latencySamples)
{
    latency = juce::jmax (0, latencySamples);
    glideStep = 1.0f / (float) juce::jmax (1, (int) std::floor (sampleRate * glideSeconds));
    fadeStep = 1.0f / (float) juce::jmax (1, (int) std::floor (sampleRate * fadeSeconds));

    // The newest block plus the latency plus the interpolation's second sample.
    const auto length = juce::nextPowerOfTwo (juce::jmax (1, maximumBlockSize) + latency + 2);
    historyMask = length - 1;

    for (auto& channel : history)
        channel.assign ((size_t) length, 0.0f);

    weights.assign ((size_t) juce::jmax (1, maximumBlockSize), 0.0f);
    reset (false);
}

void SaturationQualitySwitch::reset (bool oversampled) noexcept
{
    for (auto& channel : history)
        std::fill (channel.begin(), channel.end(), 0.0f);

    writeIndex = 0;
    target = position = oversampled ? oversampledEnd : 0.0f;
}

void SaturationQualitySwitch::push (const float* const* channels, size_t numChannels, size_t numSamples) noexcept
{
    if (history[0].empty())
        return;

    // In runs up to the ring's end, copied whole.
    const auto length = (size_t) historyMask + 1;

    for (size_t c = 0; c < juce::jmin ((size_t) 2, numChannels); ++c)
    {
        auto* ring = history[c].data();
        auto index = (size_t) writeIndex;

        for (size_t done = 0; done < numSamples;)
        {
            const auto run = juce::jmin (numSamples - done, length - index);
            std::copy (channels[c] + done, channels[c] + done + run, ring + index);
            done += run;
            index = (index + run) & (size_t) historyMask;
        }
    }

    writeIndex = (writeIndex + (int) numSamples) & historyMask;
}

void SaturationQualitySwitch::readPlainInput (float* const* plainInput, size_t numChannels, size_t numSamples) noexcept
{
    jassert (numSamples <= weights.size() && ! history[0].empty());
    const auto first = writeIndex - (int) numSamples;

    for (size_t i = 0; i < numSamples; ++i)
    {
        if (position < target)
            position = juce::jmin (position + (position < 1.0f ? glideStep : fadeStep), target);
        else
            position = juce::jmax (position - (position > 1.0f ? fadeStep : glideStep), target);

        // The delay glides in the first half of the road, the weight moves in the second,
        // each along a curve whose slope starts and ends at 0: a kink in either would be a
        // small click, which the de-emphasis after the curve lifts by up to 35 dB.
        const auto delay = (float) latency * smoothStep (juce::jmin (position, 1.0f));
        const auto whole = (int) delay;
        const auto fraction = delay - (float) whole;
        const auto newer = (first + (int) i - whole) & historyMask;
        const auto older = (newer - 1) & historyMask;

        for (size_t c = 0; c < numChannels; ++c)
        {
            const auto* ring = history[juce::jmin ((size_t) 1, c)].data();
            plainInput[c][i] = ring[newer] * (1.0f - fraction) + ring[older] * fraction;
        }

        weights[i] = smoothStep (juce::jmax (position - 1.0f, 0.0f));
    }
}

void SaturationQualitySwitch::blend (float* const* oversampled, const float* const* plain, size_t numChannels, size_t numSamples) const noexcept
{
    for (size_t c = 0; c < numChannels; ++c)
        for (size_t i = 0; i < numSamples; ++i)
            oversampled[c][i] = (1.0f - weights[i]) * plain[c][i] + weights[i] * oversampled[c][i];
}
