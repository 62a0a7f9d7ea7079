#include "processor/HeadResponse.h"

#include <DriftOwlResources.h>

#include <cmath>

HeadResponse::HeadResponse()
{
    envelope.setAttackTime (150.0f);
    envelope.setReleaseTime (500.0f);
    envelope.updateAttackRelease();
    envelope.setInputGain (6.0f);

    for (int channel = 0; channel < 2; ++channel)
        shelves.add (new juce::tesk::SaturatingMultiModeFilter());

    // Trimmed, made minimum phase (no delay of its own) and normalised on the loader thread.
    convolution.loadImpulseResponse (DriftOwlResources::Head1_FrequencyResponse_wav,
                                     DriftOwlResources::Head1_FrequencyResponse_wavSize,
                                     1, 441000, 1, 1);

    // No ramp length yet, so this sets the value at once; the first preparation glides it
    // down to unity.
    gain.setTargetValue (std::pow (10.0f, 0.665f));
}

void HeadResponse::prepare (double sampleRate, int maximumBlockSize)
{
    chunkLength = juce::jlimit (1, maximumChunkLength, maximumBlockSize);

    convolution.setCrossfade (0.01, 0.0);
    convolution.prepare ({ sampleRate, (juce::uint32) chunkLength, 2 });
    convolution.reset();

    // Set before preparing, so that the preparation's reset lands the mix weights on the
    // shelf at once instead of gliding there from the filter's default type.
    for (auto* shelf : shelves)
    {
        shelf->setType (juce::tesk::SaturatingMultiModeFilter::highShelf);
        shelf->setFrequency (8000.0f);
        shelf->setQ (0.707f);
        shelf->prepare (sampleRate, 1);
    }

    envelope.prepare (sampleRate);
    envelope.reset (0.0f);

    gain.reset (sampleRate, 0.05);
    gain.setTargetValue (1.0f);

    sideChain.setSize (1, chunkLength);
    sideChain.clear();
    counters[0] = counters[1] = 0;
}

void HeadResponse::reset()
{
    convolution.reset();
    envelope.reset (0.0f);

    for (auto* shelf : shelves)
        shelf->reset();

    counters[0] = counters[1] = 0;
}

bool HeadResponse::isConvolutionReady() const noexcept
{
    return convolution.hasEngine() && convolution.getLoadState() == juce::tesk::Convolution::LoadState::loaded;
}

bool HeadResponse::isResponseLoaded() const noexcept
{
    return convolution.getLoadState() == juce::tesk::Convolution::LoadState::loaded;
}

void HeadResponse::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Before the first preparation, or without an engine, the signal passes unchanged.
    if (! enabled || chunkLength == 0 || ! convolution.hasEngine() || block.getNumChannels() == 0)
        return;

    const auto numSamples = block.getNumSamples();

    for (size_t start = 0; start < numSamples; start += (size_t) chunkLength)
        processChunk (block.getSubBlock (start, juce::jmin ((size_t) chunkLength, numSamples - start)));
}

void HeadResponse::processChunk (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    auto head = block.getSubsetChannelBlock (0, numChannels);

    convolution.processSamples (head, head, false);
    applyGain (head);
    const auto* side = followLevel (head);

    // Quiet passages get up to +6 dB of treble above 8 kHz; each unit of envelope takes 18 dB
    // away. The shelf is recomputed every updateInterval samples per channel.
    if (numChannels == 2 && counters[0] == counters[1])
        shelveBothChannels (head, side);
    else
        shelveEachChannel (head, side);
}

void HeadResponse::applyGain (const juce::dsp::AudioBlock<float>& head) noexcept
{
    if (gain.isSmoothing())
    {
        for (size_t i = 0; i < head.getNumSamples(); ++i)
        {
            const auto g = gain.getNextValue();

            for (size_t c = 0; c < head.getNumChannels(); ++c)
                head.getChannelPointer (c)[i] *= g;
        }
    }
    else if (gain.getTargetValue() != 1.0f)
    {
        head.multiplyBy (gain.getTargetValue());
    }
}

const float* HeadResponse::followLevel (const juce::dsp::AudioBlock<float>& head) noexcept
{
    // The envelope follows the mono sum of what the head plays.
    const auto numSamples = (int) head.getNumSamples();
    auto* side = sideChain.getWritePointer (0);

    if (head.getNumChannels() == 2)
    {
        const auto* __restrict left = head.getChannelPointer (0);
        const auto* __restrict right = head.getChannelPointer (1);
        auto* __restrict sum = side;

        for (int i = 0; i < numSamples; ++i)
            sum[i] = (left[i] + right[i]) * 0.5f;
    }
    else
    {
        juce::FloatVectorOperations::copy (side, head.getChannelPointer (0), numSamples);
    }

    auto sideBlock = juce::dsp::AudioBlock<float> (sideChain).getSubBlock (0, (size_t) numSamples);
    envelope.process (sideBlock, sideBlock);
    return side;
}

void HeadResponse::shelveBothChannels (const juce::dsp::AudioBlock<float>& head, const float* side) noexcept
{
    // Both channels update at the same samples with the same gain: compute it once per update
    // and run the two shelves side by side through the updates.
    const auto numSamples = (int) head.getNumSamples();
    jassert (numSamples <= maximumChunkLength);
    const int firstUpdate = (updateInterval - counters[0]) % updateInterval;
    float gains[maximumChunkLength / updateInterval + 1];
    int numUpdates = 0;

    for (int i = firstUpdate; i < numSamples; i += updateInterval)
        gains[numUpdates++] = shelfGainFor (side[i]);

    juce::tesk::SaturatingMultiModeFilter::processPairFollowingGain (*shelves.getUnchecked (0), 0, head.getChannelPointer (0),
                                                                     *shelves.getUnchecked (1), 0, head.getChannelPointer (1),
                                                                     (size_t) numSamples, gains, (size_t) firstUpdate,
                                                                     (size_t) updateInterval);
    counters[0] = counters[1] = (counters[0] + numSamples) % updateInterval;
}

void HeadResponse::shelveEachChannel (const juce::dsp::AudioBlock<float>& head, const float* side) noexcept
{
    const auto numSamples = (int) head.getNumSamples();

    for (size_t c = 0; c < head.getNumChannels(); ++c)
    {
        auto* shelf = shelves.getUnchecked ((int) c);
        auto* data = head.getChannelPointer (c);
        auto& counter = counters[c];

        for (int i = 0; i < numSamples; ++i)
        {
            if (counter == 0)
                setShelfGain (*shelf, shelfGainFor (side[i]));

            data[i] = shelf->processSample (data[i]);

            if (++counter >= updateInterval)
                counter = 0;
        }
    }
}

float HeadResponse::shelfGainFor (float envelopeValue) noexcept
{
    const auto db = 6.0f - 18.0f * juce::jlimit (0.0f, 2.0f, envelopeValue);

    if (db != lastDecibels)
    {
        lastDecibels = db;
        lastShelfGain = juce::Decibels::decibelsToGain (db, -100.0f);
    }

    return lastShelfGain;
}

bool HeadResponse::needsShelfGain (const juce::tesk::SaturatingMultiModeFilter& shelf, float linearGain) noexcept
{
    return linearGain != shelf.getGain() || shelf.isBiquadMode();
}

void HeadResponse::setShelfGain (juce::tesk::SaturatingMultiModeFilter& shelf, float linearGain) noexcept
{
    if (needsShelfGain (shelf, linearGain))
        shelf.setGain (linearGain);
}
