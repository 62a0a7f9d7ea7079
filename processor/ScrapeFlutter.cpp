#include "processor/ScrapeFlutter.h"

#include "processor/TapeShaping.h"

#include <algorithm>

void ScrapeFlutter::prepare (double sampleRate, int newMaximumBlockSize)
{
    depth.reset (sampleRate, 0.1);
    phase = 0.0;
    increment = 5654.8667764616275 / sampleRate; // 2 pi x 900 Hz per sample
    maximumBlockSize = juce::jmax (1, newMaximumBlockSize);
}

void ScrapeFlutter::stepPhases (double* phases, size_t run) noexcept
{
    auto now = phase;
    const auto advance = [this] (double p) noexcept
    {
        p += increment;
        while (p >= juce::MathConstants<double>::twoPi)
            p -= juce::MathConstants<double>::twoPi;
        return p;
    };

    // Four samples per turn of the loop, for fewer loop steps around the serial additions.
    size_t k = 0;

    for (; k + 4 <= run; k += 4)
    {
        phases[k] = now;
        phases[k + 1] = now = advance (now);
        phases[k + 2] = now = advance (now);
        phases[k + 3] = now = advance (now);
        now = advance (now);
    }

    for (; k < run; ++k)
    {
        phases[k] = now;
        now = advance (now);
    }

    phase = now;
}

namespace
{
    /** Scales run samples of left (and of right in stereo) by the modulation at each phase
        with each depth. The sines and the curve are independent per sample, so the compiler
        vectorises them. */
    template <bool stereo>
    void modulate (const double* phases, const float* depths, size_t run, float* __restrict left, float* __restrict right) noexcept
    {
        for (size_t k = 0; k < run; ++k)
        {
            const auto sine = juce::dsp::FastMathApproximations::sin (phases[k]);
            // the sine moved up to 0 .. 2: 2 (s / 2 + 1 / 2), which is s + 1 to the bit
            const auto x = (float) sine + 1.0f;
            const auto m = TapeShaping::softClip (x) * depths[k] + 1.0f - depths[k];
            left[k] *= m;

            if constexpr (stereo)
                right[k] *= m;
        }
    }
}

void ScrapeFlutter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (depth.getTargetValue() == 0.0f && ! depth.isSmoothing())
        return;

    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = juce::jmin (block.getNumSamples(), (size_t) maximumBlockSize);

    // The phase advances serially; each run's modulation then scales the channels in the
    // same pass as it is made.
    constexpr size_t runLength = 64;
    double phasesOfRun[runLength];
    float depths[runLength];

    for (size_t runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const auto run = juce::jmin (runLength, numSamples - runStart);
        stepPhases (phasesOfRun, run);
        TapeShaping::fillWithNextValues (depth, depths, run);

        if (numChannels == 2)
            modulate<true> (phasesOfRun, depths, run, block.getChannelPointer (0) + runStart, block.getChannelPointer (1) + runStart);
        else if (numChannels == 1)
            modulate<false> (phasesOfRun, depths, run, block.getChannelPointer (0) + runStart, nullptr);
    }
}
