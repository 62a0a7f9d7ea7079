#include "processor/SignalLossFilter.h"

#include "dsp/FilterCutoff.h"
#include "dsp/RandomBlock.h"

#include <cmath>

SignalLossFilter::SignalLossFilter()
{
    random.setSeedRandomly();
    updateLowestFromNoise();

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

namespace
{
    // The wandering cutoff is 10^(lowLog..highLog): 20 kHz for noise at or below 0, down to
    // 1 kHz for noise at 1.
    const auto lowLog = std::log10 (1000.0f);
    const auto highLog = std::log10 (SignalLossFilter::highestCutoff);
    const auto highestTarget = std::pow (10.0f, highLog);
}

void SignalLossFilter::setAmount (float x) noexcept
{
    const auto lowest = std::log10 (100.0f);
    lowestCutoff = std::pow (10.0f, (std::log10 (offCutoff) - lowest) * (1.0f - x) + lowest);
    updateLowestFromNoise();
}

void SignalLossFilter::updateLowestFromNoise() noexcept
{
    // The noise value where the target cutoff crosses lowestCutoff, plus a margin far wider
    // than the rounding of the target's exponent and power: any noise above it gives a target
    // below lowestCutoff, so the cutoff is lowestCutoff without computing the power. A
    // lowestCutoff of 0 or NaN gives infinity or NaN, which never skips.
    const auto crossing = (std::log10 ((double) lowestCutoff) - (double) highLog) / (double) (lowLog - highLog);
    lowestFromNoise = (float) (crossing + 1.0e-4);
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

void SignalLossFilter::moveCutoff (size_t channel, float n) noexcept
{
    const auto h = juce::jlimit (0.0f, 1.0f, n);
    float cutoff;

    if (h > lowestFromNoise)
    {
        cutoff = lowestCutoff;
    }
    else
    {
        // The noise sits at or below 0 about half the time, where the exponent is highLog itself.
        const auto t = h == 0.0f ? highestTarget : std::pow (10.0f, (lowLog - highLog) * h + highLog);
        cutoff = lowestCutoff > t ? lowestCutoff : juce::jmin (t, highestCutoff);
    }

    // 20 kHz is above half of rates up to 40 kHz, where the filter would be unstable.
    const auto limited = juce::tesk::FilterCutoff::limit (cutoff, sampleRate);
    auto& filter = lowPass[channel];

    // The same cutoff gives the same coefficient: skip its tan.
    if (limited != filter.cutoff)
        filter.setCutoffFrequency (limited, sampleRate);
}

float SignalLossFilter::processOne (size_t channel, float white, float x) noexcept
{
    auto& counter = counters[channel];
    const auto n = noiseFilters.getUnchecked ((int) channel)->processSample (
                       shelves.getUnchecked ((int) channel)->processSample (white));

    if (counter == 0)
        moveCutoff (channel, n);

    if (++counter >= updateInterval)
        counter = 0;

    return lowPass[channel].processSample (x);
}

void SignalLossFilter::processStereo (float* left, float* right, size_t numSamples) noexcept
{
    using juce::tesk::FloatPair;

    // The noise is drawn in the order of the channel-by-channel loop (all of the left
    // channel's, then all of the right's).
    float* white[2] = { noiseBuffer.data(), noiseBuffer.data() + numSamples };

    for (auto* channelNoise : white)
    {
        juce::tesk::RandomBlock::fillWithNextFloats (random, channelNoise, numSamples);

        for (size_t i = 0; i < numSamples; ++i)
            channelNoise[i] = 2.0f * channelNoise[i] - 1.0f;
    }

    // Lane 0 is the left channel, lane 1 the right: the shelf, the noise low-pass and the
    // wandering low-pass of each channel, with exactly the arithmetic of their per-sample forms.
    auto& shelfL = *shelves.getUnchecked (0);
    auto& shelfR = *shelves.getUnchecked (1);
    auto& noiseL = *noiseFilters.getUnchecked (0);
    auto& noiseR = *noiseFilters.getUnchecked (1);

    const auto shelfCoreL = shelfL.getCore(), shelfCoreR = shelfR.getCore();
    const auto mixL = shelfL.getMixTargets (0), mixR = shelfR.getMixTargets (0);
    const auto noiseCoreL = noiseL.getCore(), noiseCoreR = noiseR.getCore();

    const auto shelfG = FloatPair::of (shelfCoreL.g, shelfCoreR.g);
    const auto shelfSum = FloatPair::of (shelfCoreL.dampingPlusG, shelfCoreR.dampingPlusG);
    const auto shelfNorm = FloatPair::of (shelfCoreL.norm, shelfCoreR.norm);
    const auto low = FloatPair::of (mixL.low, mixR.low);
    const auto band = FloatPair::of (mixL.band, mixR.band);
    const auto high = FloatPair::of (mixL.high, mixR.high);
    const auto noiseG = FloatPair::of (noiseCoreL.g, noiseCoreR.g);
    const auto noiseSum = FloatPair::of (noiseCoreL.dampingPlusG, noiseCoreR.dampingPlusG);
    const auto noiseNorm = FloatPair::of (noiseCoreL.norm, noiseCoreR.norm);

    auto shelf1 = FloatPair::of (shelfL.getFirstState (0), shelfR.getFirstState (0));
    auto shelf2 = FloatPair::of (shelfL.getSecondState (0), shelfR.getSecondState (0));
    auto noise1 = FloatPair::of (noiseL.getFirstState (0), noiseR.getFirstState (0));
    auto noise2 = FloatPair::of (noiseL.getSecondState (0), noiseR.getSecondState (0));
    auto G = FloatPair::of (lowPass[0].G, lowPass[1].G);
    auto s = FloatPair::of (lowPass[0].s, lowPass[1].s);
    auto counterL = counters[0], counterR = counters[1];

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto shelved = juce::tesk::stateVariableStep (FloatPair::of (white[0][i], white[1][i]),
                                                            shelfG, shelfSum, shelfNorm, shelf1, shelf2);
        const auto boosted = low * shelved.lowPass + band * shelved.bandPass + high * shelved.highPass;
        const auto n = juce::tesk::stateVariableStep (boosted, noiseG, noiseSum, noiseNorm, noise1, noise2).lowPass;

        if (counterL == 0 || counterR == 0)
        {
            if (counterL == 0)
                moveCutoff (0, n.first());

            if (counterR == 0)
                moveCutoff (1, n.second());

            G = FloatPair::of (lowPass[0].G, lowPass[1].G);
        }

        if (++counterL >= updateInterval)
            counterL = 0;

        if (++counterR >= updateInterval)
            counterR = 0;

        const auto v = G * (FloatPair::of (left[i], right[i]) - s);
        const auto y = v + s;
        s = y + v;
        left[i] = y.first();
        right[i] = y.second();
    }

    shelfL.setState (0, shelf1.first(), shelf2.first());
    shelfR.setState (0, shelf1.second(), shelf2.second());
    noiseL.setState (0, noise1.first(), noise2.first());
    noiseR.setState (0, noise1.second(), noise2.second());
    lowPass[0].s = s.first();
    lowPass[1].s = s.second();
    counters[0] = counterL;
    counters[1] = counterR;
}

void SignalLossFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (std::abs (lowestCutoff - offCutoff) <= 0.01f)
        return;

    if (settingsChanged.exchange (false))
        applyNoiseSettings();

    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = block.getNumSamples();

    if (numChannels == 2 && 2 * numSamples <= noiseBuffer.size()
        && ! shelves.getUnchecked (0)->isMixSmoothing (0) && ! shelves.getUnchecked (1)->isMixSmoothing (0))
    {
        processStereo (block.getChannelPointer (0), block.getChannelPointer (1), numSamples);
    }
    else if (numChannels == 2 && 2 * numSamples <= noiseBuffer.size())
    {
        // The shelves' weights are ramping (for 0.05 s after a new noise setting): the same
        // order of draws, per sample.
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
                data[j][i] = processOne (j, noiseIn[j][i], data[j][i]);
    }
    else
    {
        for (size_t j = 0; j < numChannels; ++j)
        {
            auto* data = block.getChannelPointer (j);

            for (size_t i = 0; i < numSamples; ++i)
                data[i] = processOne (j, 2.0f * random.nextFloat() - 1.0f, data[i]);
        }
    }

    for (auto& filter : lowPass)
        juce::dsp::util::snapToZero (filter.s);
}
