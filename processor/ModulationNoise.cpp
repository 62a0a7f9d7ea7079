#include "processor/ModulationNoise.h"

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

void ModulationNoise::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, juce::jmax ((size_t) 1, block.getNumChannels()));
    const auto numSamples = juce::jmin (block.getNumSamples(), (size_t) work.getNumSamples());

    if (block.getNumChannels() == 0 || numSamples == 0)
        return;

    for (size_t j = 0; j < numChannels; ++j)
    {
        auto* in = block.getChannelPointer (j);
        auto* out = work.getWritePointer ((int) j);
        auto& filter = *filters.getUnchecked ((int) j);

        for (size_t i = 0; i < numSamples; ++i)
            out[i] = filter.processSample (random.nextFloat()) * in[i];
    }

    juce::dsp::AudioBlock<float> workBlock (work.getArrayOfWritePointers(), numChannels, numSamples);
    workBlock.multiplyBy (gain);

    for (size_t j = 0; j < numChannels; ++j)
        juce::FloatVectorOperations::add (block.getChannelPointer (j), work.getReadPointer ((int) j), (int) numSamples);
}
