#include "processor/DynamicsUnit.h"

#include <cmath>

namespace
{
    constexpr float floorDb = -100.0f;

    float toDecibels (float level) noexcept
    {
        return level > 0.0f ? juce::jmax (20.0f * std::log10 (level), floorDb) : floorDb;
    }

    float toGain (float dB) noexcept
    {
        return dB > floorDb ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }
}

float DynamicsUnit::quietLevelBelow (float kneeStartDb) noexcept
{
    // A detector level below this is certainly below the knee, however its decibels round:
    // the margin (about 0.0009 dB) is far wider than the rounding of 20 log10 in single
    // precision. Where the knee starts at the -100 dB floor or below, the floor itself decides
    // and there is no shortcut.
    if (! (kneeStartDb > floorDb + 1.0f))
        return 0.0f;

    return (float) (std::pow (10.0, (double) kneeStartDb / 20.0) * (1.0 - 1.0e-4));
}

void DynamicsUnit::prepare (double newSampleRate)
{
    thresholdDb.store (0.0f);
    ratio.store (2.0f);
    makeupDb.store (0.0f);
    sampleRate = newSampleRate;
    recompute = true;
    update();
    reset();
    enabled = true;
}

void DynamicsUnit::update()
{
    recompute = true;

    const auto k = 1.0f / (float) sampleRate * -6.2831855f * 1000.0f;
    attackCoefficient = std::exp (k / attackMs.load());
    releaseCoefficient = std::exp (k / releaseMs.load());

    const auto r = ratio.load();
    const auto t = thresholdDb.load();
    ratioValue.setTargetValue (r);
    threshold.setTargetValue (toGain (t));
    knee.setTargetValue (kneeDb.load());

    auto makeup = 1.0f;

    if (autoMakeup.load())
        makeup = 2.0f - std::pow (10.0f, -(1.0f - 1.0f / r) * t / 40.0f);

    makeup *= std::pow (10.0f, makeupDb.load() / 20.0f);
    outputGain.setTargetValue (makeup);
}

void DynamicsUnit::reset()
{
    for (auto* ramp : { &outputGain, &threshold, &ratioValue, &knee })
        ramp->reset (sampleRate, 0.05);

    envelopeLevel = 0.0f;
}

void DynamicsUnit::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    // The detector listens to the channels that are processed: in a mono block only channel 0.
    auto* left = block.getChannelPointer (0);
    auto* right = numChannels == 2 ? block.getChannelPointer (1) : left;
    const bool stereo = numChannels == 2;

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto x = (left[i] + right[i]) * 0.5f;
        const auto g = outputGain.getNextValue();
        const auto kn = knee.getNextValue();

        if (recompute)
        {
            const auto t = threshold.getNextValue();
            const auto r = ratioValue.getNextValue();
            inverseRatio = 1.0f / r;
            thresholdLevelDb = toDecibels (t);
            const auto kneeStart = thresholdLevelDb - kn;
            kneeA = (1.0f - inverseRatio) / (kn * -4.0f);
            kneeB = 1.0f - 2.0f * kneeA * kneeStart;
            kneeC = (1.0f - kneeB - kneeStart * kneeA) * kneeStart;

            if (! (threshold.isSmoothing() || ratioValue.isSmoothing() || knee.isSmoothing()))
            {
                recompute = false;
                quietLevel = quietLevelBelow (thresholdLevelDb - kn);
            }
        }

        const auto a = std::abs (x);
        const auto coefficient = a > envelopeLevel ? attackCoefficient : releaseCoefficient;
        envelopeLevel = (1.0f - coefficient) * a + coefficient * envelopeLevel;

        // Below the knee (most of the time) the gain is exactly 1: no logarithm or power needed.
        if (! recompute && envelopeLevel < quietLevel)
        {
            if (enabled)
            {
                left[i] *= g;

                if (stereo)
                    right[i] *= g;
            }

            continue;
        }

        const auto level = toDecibels (envelopeLevel);

        float gainDb;

        if (level <= thresholdLevelDb - kn)
            gainDb = 0.0f;
        else if (level >= thresholdLevelDb + kn)
            gainDb = (level - thresholdLevelDb) * inverseRatio + (thresholdLevelDb - level);
        else
            gainDb = kneeA * level * level + kneeB * level + kneeC - level;

        const auto gain = gainDb == 0.0f ? 1.0f : toGain (gainDb);

        if (enabled)
        {
            left[i] *= gain * g;

            if (stereo)
                right[i] *= gain * g;
        }
    }

    if (std::abs (envelopeLevel) <= 1.0e-8f)
        envelopeLevel = 0.0f;
}
