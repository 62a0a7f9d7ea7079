/*
 * Doubles the wet pair, applies mid and side gains, then renders it as mono, stereo or fake stereo
 * using a 20 ms ring that holds the right channel. A mode change stores the current weights of the
 * three renderings in fadeStart and ramps modeFade from 0 to 1, so a fade interrupted part-way
 * starts from the blend it had reached. Every rendering shares the ring and writeIndex.
 */
#include "processor/OutputStage.h"

#include <cstring>

void OutputStage::prepare (double sampleRate)
{
    // At 48 kHz this gives a ring of 960 samples and a delay of 240.
    ringLength = juce::roundToInt (sampleRate * 0.02);
    ring.setSize (1, ringLength);
    ring.clear();
    delaySamples = juce::roundToInt (sampleRate * 5.0 * 0.001);

    // The ring position carries over a new preparation unless the ring got shorter.
    if (writeIndex >= ringLength)
        writeIndex = 0;

    mid.reset (sampleRate, 0.05);
    side.reset (sampleRate, 0.05);
    modeFade.reset (sampleRate, modeFadeSeconds);
}

void OutputStage::setMode (int newMode) noexcept
{
    newMode = modeIndex (newMode);

    if (newMode == mode)
        return;

    // Takes the old weights at the fade's present position, e.g. {0, 0.5, 0.5} half-way from
    // stereo into fake stereo, as the new fade's start.
    modeWeights (modeFade.getCurrentValue(), fadeStart);
    mode = newMode;
    modeFade.setCurrentAndTargetValue (0.0f);
    modeFade.setTargetValue (1.0f);
}

void OutputStage::modeWeights (float position, float (&weights)[numModes]) const noexcept
{
    for (int m = 0; m < numModes; ++m)
        weights[m] = fadeStart[m] * (1.0f - position) + (m == mode ? position : 0.0f);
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

    // With both gains 1, l = 1, r = 0 doubles to 2 and 0, giving m = 1 and s = 1, which returns 2
    // and 0.
    applyMidSide (left, right, numSamples);

    // Without a ring (before the first preparation) fake stereo renders as stereo.
    if (modeFade.isSmoothing() && ringLength > 0)
    {
        renderFade (left, right, numSamples);
    }
    else if (mode == mono)
    {
        // The ring takes the right channel before the mono mix, so a later fade into fake stereo
        // delays the unmixed right channel.
        keepRight (right, numSamples);

        for (int i = 0; i < numSamples; ++i)
            left[i] = right[i] = (left[i] + right[i]) * 0.5f;
    }
    else if (mode == stereo || ringLength <= 0)
    {
        keepRight (right, numSamples);
    }
    else
    {
        renderFakeStereo (right, numSamples);
    }
}

void OutputStage::applyMidSide (float* left, float* right, int numSamples) noexcept
{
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
}

void OutputStage::renderFakeStereo (float* right, int numSamples) noexcept
{
    float* delayed = ring.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        // The read sits delaySamples behind the write: ring 960, delay 240 and writeIndex 100 give
        // 820. The read happens before that slot is written.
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

void OutputStage::keepRight (const float* right, int numSamples) noexcept
{
    if (ringLength <= 0)
        return;

    float* delayed = ring.getWritePointer (0);

    // Only the newest ringLength samples can ever be read.
    const auto skipped = juce::jmax (0, numSamples - ringLength);

    // Advances past the uncopied samples, leaving the ring where a full write would: 1000 samples
    // into a ring of 960 skip 40.
    if (skipped > 0)
        writeIndex = (writeIndex + skipped) % ringLength;

    for (int done = skipped; done < numSamples;)
    {
        const auto length = juce::jmin (numSamples - done, ringLength - writeIndex);
        std::memcpy (delayed + writeIndex, right + done, sizeof (float) * (size_t) length);
        done += length;
        writeIndex += length;

        if (writeIndex >= ringLength)
            writeIndex = 0;
    }
}

void OutputStage::renderFade (float* left, float* right, int numSamples) noexcept
{
    // The fake-stereo rendering of the right channel first, kept beside the undelayed one.
    constexpr int chunk = 64;
    float undelayed[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const auto length = juce::jmin (chunk, numSamples - start);
        auto* l = left + start;
        auto* r = right + start;
        // Saves the undelayed right channel before renderFakeStereo overwrites it.
        std::memcpy (undelayed, r, sizeof (float) * (size_t) length);
        renderFakeStereo (r, length);

        for (int i = 0; i < length; ++i)
        {
            float w[numModes];
            modeWeights (modeFade.getNextValue(), w);

            const auto centre = (l[i] + undelayed[i]) * 0.5f;
            // Stereo and fake stereo both keep the left channel as it is, so left blends toward
            // the centre only by the mono weight.
            l[i] = w[mono] * centre + (1.0f - w[mono]) * l[i];
            r[i] = w[mono] * centre + w[stereo] * undelayed[i] + w[fakeStereo] * r[i];
        }
    }
}
