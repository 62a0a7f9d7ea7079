#include "processor/HumGenerator.h"

HumGenerator::HumGenerator()
{
    filter.setMode (juce::tesk::MultiModeStateVariableFilter::lowPass);
    filter.setCutoffFrequency (350.0f);
}

void HumGenerator::prepare (double newSampleRate, int maximumBlockSize)
{
    filter.prepare (newSampleRate, 1);
    filter.setMode (juce::tesk::MultiModeStateVariableFilter::lowPass);
    filter.setCutoffFrequency (350.0f);
    sampleRate = newSampleRate;
    updateFrequency();
    level.reset (newSampleRate, 0.05);
    autoMuteGain.reset (newSampleRate, 0.1);
    humBuffer.setSize (1, juce::jmax (0, maximumBlockSize));
}

void HumGenerator::updateFrequency() noexcept
{
    increment = (sixtyHertz ? 60.0 : 50.0) * twoPi / sampleRate;
}

void HumGenerator::process (juce::AudioBuffer<float>& buffer, bool signalPresent, int numOutputChannels) noexcept
{
    autoMuteGain.setTargetValue (signalPresent || ! autoMute ? 1.0f : 0.0f);

    const int capacity = humBuffer.getNumSamples();
    if (capacity <= 0)
        return;

    const int numChannels = juce::jlimit (0, juce::jmin (2, buffer.getNumChannels()), numOutputChannels);
    const int numSamples = buffer.getNumSamples();

    for (int start = 0; start < numSamples; start += capacity)
    {
        // Fully muted: the hum is not generated and its phase stands still.
        if (isMutedAndIdle (signalPresent))
            return;

        const int length = juce::jmin (capacity, numSamples - start);
        generatePiece (length);
        addPiece (buffer, start, length, numChannels);
    }
}

const float* HumGenerator::generateUnfiltered (bool signalPresent, int numSamples) noexcept
{
    autoMuteGain.setTargetValue (signalPresent || ! autoMute ? 1.0f : 0.0f);
    jassert (numSamples <= humBuffer.getNumSamples());

    if (isMutedAndIdle (signalPresent) || humBuffer.getNumSamples() <= 0 || numSamples <= 0)
        return nullptr;

    generatePiece (juce::jmin (numSamples, humBuffer.getNumSamples()));
    return humBuffer.getReadPointer (0);
}

void HumGenerator::addGenerated (juce::AudioBuffer<float>& buffer, int numSamples, int numOutputChannels) noexcept
{
    const int numChannels = juce::jlimit (0, juce::jmin (2, buffer.getNumChannels()), numOutputChannels);
    addPiece (buffer, 0, juce::jmin (numSamples, humBuffer.getNumSamples()), numChannels);
}

void HumGenerator::generatePiece (int numSamples) noexcept
{
    auto* hum = humBuffer.getWritePointer (0);

    // The square wave is +1 or -1, so its product with the level is the level or its
    // negation exactly; the two are written at once instead of multiplied in a second pass.
    if (! level.isSmoothing())
    {
        const float high = level.getTargetValue();
        const float low = -high;

        for (int i = 0; i < numSamples; ++i)
        {
            hum[i] = phase <= pi ? high : low;
            phase += increment;
            while (phase >= twoPi)
                phase -= twoPi;
        }

        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float gain = level.getNextValue();
        hum[i] = phase <= pi ? gain : -gain;
        phase += increment;
        while (phase >= twoPi)
            phase -= twoPi;
    }
}

void HumGenerator::addPiece (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept
{
    auto* hum = humBuffer.getWritePointer (0);
    const auto block = juce::dsp::AudioBlock<float> (humBuffer).getSubBlock (0, (size_t) numSamples);
    filter.process (block);
    autoMuteGain.process (block);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::add (buffer.getWritePointer (c, startSample), hum, numSamples);
}
