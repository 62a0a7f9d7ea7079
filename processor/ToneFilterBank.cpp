#include "processor/ToneFilterBank.h"

using juce::tesk::MultiModeStateVariableFilter;
using juce::tesk::SaturatingMultiModeFilter;

ToneFilterBank::ToneFilterBank()
{
    for (int c = 0; c < maximumChannels; ++c)
    {
        highPassFilters.add (new MultiModeStateVariableFilter());
        lowPassFilters.add (new MultiModeStateVariableFilter());
        lowShelves.add (new SaturatingMultiModeFilter());
        highShelves.add (new SaturatingMultiModeFilter());
    }
}

void ToneFilterBank::prepare (double sampleRate)
{
    for (int c = 0; c < maximumChannels; ++c)
    {
        highPassFilters[c]->prepare (sampleRate, 1);
        highPassFilters[c]->setMode (MultiModeStateVariableFilter::highPass);
        lowPassFilters[c]->prepare (sampleRate, 1);
        lowPassFilters[c]->setMode (MultiModeStateVariableFilter::lowPass);

        lowShelves[c]->prepare (sampleRate, 1);
        lowShelves[c]->setType (SaturatingMultiModeFilter::lowShelf);
        lowShelves[c]->setFrequency (bassFrequency);
        highShelves[c]->prepare (sampleRate, 1);
        highShelves[c]->setType (SaturatingMultiModeFilter::highShelf);
        highShelves[c]->setFrequency (trebleFrequency);
    }

    bass.reset (sampleRate, 0.05);
    treble.reset (sampleRate, 0.05);
    highPass.reset (sampleRate, 0.05);
    lowPass.reset (sampleRate, 0.05);

    reset();
}

void ToneFilterBank::reset() noexcept
{
    for (int c = 0; c < maximumChannels; ++c)
    {
        highPassFilters[c]->reset();
        lowPassFilters[c]->reset();
        lowShelves[c]->reset();
        highShelves[c]->reset();
    }
}

void ToneFilterBank::process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels) noexcept
{
    // Each filter holds the state of one channel, so at most two channels are filtered; in
    // mono only channel 0 is, whatever else the buffer carries.
    const bool mono = numInputChannels == 1 && numOutputChannels == 1;
    const int numChannels = juce::jmin (mono ? 1 : maximumChannels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    const bool moving = bass.isSmoothing() || treble.isSmoothing()
                     || highPass.isSmoothing() || lowPass.isSmoothing();

    if (! moving && numChannels == 2)
    {
        // The channels are independent: run each filter on both at once.
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        const auto n = (size_t) numSamples;
        SaturatingMultiModeFilter* leftShelves[] = { lowShelves[0], highShelves[0] };
        SaturatingMultiModeFilter* rightShelves[] = { lowShelves[1], highShelves[1] };
        SaturatingMultiModeFilter::processCascadePair (leftShelves, rightShelves, 2, left, right, n);
        MultiModeStateVariableFilter::processPair (*highPassFilters[0], 0, left, *highPassFilters[1], 0, right, n);
        MultiModeStateVariableFilter::processPair (*lowPassFilters[0], 0, left, *lowPassFilters[1], 0, right, n);
        return;
    }

    if (! moving)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float* channel = buffer.getWritePointer (c);
            const juce::dsp::AudioBlock<float> block (&channel, 1, (size_t) numSamples);
            lowShelves[c]->process (block);
            highShelves[c]->process (block);
            highPassFilters[c]->process (block);
            lowPassFilters[c]->process (block);
        }

        return;
    }

    float* channels[maximumChannels] = {};
    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c);

    for (int i = 0; i < numSamples; ++i)
    {
        if (highPass.isSmoothing())
        {
            const float hz = highPass.getNextValue();
            for (auto* f : highPassFilters)
                f->setCutoffFrequency (hz);
        }

        if (lowPass.isSmoothing())
        {
            const float hz = lowPass.getNextValue();
            for (auto* f : lowPassFilters)
                f->setCutoffFrequency (hz);
        }

        if (bass.isSmoothing())
        {
            const float gain = juce::Decibels::decibelsToGain (bass.getNextValue(), -100.0f);
            for (auto* f : lowShelves)
                f->setGain (gain);
        }

        if (treble.isSmoothing())
        {
            const float gain = juce::Decibels::decibelsToGain (treble.getNextValue(), -100.0f);
            for (auto* f : highShelves)
                f->setGain (gain);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float x = lowShelves[c]->processSample (channels[c][i]);
            x = highShelves[c]->processSample (x);
            x = highPassFilters[c]->processSample (x);
            channels[c][i] = lowPassFilters[c]->processSample (x);
        }
    }
}
