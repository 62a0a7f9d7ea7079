/*
 * Multiplies the signal by one plus low-passed uniform noise times a smoothed gain. Noise for up
 * to two channels is drawn into one interleaved work buffer, each channel's lanes are filtered by
 * that channel's state-variable filter, and then the noise is applied in runs of 128 samples. A
 * caller may do these three steps itself, in that order, instead of calling process. Samples
 * beyond the capacity set by prepare are left untouched.
 */
#include "processor/ModulationNoise.h"

#include "dsp/FloatQuad.h"
#include "dsp/RandomBlock.h"
#include "processor/TapeShaping.h"

using juce::tesk::FloatQuad;
namespace quad = juce::tesk::quad;

ModulationNoise::ModulationNoise()
{
    // Each instance draws its own noise sequence unless setRandomSeed fixes it.
    random.setSeedRandomly();

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* filter = filters.add (new juce::tesk::MultiModeStateVariableFilter());
        filter->setMode (0);
        filter->setResonance (1.414f);
        filter->setCutoffFrequency (500.0f);
    }
}

void ModulationNoise::prepare (double sampleRate, int maximumBlockSize)
{
    gain.reset (sampleRate, 0.05);

    for (auto* filter : filters)
    {
        // Each filter is prepared for one channel, since it runs one lane of the interleaved
        // pairs; prepare sets the cutoff to 600 Hz.
        filter->prepare (sampleRate, 1);
        filter->reset();
        filter->setCutoffFrequency (600.0f);
        filter->setResonance (1.414f);
    }

    // Two floats per sample, and room for at least one sample even when the maximum block size is
    // 0 or less.
    work.assign (2 * (size_t) juce::jmax (1, maximumBlockSize), 0.0f);
}

void ModulationNoise::reset() noexcept
{
    for (auto* filter : filters)
        filter->reset();
}

size_t ModulationNoise::drawNoise (size_t numChannels, size_t numSamples) noexcept
{
    // With a capacity of 512, a 600-sample block gets noise for its first 512 samples only;
    // applyShapedNoise clamps the same way.
    numSamples = juce::jmin (numSamples, getCapacity());

    for (size_t j = 0; j < numChannels; ++j)
        juce::tesk::RandomBlock::fillWithNextFloats<2> (random, work.data() + j, numSamples);

    return numSamples;
}

void ModulationNoise::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));

    if (block.getNumChannels() == 0)
        return;

    // The noise is drawn channel after channel, then the channels' filters run side by side.
    const auto numSamples = drawNoise (numChannels, block.getNumSamples());
    auto* pairs = work.data();

    if (numChannels == 2)
    {
        auto& left = *filters.getUnchecked (0);
        auto& right = *filters.getUnchecked (1);

        for (size_t i = 0; i < numSamples; ++i)
        {
            pairs[2 * i] = left.processSample (pairs[2 * i]);
            pairs[2 * i + 1] = right.processSample (pairs[2 * i + 1]);
        }
    }
    else
    {
        auto& filter = *filters.getUnchecked (0);

        for (size_t i = 0; i < numSamples; ++i)
            pairs[2 * i] = filter.processSample (pairs[2 * i]);
    }

    applyShapedNoise (block);
}

void ModulationNoise::applyShapedNoise (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));
    const auto numSamples = juce::jmin (block.getNumSamples(), getCapacity());

    if (block.getNumChannels() == 0 || numSamples == 0)
        return;

    // x + (n x) g in one pass: the noise times the signal, times the sample's gain (the same
    // for every channel), added to the signal.
    constexpr size_t runLength = 128;
    float gains[runLength];
    // Whether the gain moves is decided once per call; a steady gain uses its target directly and
    // leaves the gains array unfilled.
    const auto steady = ! gain.isSmoothing();
    const auto steadyGain = gain.getTargetValue();

    for (size_t runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const auto run = juce::jmin (runLength, numSamples - runStart);
        const auto* n = work.data() + 2 * runStart;
        size_t k = 0;

        if (! steady)
            TapeShaping::fillWithNextValues (gain, gains, run);

       #if DRIFT_OWL_SIMD_VECTOR
        if (numChannels == 2)
        {
            auto* left = block.getChannelPointer (0) + runStart;
            auto* right = block.getChannelPointer (1) + runStart;

            // Eight interleaved floats hold four samples of both channels: even lanes are left
            // noise, odd lanes right noise. The arithmetic keeps the scalar loop's order, so both
            // paths give the same result.
            for (; k + 4 <= run; k += 4)
            {
                // the pairs of four samples, taken apart into the two channels
                const auto early = FloatQuad::load (n + 2 * k);
                const auto late = FloatQuad::load (n + 2 * k + 4);
                const auto g = steady ? FloatQuad::all (steadyGain) : FloatQuad::load (gains + k);
                const auto xl = FloatQuad::load (left + k);
                const auto xr = FloatQuad::load (right + k);
                quad::store (left + k, xl + (quad::shuffle<0, 2, 0, 2> (early, late) * xl) * g);
                quad::store (right + k, xr + (quad::shuffle<1, 3, 1, 3> (early, late) * xr) * g);
            }
        }
       #endif

        // Continues from k: the whole run without SIMD or for one channel, otherwise the last one
        // to three samples.
        for (size_t j = 0; j < numChannels; ++j)
        {
            auto* x = block.getChannelPointer (j) + runStart;

            for (size_t i = k; i < run; ++i)
                x[i] = x[i] + (n[2 * i + j] * x[i]) * (steady ? steadyGain : gains[i]);
        }
    }
}
