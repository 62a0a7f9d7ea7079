#include "processor/CrosstalkFilter.h"

#include "dsp/FilterCutoff.h"

CrosstalkFilter::CrosstalkFilter()
{
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* filter = filters.add (new juce::tesk::InlineFirstOrderFilter<float>());
        filter->setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    }
}

void CrosstalkFilter::prepare (double sampleRate, int maximumBlockSize)
{
    gain.reset (sampleRate, 0.05);

    const auto blockSize = juce::jmax (1, maximumBlockSize);

    for (auto* filter : filters)
    {
        filter->prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        // At low rates 5 kHz would be above half the sample rate, where the filter is unstable.
        filter->setCutoffFrequency (juce::tesk::FilterCutoff::limit (highPassFrequency, sampleRate));
        filter->reset();
    }

    work.setSize (2, blockSize);
}

void CrosstalkFilter::reset()
{
    for (auto* filter : filters)
        filter->reset();
}

void CrosstalkFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() != 2 || block.getNumSamples() == 0)
        return;

    if (! (gain.getTargetValue() > 1.58e-5f || gain.isSmoothing()))
        return;

    const auto numSamples = juce::jmin (block.getNumSamples(), (size_t) work.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
    {
        auto* out = work.getWritePointer (channel);
        juce::FloatVectorOperations::copy (out, block.getChannelPointer ((size_t) channel), (int) numSamples);

        float* channels[] = { out };
        juce::dsp::AudioBlock<float> one (channels, 1, numSamples);
        juce::dsp::ProcessContextReplacing<float> context (one);
        filters.getUnchecked (channel)->process (context);
    }

    gain.applyGain (work, (int) numSamples);

    juce::FloatVectorOperations::add (block.getChannelPointer (0), work.getReadPointer (1), (int) numSamples);
    juce::FloatVectorOperations::add (block.getChannelPointer (1), work.getReadPointer (0), (int) numSamples);
}
