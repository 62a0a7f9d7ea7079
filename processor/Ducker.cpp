#include "processor/Ducker.h"

#include <algorithm>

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

    // The gain buffer holds one gain per sample; a block longer than it is done in runs that
    // each start again at its beginning. Every run goes stage by stage over the whole run:
    // side chain, envelope, gain, then its application. The envelope and the amount ramp
    // are independent, so this computes exactly what a sample-by-sample loop does.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int length = juce::jmin (capacity, numSamples - start);
        const int dryLength = juce::jlimit (0, length, numDrySamples - start);

        // The side chain: the mean of the dry channels (a dry sample the buffer lacks is 0).
        if (numIn == 2)
            for (int i = 0; i < dryLength; ++i)
                gains[i] = (dry[0][start + i] + dry[1][start + i]) * inverseCount;
        else
            for (int i = 0; i < dryLength; ++i)
                gains[i] = dry[0][start + i] * inverseCount;

        std::fill (gains + dryLength, gains + length, 0.0f);

        envelope.processSamples (gains, gains, length);

        if (amount.isSmoothing())
        {
            for (int i = 0; i < length; ++i)
                gains[i] = juce::jlimit (0.0f, 1.0f, 1.0f - gains[i] * amount.getNextValue());
        }
        else
        {
            const float a = amount.getTargetValue();

            for (int i = 0; i < length; ++i)
                gains[i] = juce::jlimit (0.0f, 1.0f, 1.0f - gains[i] * a);
        }

        if (! duckMidOnly)
        {
            for (int c = 0; c < numOut; ++c)
            {
                float* samples = out[c] + start;

                for (int i = 0; i < length; ++i)
                    samples[i] *= gains[i];
            }
        }
        else if (canSplitMidSide)
        {
            float* left = out[0] + start;
            float* right = out[1] + start;

            for (int i = 0; i < length; ++i)
            {
                const float m = (left[i] + right[i]) * 0.5f * gains[i];
                const float d = (left[i] - right[i]) * 0.5f;
                left[i] = d + m;
                right[i] = m - d;
            }
        }
    }
}
