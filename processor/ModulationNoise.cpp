#include "processor/ModulationNoise.h"

#include "dsp/RandomBlock.h"
#include "processor/TapeShaping.h"

ModulationNoise::ModulationNoise()
{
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
        filter->prepare (sampleRate, 1);
        filter->reset();
        filter->setCutoffFrequency (600.0f);
        filter->setResonance (1.414f);
    }

    work.setSize (2, juce::jmax (1, maximumBlockSize));
}

void ModulationNoise::reset() noexcept
{
    for (auto* filter : filters)
        filter->reset();
}

size_t ModulationNoise::drawNoise (size_t numChannels, size_t numSamples) noexcept
{
    numSamples = juce::jmin (numSamples, (size_t) work.getNumSamples());

    for (size_t j = 0; j < numChannels; ++j)
        juce::tesk::RandomBlock::fillWithNextFloats (random, work.getWritePointer ((int) j), numSamples);

    return numSamples;
}

void ModulationNoise::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));

    if (block.getNumChannels() == 0)
        return;

    // The noise is drawn channel after channel, then the channels' filters run side by side.
    const auto numSamples = drawNoise (numChannels, block.getNumSamples());

    if (numChannels == 2)
    {
        float* out[2] = { work.getWritePointer (0), work.getWritePointer (1) };
        auto& left = *filters.getUnchecked (0);
        auto& right = *filters.getUnchecked (1);

        for (size_t i = 0; i < numSamples; ++i)
        {
            out[0][i] = left.processSample (out[0][i]);
            out[1][i] = right.processSample (out[1][i]);
        }
    }
    else
    {
        auto* out = work.getWritePointer (0);
        auto& filter = *filters.getUnchecked (0);

        for (size_t i = 0; i < numSamples; ++i)
            out[i] = filter.processSample (out[i]);
    }

    applyShapedNoise (block);
}

void ModulationNoise::applyShapedNoise (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));
    const auto numSamples = juce::jmin (block.getNumSamples(), (size_t) work.getNumSamples());

    if (block.getNumChannels() == 0 || numSamples == 0)
        return;

    // x + (n x) g in one pass: the noise times the signal, times the sample's gain (the same
    // for every channel), added to the signal.
    constexpr size_t runLength = 128;
    float gains[runLength];

    for (size_t runStart = 0; runStart < numSamples; runStart += runLength)
    {
        const auto run = juce::jmin (runLength, numSamples - runStart);
        TapeShaping::fillWithNextValues (gain, gains, run);

        for (size_t j = 0; j < numChannels; ++j)
        {
            const auto* n = work.getReadPointer ((int) j) + runStart;
            auto* x = block.getChannelPointer (j) + runStart;

            for (size_t k = 0; k < run; ++k)
                x[k] = x[k] + (n[k] * x[k]) * gains[k];
        }
    }
}
