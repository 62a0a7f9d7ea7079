#include "processor/Ducker.h"

#include "dsp/FloatQuad.h"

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
    // 1 / numIn, exactly, without a division on every block.
    const float inverseCount = numIn == 2 ? 0.5f : 1.0f;

    const float* dry[2] = { dryBuffer.getReadPointer (0), numIn > 1 ? dryBuffer.getReadPointer (1) : nullptr };
    float* out[2] = { buffer.getWritePointer (0), buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr };
    float* gains = duckGain.getWritePointer (0);

    // The gain buffer holds one gain per sample; a block longer than it is done in runs that
    // each start again at its beginning. Every run goes stage by stage over the whole run:
    // side chain, envelope, gain and its application. The envelope and the amount ramp are
    // independent, so this computes exactly what a sample-by-sample loop does.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const int length = juce::jmin (capacity, numSamples - start);
        const int dryLength = juce::jlimit (0, length, numDrySamples - start);

        // The side chain: the mean of the dry channels (a dry sample the buffer lacks is 0).
        sideChain (dry[0] + start, numIn == 2 ? dry[1] + start : nullptr, inverseCount, gains, dryLength);
        std::fill (gains + dryLength, gains + length, 0.0f);

        envelope.processSamples (gains, gains, length);

        if (amount.isSmoothing())
        {
            for (int i = 0; i < length; ++i)
                gains[i] = juce::jlimit (0.0f, 1.0f, 1.0f - gains[i] * amount.getNextValue());

            if (! duckMidOnly)
                for (int c = 0; c < numOut; ++c)
                    juce::FloatVectorOperations::multiply (out[c] + start, gains, length);
            else if (canSplitMidSide)
                duckMid (out[0] + start, out[1] + start, gains, length);
        }
        else
        {
            duckSteadily (out, duckMidOnly ? (canSplitMidSide ? -1 : 0) : numOut, start, length);
        }
    }
}

void Ducker::sideChain (const float* first, const float* second, float inverseCount, float* sum, int numSamples) noexcept
{
    using juce::tesk::FloatQuad;
    const auto scale = FloatQuad::all (inverseCount);
    int i = 0;

    if (second != nullptr)
    {
        for (; i + 4 <= numSamples; i += 4)
            ((FloatQuad::load (first + i) + FloatQuad::load (second + i)) * scale).store (sum + i);

        for (; i < numSamples; ++i)
            sum[i] = (first[i] + second[i]) * inverseCount;
    }
    else
    {
        for (; i + 4 <= numSamples; i += 4)
            (FloatQuad::load (first + i) * scale).store (sum + i);

        for (; i < numSamples; ++i)
            sum[i] = first[i] * inverseCount;
    }
}

void Ducker::duckSteadily (float* const* out, int channels, int start, int numSamples) noexcept
{
    // With the amount at rest each gain is formed and applied in one pass: the envelope in
    // the gain buffer becomes the gain (kept there for the meters). channels: how many to
    // duck, or -1 for the mid signal of the first two.
    using juce::tesk::FloatQuad;
    namespace quad = juce::tesk::quad;
    auto* gains = duckGain.getWritePointer (0);
    const float a = amount.getTargetValue();
    const auto amountQuad = FloatQuad::all (a), zero = FloatQuad::zero(), one = FloatQuad::all (1.0f);
    const auto half = FloatQuad::all (0.5f);
    auto* left = out[0] + start;
    auto* right = channels == -1 || channels == 2 ? out[1] + start : nullptr;
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
    {
        // jlimit (0, 1, v): v < 0 ? 0 : (1 < v ? 1 : v)
        const auto v = one - FloatQuad::load (gains + i) * amountQuad;
        const auto g = quad::select (quad::lessThan (v, zero), zero, quad::select (quad::lessThan (one, v), one, v));
        g.store (gains + i);

        if (channels == -1)
        {
            const auto l = FloatQuad::load (left + i), r = FloatQuad::load (right + i);
            const auto m = ((l + r) * half) * g;
            const auto d = (l - r) * half;
            (d + m).store (left + i);
            (m - d).store (right + i);
        }
        else if (channels > 0)
        {
            (FloatQuad::load (left + i) * g).store (left + i);

            if (right != nullptr)
                (FloatQuad::load (right + i) * g).store (right + i);
        }
    }

    for (; i < numSamples; ++i)
    {
        const float g = juce::jlimit (0.0f, 1.0f, 1.0f - gains[i] * a);
        gains[i] = g;

        if (channels == -1)
            duckMid (left + i, right + i, gains + i, 1);
        else if (channels > 0)
        {
            left[i] *= g;

            if (right != nullptr)
                right[i] *= g;
        }
    }
}

void Ducker::duckMid (float* left, float* right, const float* gains, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = (left[i] + right[i]) * 0.5f * gains[i];
        const float d = (left[i] - right[i]) * 0.5f;
        left[i] = d + m;
        right[i] = m - d;
    }
}
