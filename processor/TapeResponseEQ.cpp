#include "processor/TapeResponseEQ.h"

#include <cmath>

TapeResponseEQ::TapeResponseEQ()
{
    for (auto& channelFilters : filters)
    {
        for (int band = 0; band < numBands; ++band)
        {
            auto* filter = channelFilters.add (new juce::tesk::SaturatingMultiModeFilter());
            filter->setType (types[band]);
            filter->setFrequency ((float) frequencies[band]);
            filter->setQ (qs[band]);
            filter->setGain (bandGain (gainsDb[band]));
        }
    }
}

float TapeResponseEQ::bandGain (float dB) noexcept
{
    // The bell and shelf responses take the square root of the gain: a gain of 0 would give an
    // infinite damping (bell) or a division by zero (shelves). -100 dB is the quietest gain the
    // product uses, so that is where the bands stop.
    return std::pow (10.0f, juce::jmax (dB, -100.0f) / 20.0f);
}

void TapeResponseEQ::prepare (double sampleRate)
{
    for (auto& channelFilters : filters)
    {
        for (auto* filter : channelFilters)
        {
            filter->prepare (sampleRate, 1);
            filter->reset();
        }
    }
}

void TapeResponseEQ::reset()
{
    for (auto& channelFilters : filters)
        for (auto* filter : channelFilters)
            filter->reset();
}

void TapeResponseEQ::setAmount (float newAmount)
{
    amount = newAmount;

    // Both channels' bands have the same settings: the right channel takes the coefficients
    // the left one computes.
    for (int band = 0; band < numBands; ++band)
    {
        auto* left = filters[0].getUnchecked (band);
        left->setGain (bandGain (amount * gainsDb[band]));
        filters[1].getUnchecked (band)->copyCoefficientsFrom (*left);
    }
}

void TapeResponseEQ::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (amount == 0.0f || block.getNumChannels() == 0 || block.getNumSamples() == 0)
        return;

    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());

    if (numChannels == 2)
    {
        // The channels are independent: run every band on both at once.
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);

        juce::tesk::SaturatingMultiModeFilter::processCascadePair (filters[0].getRawDataPointer(),
                                                                   filters[1].getRawDataPointer(),
                                                                   numBands, left, right, block.getNumSamples());
    }
    else
    {
        for (auto* filter : filters[0])
            filter->process (block.getSingleChannelBlock (0));
    }

    const auto trimDb = -5.0f * amount;
    const auto trim = trimDb > -100.0f ? std::pow (10.0f, trimDb / 20.0f) : 0.0f;
    block.getSubsetChannelBlock (0, numChannels).multiplyBy (trim);
}
