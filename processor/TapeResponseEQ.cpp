#include "processor/TapeResponseEQ.h"
#include "dsp/FloatQuad.h"

#include <cmath>

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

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

        if (canRunMaps())
        {
            updateMaps();
            processWithMaps (left, right, block.getNumSamples());
        }
        else
        {
            juce::tesk::SaturatingMultiModeFilter::processCascadePair (filters[0].getRawDataPointer(),
                                                                       filters[1].getRawDataPointer(),
                                                                       numBands, left, right, block.getNumSamples());
        }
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

bool TapeResponseEQ::canRunMaps() const noexcept
{
    for (int band = 0; band < numBands; ++band)
    {
        const auto& a = *filters[0].getUnchecked (band);
        const auto& b = *filters[1].getUnchecked (band);
        const auto coreA = a.getCore(), coreB = b.getCore();
        const auto mixA = a.getMixTargets (0), mixB = b.getMixTargets (0);

        if (a.isSaturating() || b.isSaturating() || a.isMixSmoothing (0) || b.isMixSmoothing (0)
            || coreA.g != coreB.g || coreA.dampingPlusG != coreB.dampingPlusG || coreA.norm != coreB.norm
            || mixA.low != mixB.low || mixA.band != mixB.band || mixA.high != mixB.high)
            return false;
    }

    return true;
}

void TapeResponseEQ::updateMaps() noexcept
{
    for (int pair = 0; pair < numBands / 2; ++pair)
    {
        const auto& first = *filters[0].getUnchecked (2 * pair);
        const auto& second = *filters[0].getUnchecked (2 * pair + 1);
        const auto a = first.getCore(), b = second.getCore();
        const auto mixA = first.getMixTargets (0), mixB = second.getMixTargets (0);
        const float key[] { a.g, a.dampingPlusG, a.norm, mixA.low, mixA.band, mixA.high,
                            b.g, b.dampingPlusG, b.norm, mixB.low, mixB.band, mixB.high };

        pairMaps[pair].update (key, 12, [&] (double x, double* z)
        {
            using juce::tesk::stateVariableStepInDouble;
            const auto y = stateVariableStepInDouble (x, z[0], z[1], a.g, a.dampingPlusG, a.norm, mixA.low, mixA.band, mixA.high);
            return stateVariableStepInDouble (y, z[2], z[3], b.g, b.dampingPlusG, b.norm, mixB.low, mixB.band, mixB.high);
        });
    }
}

void TapeResponseEQ::processWithMaps (float* left, float* right, size_t numSamples) noexcept
{
    using juce::tesk::FloatQuad;
    using Map = juce::tesk::FourSampleMap<4>;
    constexpr int numPairs = numBands / 2;

    const Map::Loaded maps[numPairs] { Map::Loaded (pairMaps[0]), Map::Loaded (pairMaps[1]), Map::Loaded (pairMaps[2]) };
    float* const channels[] { left, right };
    FloatQuad states[2][numPairs];

    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (int pair = 0; pair < numPairs; ++pair)
        {
            const auto& a = *filters[ch].getUnchecked (2 * pair);
            const auto& b = *filters[ch].getUnchecked (2 * pair + 1);
            states[ch][pair] = FloatQuad::of (a.getFirstState (0), a.getSecondState (0), b.getFirstState (0), b.getSecondState (0));
        }
    }

    // Four samples per step of each pair of bands: every recursion waits on one step per four
    // samples instead of four, and the two channels' steps overlap. One pair after the other
    // over the block keeps each loop short enough for the processor to overlap its steps.
    const auto whole = numSamples - numSamples % 4;

    for (int pair = 0; pair < numPairs; ++pair)
    {
        for (size_t i = 0; i < whole; i += 4)
        {
            for (size_t ch = 0; ch < 2; ++ch)
                maps[pair].step (FloatQuad::load (channels[ch] + i), states[ch][pair]).store (channels[ch] + i);
        }
    }

    // The last samples one at a time through the bands' own steps; then the states go back to
    // the filters, which settle them.
    for (size_t ch = 0; ch < 2; ++ch)
    {
        float z1[numBands], z2[numBands];
        juce::tesk::SaturatingMultiModeFilter::Core cores[numBands];
        juce::tesk::SaturatingMultiModeFilter::Mix mixes[numBands];

        for (int band = 0; band < numBands; ++band)
        {
            const auto& filter = *filters[ch].getUnchecked (band);
            cores[band] = filter.getCore();
            mixes[band] = filter.getMixTargets (0);
            z1[band] = states[ch][band / 2].lane (2 * (band % 2));
            z2[band] = states[ch][band / 2].lane (2 * (band % 2) + 1);
        }

        auto* data = channels[ch];

        for (size_t i = whole; i < numSamples; ++i)
        {
            auto x = data[i];

            for (int band = 0; band < numBands; ++band)
            {
                const auto& k = cores[band];
                const auto y = juce::tesk::stateVariableStep (x, k.g, k.dampingPlusG, k.norm, z1[band], z2[band]);
                x = mixes[band].low * y.lowPass + mixes[band].band * y.bandPass + mixes[band].high * y.highPass;
            }

            data[i] = x;
        }

        for (int band = 0; band < numBands; ++band)
            filters[ch].getUnchecked (band)->setState (0, z1[band], z2[band]);
    }
}
