#include "processor/SignalLossFilter.h"

#include "dsp/FilterCutoff.h"
#include "dsp/RandomBlock.h"

#include <cmath>

SignalLossFilter::SignalLossFilter()
{
    random.setSeedRandomly();

    for (int channel = 0; channel < 2; ++channel)
    {
        lowPass[channel].setCutoffFrequency (lowPass[channel].cutoff, sampleRate);

        auto* noise = noiseFilters.add (new juce::tesk::MultiModeStateVariableFilter());
        noise->setMode (juce::tesk::MultiModeStateVariableFilter::lowPass);
        noise->setResonance (0.707f);

        auto* shelf = shelves.add (new juce::tesk::SaturatingMultiModeFilter());
        shelf->setType (juce::tesk::SaturatingMultiModeFilter::lowShelf);
        shelf->setFrequency (100.0f);
    }
}

void SignalLossFilter::setAmount (float x) noexcept
{
    const auto lowest = std::log10 (100.0f);
    lowestCutoff = std::pow (10.0f, (std::log10 (offCutoff) - lowest) * (1.0f - x) + lowest);
}

void SignalLossFilter::setNoiseSettings (float cutoffHz, float linearShelfGain) noexcept
{
    shelfGain.store (linearShelfGain);
    settingsChanged.store (true);
    noiseCutoff.store (cutoffHz);
    settingsChanged.store (true);
}

void SignalLossFilter::applyNoiseSettings() noexcept
{
    const auto cutoff = noiseCutoff.load();
    // The shelf's response takes the square root of its gain, so a gain of 0 or less (which
    // would give NaN) is held at -100 dB.
    const auto gain = juce::jmax (shelfGain.load(), 1.0e-5f);

    for (auto* filter : noiseFilters)
        filter->setCutoffFrequency (cutoff);

    for (auto* shelf : shelves)
        shelf->setGain (gain);
}

float SignalLossFilter::getCutoff (int channel) const noexcept
{
    return lowPass[juce::jlimit (0, 1, channel)].cutoff;
}

void SignalLossFilter::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    settingsChanged.exchange (false);
    applyNoiseSettings();

    for (int channel = 0; channel < 2; ++channel)
    {
        auto& filter = lowPass[channel];
        filter.s = 0.0f;
        filter.setCutoffFrequency (juce::tesk::FilterCutoff::limit (filter.cutoff, sampleRate), sampleRate);

        auto& noise = *noiseFilters.getUnchecked (channel);
        noise.prepare (sampleRate, 1);
        noise.setMode (juce::tesk::MultiModeStateVariableFilter::lowPass);
        noise.setResonance (0.707f);
        noise.reset();

        auto& shelf = *shelves.getUnchecked (channel);
        shelf.prepare (sampleRate, 1);
        shelf.setType (juce::tesk::SaturatingMultiModeFilter::lowShelf);
        shelf.setFrequency (100.0f);
        shelf.reset();

        counters[channel] = 0;
    }

    noiseBuffer.assign ((size_t) (2 * juce::jmax (1, maximumBlockSize)), 0.0f);
}

void SignalLossFilter::reset()
{
    for (int channel = 0; channel < 2; ++channel)
    {
        lowPass[channel].s = 0.0f;
        noiseFilters.getUnchecked (channel)->reset();
        shelves.getUnchecked (channel)->reset();
    }
}

float SignalLossFilter::processOne (size_t channel, float white, float x, float highestTarget,
                                    float lowLog, float highLog) noexcept
{
    auto& filter = lowPass[channel];
    auto& counter = counters[channel];
    const auto n = noiseFilters.getUnchecked ((int) channel)->processSample (
                       shelves.getUnchecked ((int) channel)->processSample (white));

    if (counter == 0)
    {
        const auto h = juce::jlimit (0.0f, 1.0f, n);
        const auto t = h == 0.0f ? highestTarget : std::pow (10.0f, (lowLog - highLog) * h + highLog);
        const auto cutoff = lowestCutoff > t ? lowestCutoff : juce::jmin (t, highestCutoff);
        // 20 kHz is above half of rates up to 40 kHz, where the filter would be unstable.
        const auto limited = juce::tesk::FilterCutoff::limit (cutoff, sampleRate);

        // The same cutoff gives the same coefficient: skip its tan.
        if (limited != filter.cutoff)
            filter.setCutoffFrequency (limited, sampleRate);
    }

    if (++counter >= updateInterval)
        counter = 0;

    return filter.processSample (x);
}

void SignalLossFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (std::abs (lowestCutoff - offCutoff) <= 0.01f)
        return;

    if (settingsChanged.exchange (false))
        applyNoiseSettings();

    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = block.getNumSamples();
    const auto lowLog = std::log10 (1000.0f);
    const auto highLog = std::log10 (highestCutoff);
    // The noise sits at or below 0 about half the time, where the exponent is highLog itself.
    const auto highestTarget = std::pow (10.0f, highLog);

    if (numChannels == 2 && 2 * numSamples <= noiseBuffer.size())
    {
        // The noise is drawn in the order of the channel-by-channel loop below (all of channel
        // 0, then all of channel 1), and the two channels then run side by side.
        float* noiseIn[2] = { noiseBuffer.data(), noiseBuffer.data() + numSamples };

        for (auto* channelNoise : noiseIn)
        {
            juce::tesk::RandomBlock::fillWithNextFloats (random, channelNoise, numSamples);

            for (size_t i = 0; i < numSamples; ++i)
                channelNoise[i] = 2.0f * channelNoise[i] - 1.0f;
        }

        float* data[2] = { block.getChannelPointer (0), block.getChannelPointer (1) };

        for (size_t i = 0; i < numSamples; ++i)
            for (size_t j = 0; j < 2; ++j)
                data[j][i] = processOne (j, noiseIn[j][i], data[j][i], highestTarget, lowLog, highLog);
    }
    else
    {
        for (size_t j = 0; j < numChannels; ++j)
        {
            auto* data = block.getChannelPointer (j);

            for (size_t i = 0; i < numSamples; ++i)
                data[i] = processOne (j, 2.0f * random.nextFloat() - 1.0f, data[i], highestTarget, lowLog, highLog);
        }
    }

    for (auto& filter : lowPass)
        juce::dsp::util::snapToZero (filter.s);
}
