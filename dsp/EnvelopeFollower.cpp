#include "dsp/EnvelopeFollower.h"

#include <algorithm>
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

void EnvelopeFollower::processSamples (const float* input, float* output, int numSamples) noexcept
{
    // The run below keeps the detector and the ballistics in registers; it needs the plain
    // peak detector and gains at rest. Anything else takes the sample-by-sample road.
    if (detectorMode != peak || peakDetector.isDualRelease() || ballistics.isDualRelease()
        || inputGain[0].isSmoothing() || outputGain[0].isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = processSample (input[i]);

        return;
    }

    const auto gain = inputGain[0].getTargetValue();
    const auto peakAttack = peakDetector.getAttackCoefficient();
    const auto peakRelease = peakDetector.getReleaseCoefficient();
    const auto attack = ballistics.getAttackCoefficient();
    const auto release = ballistics.getReleaseCoefficient();
    auto& peakState = peakDetector.levelOf (0);
    auto& ballisticsState = ballistics.levelOf (0);
    auto detected = peakState;
    auto level = ballisticsState;

    const auto window = [scale = scaleMode, linMin = linearMin, linMax = linearMax,
                         dbMin = decibelMin, dbMax = decibelMax] (float x) noexcept
    {
        if (scale == decibels)
        {
            const auto db = x > 0.0f ? juce::jmax (-200.0f, 20.0f * std::log10 (x)) : -200.0f;
            return (juce::jlimit (dbMin, dbMax, db) - dbMin) / (dbMax - dbMin);
        }

        return (juce::jlimit (linMin, linMax, x) - linMin) / (linMax - linMin);
    };

    for (int i = 0; i < numSamples; ++i)
    {
        follow (detected, juce::jmax (input[i] * gain, 0.0f), peakAttack, peakRelease);
        output[i] = window (follow (level, detected, attack, release));
    }

    peakState = detected;
    ballisticsState = level;

    if (numSamples > 0)
        smoothAndFinish (0, output, static_cast<size_t> (numSamples));
}

void EnvelopeFollower::smoothAndFinish (size_t ch, float* data, size_t numSamples) noexcept
{
    const auto channel = static_cast<int> (ch);

    if (smoothingMode == slewLimiter)
    {
        slew.process (channel, data, static_cast<int> (numSamples));
    }
    else
    {
        // Through a local copy: nothing the loop writes can then be the filter's own state,
        // so the compiler keeps its coefficient and state in registers.
        constexpr size_t chunk = 64;
        float local[chunk];

        for (size_t start = 0; start < numSamples; start += chunk)
        {
            const auto length = std::min (chunk, numSamples - start);
            std::copy (data + start, data + start + length, local);

            for (size_t i = 0; i < length; ++i)
                local[i] = onePole.processSample (channel, local[i]);

            std::copy (local, local + length, data + start);
        }
    }

    const auto gain = outputGain[ch].getTargetValue();

    for (size_t i = 0; i < numSamples; ++i)
        data[i] = finish (data[i] * gain);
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

    // 2. Detection, ballistics, window, smoothing, output gain, clamping and inversion, one
    //    stage after another per channel (the channels' states are independent).
    const auto attack = ballistics.getAttackCoefficient();
    const auto release = ballistics.getReleaseCoefficient();

    for (size_t ch = 0; ch < numOut; ++ch)
    {
        const auto channel = static_cast<int> (ch);
        auto channelBlock = block.getSingleChannelBlock (ch);
        inputGain[ch].process (channelBlock);

        auto* data = block.getChannelPointer (ch);

        if (peakMode && ! peakDetector.isDualRelease() && ! ballistics.isDualRelease())
        {
            // Both followers' levels stay in registers for the whole run.
            const auto peakAttack = peakDetector.getAttackCoefficient();
            const auto peakRelease = peakDetector.getReleaseCoefficient();
            auto detected = peakDetector.levelOf (channel);
            auto level = ballistics.levelOf (channel);

            for (size_t i = 0; i < numSamples; ++i)
            {
                follow (detected, data[i], peakAttack, peakRelease);
                data[i] = applyWindow (follow (level, detected, attack, release));
            }

            peakDetector.levelOf (channel) = detected;
            ballistics.levelOf (channel) = level;
        }
        else
        {
            if (peakMode)
                for (size_t i = 0; i < numSamples; ++i)
                    data[i] = peakDetector.processSample (channel, data[i]);
            else
                for (size_t i = 0; i < numSamples; ++i)
                    data[i] = rmsDetector.processSample (channel, data[i]);

            for (size_t i = 0; i < numSamples; ++i)
                data[i] = applyWindow (ballistics.processSample (channel, data[i]));
        }

        if (! outputGain[ch].isSmoothing())
        {
            smoothAndFinish (ch, data, numSamples);
            continue;
        }

        if (smoothingMode == slewLimiter)
            slew.process (channel, data, static_cast<int> (numSamples));
        else
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = onePole.processSample (channel, data[i]);

        outputGain[ch].process (channelBlock);

        for (size_t i = 0; i < numSamples; ++i)
            data[i] = finish (data[i]);
    }

    onePole.snapToZero();
}

} // namespace juce::tesk
