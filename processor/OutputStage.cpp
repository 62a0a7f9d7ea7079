#include "processor/OutputStage.h"

void OutputStage::prepare (double sampleRate)
{
    ringLength = juce::roundToInt (sampleRate * 0.02);
    ring.setSize (1, ringLength);
    ring.clear();
    delaySamples = juce::roundToInt (sampleRate * 5.0 * 0.001);

    // The ring position carries over a new preparation unless the ring got shorter.
    if (writeIndex >= ringLength)
        writeIndex = 0;

    mid.reset (sampleRate, 0.05);
    side.reset (sampleRate, 0.05);
}

void OutputStage::process (juce::AudioBuffer<float>& buffer, int numOutputChannels) noexcept
{
    const int numSamples = buffer.getNumSamples();

    const bool midSide = numOutputChannels >= 2 && buffer.getNumChannels() >= 2;

    // With mid and side, channels 0 and 1 are doubled inside that loop, saving a pass.
    for (int c = midSide ? 2 : 0; c < buffer.getNumChannels(); ++c)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (c), 2.0f, numSamples);

    if (! midSide)
        return;

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    if (mid.isSmoothing() || side.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i] * 2.0f, r = right[i] * 2.0f;
            const float m = (l + r) * 0.5f * mid.getNextValue();
            const float s = (l - r) * 0.5f * side.getNextValue();
            left[i] = m + s;
            right[i] = m - s;
        }
    }
    else
    {
        // Steady gains: the same arithmetic with constants, which the compiler vectorises.
        const float midGain = mid.getTargetValue();
        const float sideGain = side.getTargetValue();

        for (int i = 0; i < numSamples; ++i)
        {
            const float l = left[i] * 2.0f, r = right[i] * 2.0f;
            const float m = (l + r) * 0.5f * midGain;
            const float s = (l - r) * 0.5f * sideGain;
            left[i] = m + s;
            right[i] = m - s;
        }
    }

    if (mode == mono)
    {
        for (int i = 0; i < numSamples; ++i)
            left[i] = right[i] = (left[i] + right[i]) * 0.5f;
    }
    else if (mode != stereo && ringLength > 0)
    {
        float* delayed = ring.getWritePointer (0);

        for (int i = 0; i < numSamples; ++i)
        {
            auto e = (float) (ringLength - delaySamples + writeIndex);
            while (e >= (float) ringLength)
                e -= (float) ringLength;

            const float out = delayed[juce::roundToInt (e)];
            delayed[writeIndex] = right[i];
            right[i] = out;

            if (++writeIndex >= ringLength)
                writeIndex = 0;
        }
    }
}
