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
        if (autoMute && ! signalPresent && ! autoMuteGain.isSmoothing())
            return;

        processPiece (buffer, start, juce::jmin (capacity, numSamples - start), numChannels);
    }
}

void HumGenerator::processPiece (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numChannels) noexcept
{
    auto* hum = humBuffer.getWritePointer (0);

    for (int i = 0; i < numSamples; ++i)
    {
        hum[i] = phase <= pi ? 1.0f : -1.0f;
        phase += increment;
        while (phase >= twoPi)
            phase -= twoPi;
    }

    const auto block = juce::dsp::AudioBlock<float> (humBuffer).getSubBlock (0, (size_t) numSamples);
    level.process (block);
    filter.process (block);
    autoMuteGain.process (block);

    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::add (buffer.getWritePointer (c, startSample), hum, numSamples);
}
