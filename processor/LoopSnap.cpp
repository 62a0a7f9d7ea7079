#include "processor/LoopSnap.h"

LoopSnap::LoopSnap()
{
    // A one-sample pulse through these ballistics and the 50-per-second slew limiter makes a
    // smooth bump of a few milliseconds.
    envelope.setAttackTime (10.0f);
    envelope.setReleaseTime (10.0f);
    envelope.updateAttackRelease();
    envelope.setInputGain (1.0f);
    envelope.setDetectorMode (juce::tesk::EnvelopeFollower::peak);
    envelope.setScaleMode (juce::tesk::EnvelopeFollower::linear);
    envelope.setSmoothingMode (juce::tesk::EnvelopeFollower::slewLimiter);
    envelope.setSlewRates (50.0f, 50.0f);
}

void LoopSnap::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    depth.reset (newSampleRate, 0.0);
    ring.setSize (2, juce::roundToInt (newSampleRate));
    ring.clear();
    envelope.prepare (newSampleRate);
    envelope.reset (0.0f);
    writeIndex = 0;
    counter = 0;
    period = juce::roundToInt (newSampleRate * 1.2);
}

void LoopSnap::reset() noexcept
{
    counter = 0;
    envelope.reset (0.0f);
    writeIndex = 0;
}

void LoopSnap::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const float depthMs = depth.getTargetValue();
    const int length = ring.getNumSamples();
    const int numChannels = juce::jmin (2, (int) block.getNumChannels());

    if (depthMs == 0.0f || length <= 0 || numChannels <= 0)
        return;

    const auto numSamples = (int) block.getNumSamples();
    const auto rate = (float) sampleRate;

    float* rings[2] = {};
    float* channels[2] = {};
    for (int j = 0; j < numChannels; ++j)
    {
        rings[j] = ring.getWritePointer (j);
        channels[j] = block.getChannelPointer ((size_t) j);
    }

    for (int i = 0; i < numSamples; ++i)
    {
        float pulse = 0.0f;
        if (counter == period)
        {
            counter = 0;
            pulse = 1.0f;
        }

        const float e = envelope.processSample (pulse) * depthMs;

        float p = (float) writeIndex - rate * e * 0.001f + (float) length;
        while (p >= (float) length)
            p -= (float) length;
        while (p < 0.0f)
            p += (float) length;

        // p is at least 0 here (or NaN), where truncation is the floor; the previous index of
        // any i0 above 0 is i0 - 1 without the modulo.
        const auto i0 = juce::jmin ((int) p, length - 1);
        const float q = p - (float) i0;
        const int iA = i0 > 0 ? i0 - 1 : (length + i0 - 1) % length;
        const float g = juce::jlimit (0.0f, 1.0f, 1.0f - 4.0f * e);

        for (int j = 0; j < numChannels; ++j)
        {
            const float a = rings[j][iA];
            const float b = rings[j][i0];
            rings[j][writeIndex] = channels[j][i];
            channels[j][i] = ((1.0f - q) * a + q * b) * g;
        }

        if (++writeIndex >= length)
            writeIndex = 0;
        ++counter;
    }
}
