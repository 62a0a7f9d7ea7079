#include "processor/ScrapeFlutter.h"

#include "processor/TapeShaping.h"

#include <algorithm>

void ScrapeFlutter::prepare (double sampleRate, int maximumBlockSize)
{
    depth.reset (sampleRate, 0.1);
    phase = 0.0;
    increment = 5654.8667764616275 / sampleRate; // 2 pi x 900 Hz per sample
    modulation.setSize (1, juce::jmax (1, maximumBlockSize));
}

void ScrapeFlutter::stepPhases (double* phases, size_t run) noexcept
{
    auto now = phase;

    for (size_t k = 0; k < run; ++k)
    {
        phases[k] = now;
        now += increment;
        while (now >= juce::MathConstants<double>::twoPi)
            now -= juce::MathConstants<double>::twoPi;
    }

    phase = now;
}

void ScrapeFlutter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (depth.getTargetValue() == 0.0f && ! depth.isSmoothing())
        return;

    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));
    const auto numSamples = juce::jmin (block.getNumSamples(), (size_t) modulation.getNumSamples());
    auto* m = modulation.getWritePointer (0);

    // The phase advances serially; the sines and the curve of a run are then independent per
    // sample, so the compiler vectorises them.
    constexpr size_t runLength = 64;
    double phasesOfRun[runLength];
    float depths[runLength];

    for (size_t runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const auto run = juce::jmin (runLength, numSamples - runStart);
        stepPhases (phasesOfRun, run);
        TapeShaping::fillWithNextValues (depth, depths, run);

        auto* out = m + runStart;

        for (size_t k = 0; k < run; ++k)
        {
            const auto sine = juce::dsp::FastMathApproximations::sin (phasesOfRun[k]);
            const auto x = 2.0f * ((float) sine * 0.5f + 0.5f);
            out[k] = TapeShaping::softClip (x) * depths[k] + 1.0f - depths[k];
        }
    }

    for (size_t j = 0; j < juce::jmin (numChannels, block.getNumChannels()); ++j)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (j), m, (int) numSamples);
}
