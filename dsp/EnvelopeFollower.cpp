#include "dsp/EnvelopeFollower.h"

#include <cmath>

namespace juce::tesk
{

EnvelopeFollower::EnvelopeFollower()
{
    peakDetector.setAttackTime (0.01f);
    peakDetector.setReleaseTime (10.0f);
    rmsDetector.setAttackTime (40.0f);
    rmsDetector.setReleaseTime (40.0f);
    rmsDetector.setSquareRoot (true);
    slew.setRates (10000.0f, 10000.0f);
    onePole.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    updateAttackRelease();
}

void EnvelopeFollower::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    ballistics.prepare (sampleRate, 2);
    peakDetector.prepare (sampleRate, 2);
    rmsDetector.prepare (sampleRate);
    slew.prepare (sampleRate, 2);
    onePole.prepare ({ sampleRate, 512, 2 });

    updateAttackRelease();
    reset (0.0f);
}

void EnvelopeFollower::reset (float value) noexcept
{
    for (auto* gains : { inputGain, outputGain })
        for (int ch = 0; ch < 2; ++ch)
            gains[ch].reset (sampleRate, 0.05);

    ballistics.reset (value);
    peakDetector.reset (value);
    rmsDetector.reset (value);
    slew.reset (value);
    onePole.reset (value);
}

void EnvelopeFollower::setAttackTime (float ms) noexcept
{
    attackMs = ms;
    updateAttackRelease();
}

void EnvelopeFollower::setReleaseTime (float ms) noexcept
{
    releaseMs = ms;
    updateAttackRelease();
}

void EnvelopeFollower::updateAttackRelease() noexcept
{
    ballistics.setAttackTime (attackMs);
    ballistics.setReleaseTime (releaseMs);
}

void EnvelopeFollower::setInputGain (float linearGain) noexcept
{
    inputGain[0].setTargetValue (linearGain);
    inputGain[1].setTargetValue (linearGain);
}

void EnvelopeFollower::setOutputGain (float linearGain) noexcept
{
    outputGain[0].setTargetValue (linearGain);
    outputGain[1].setTargetValue (linearGain);
}

float EnvelopeFollower::applyWindow (float level) const noexcept
{
    if (scaleMode == decibels)
    {
        const auto db = level > 0.0f ? juce::jmax (-200.0f, 20.0f * std::log10 (level)) : -200.0f;
        const auto limited = juce::jlimit (decibelMin, decibelMax, db);
        return (limited - decibelMin) / (decibelMax - decibelMin);
    }

    const auto limited = juce::jlimit (linearMin, linearMax, level);
    return (limited - linearMin) / (linearMax - linearMin);
}

float EnvelopeFollower::finish (float value) const noexcept
{
    const auto clamped = value < 0.0f ? 0.0f : juce::jmin (value, 1.0f);
    return invert ? 1.0f - clamped : clamped;
}

float EnvelopeFollower::processSample (float x) noexcept
{
    const auto y = x * inputGain[0].getNextValue();

    const auto detected = detectorMode != peak ? rmsDetector.processSample (0, y)
                                               : peakDetector.processSample (0, juce::jmax (y, 0.0f));

    const auto level = ballistics.processSample (0, detected);
    const auto n = applyWindow (level);

    const auto smoothed = smoothingMode == slewLimiter ? slew.processSample (0, n)
                                                       : onePole.processSample (0, n);

    return finish (smoothed * outputGain[0].getNextValue());
}

void EnvelopeFollower::process (const juce::dsp::AudioBlock<float>& input,
                                const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numIn = juce::jmin (input.getNumChannels(), static_cast<size_t> (2));
    const auto numOut = juce::jmin (output.getNumChannels(), static_cast<size_t> (2));
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());
    const auto peakMode = detectorMode == peak;

    if (numIn == 0 || numOut == 0)
        return;

    // 1. Bring the input's channels into the output, which from here on is the work buffer.
    //    Each sample is read from every input channel before anything is written, so the
    //    input and output may share channels.
    if (numIn == numOut)
    {
        for (size_t ch = 0; ch < numOut; ++ch)
        {
            const auto* in = input.getChannelPointer (ch);
            auto* out = output.getChannelPointer (ch);

            if (peakMode)
                for (size_t i = 0; i < numSamples; ++i)
                    out[i] = juce::jmax (in[i], 0.0f);
            else if (in != out)
                std::copy (in, in + numSamples, out);
        }
    }
    else
    {
        const auto* in0 = input.getChannelPointer (0);
        const auto* in1 = input.getChannelPointer (numIn - 1);
        const auto scale = 1.0f / static_cast<float> (numIn);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // Peak: the larger rectified channel; RMS: the average of the channels.
            const auto combined = peakMode ? juce::jmax (in0[i], in1[i], 0.0f)
                                           : (numIn == 2 ? in0[i] + in1[i] : in0[i]) * scale;

            for (size_t ch = 0; ch < numOut; ++ch)
                output.getChannelPointer (ch)[i] = combined;
        }
    }

    const auto block = output.getSubBlock (0, numSamples);

    // 2. Detection, ballistics, window and smoothing, one stage after another per channel.
    for (size_t ch = 0; ch < numOut; ++ch)
    {
        const auto channel = static_cast<int> (ch);
        auto channelBlock = block.getSingleChannelBlock (ch);
        inputGain[ch].process (channelBlock);

        auto* data = block.getChannelPointer (ch);

        if (peakMode)
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = peakDetector.processSample (channel, data[i]);
        else
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = rmsDetector.processSample (channel, data[i]);

        for (size_t i = 0; i < numSamples; ++i)
            data[i] = applyWindow (ballistics.processSample (channel, data[i]));

        if (smoothingMode == slewLimiter)
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = slew.processSample (channel, data[i]);
        else
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = onePole.processSample (channel, data[i]);
    }

    // 3. Output gain, clamping and inversion.
    for (size_t ch = 0; ch < numOut; ++ch)
    {
        outputGain[ch].process (block.getSingleChannelBlock (ch));

        auto* data = block.getChannelPointer (ch);

        for (size_t i = 0; i < numSamples; ++i)
            data[i] = finish (data[i]);
    }

    onePole.snapToZero();
}

} // namespace juce::tesk
