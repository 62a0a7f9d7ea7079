#include "processor/Ducker.h"

Ducker::Ducker() = default;

void Ducker::prepare (double sampleRate, int maximumBlockSize)
{
    amount.reset (sampleRate, 0.05);
    envelope.prepare (sampleRate);
    // +24 dB on the side chain: a dry level of about -24 dBFS already ducks fully.
    envelope.setInputGain (std::pow (10.0f, 1.2f));
    envelope.setScaleMode (juce::tesk::EnvelopeFollower::linear);
    envelope.reset (0.0f);
    duckGain.setSize (1, juce::jmax (0, maximumBlockSize));
    duckGain.clear();
}

void Ducker::reset() noexcept
{
    envelope.reset (0.0f);
}

void Ducker::setTimes (float attackMs, float releaseMs) noexcept
{
    envelope.setAttackTime (attackMs);
    envelope.setReleaseTime (releaseMs);
    envelope.updateAttackRelease();
}

void Ducker::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer,
                      int numInputChannels, int numOutputChannels) noexcept
{
    const int capacity = duckGain.getNumSamples();
    const int numIn = juce::jmin (numInputChannels, 2, dryBuffer.getNumChannels());
    const int numOut = juce::jmin (numOutputChannels, 2, buffer.getNumChannels());

    if (capacity <= 0 || numInputChannels < 1 || numOutputChannels < 1 || numIn < 1 || numOut < 1)
        return;

    const int numSamples = buffer.getNumSamples();
    const int numDrySamples = dryBuffer.getNumSamples();
    const bool duckMidOnly = midOnly == 1;
    const bool canSplitMidSide = numInputChannels == 2 && buffer.getNumChannels() >= 2;
    const float inverseCount = 1.0f / (float) numIn;

    const float* dry[2] = { dryBuffer.getReadPointer (0), numIn > 1 ? dryBuffer.getReadPointer (1) : nullptr };
    float* out[2] = { buffer.getWritePointer (0), buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr };
    float* gains = duckGain.getWritePointer (0);
    int gainIndex = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;
        if (i < numDrySamples)
            for (int c = 0; c < numIn; ++c)
                sum += dry[c][i];

        const float s = sum * inverseCount;
        const float a = amount.getNextValue();
        const float g = juce::jlimit (0.0f, 1.0f, 1.0f - envelope.processSample (s) * a);
        gains[gainIndex] = g;
        if (++gainIndex == capacity)
            gainIndex = 0;

        if (! duckMidOnly)
        {
            for (int c = 0; c < numOut; ++c)
                out[c][i] *= g;
        }
        else if (canSplitMidSide)
        {
            const float m = (out[0][i] + out[1][i]) * 0.5f * g;
            const float d = (out[0][i] - out[1][i]) * 0.5f;
            out[0][i] = d + m;
            out[1][i] = m - d;
        }
    }
}
