/*
 * Runs the wet-path stages over a buffer that the stages change in place, never letting a stage
 * see more samples than prepare gave it. prepare must run first: it sets the piece size and
 * readies every stage for that size and rate. process clamps the channel counts to two, then hands
 * processPiece either the caller's buffers or non-owning views over slices of them.
 */
#include "processor/TapeEngine.h"

void TapeEngine::prepare (double sampleRate, int newMaximumBlockSize)
{
    // A negative size becomes 0, and process then returns at once until prepare is called again
    // with a positive size.
    maximumBlockSize = juce::jmax (0, newMaximumBlockSize);

    tapeDelay.prepare (sampleRate, maximumBlockSize);
    ducker.prepare (sampleRate, maximumBlockSize);
    toneFilterBank.prepare (sampleRate);
    outputStage.prepare (sampleRate);
    humGenerator.prepare (sampleRate, maximumBlockSize);
    loopSnap.prepare (sampleRate);
}

void TapeEngine::reset() noexcept
{
    tapeDelay.reset();
    toneFilterBank.reset();
    ducker.reset();
    loopSnap.reset();
}

void TapeEngine::process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer,
                          int numInputChannels, int numOutputChannels,
                          bool drySignalPresent, bool inputSignalPresent) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // Only the first two channels take part, however many the host offers.
    const int numChannels = juce::jmin (maximumChannels, buffer.getNumChannels());
    const int numIn = juce::jlimit (0, numChannels, numInputChannels);
    const int numOut = juce::jlimit (0, numChannels, numOutputChannels);
    // Dry channels are limited by the input count and by what the dry buffer holds: numIn 2 with a
    // one-channel dry buffer gives 1.
    const int numDryChannels = juce::jlimit (0, juce::jmin (maximumChannels, dryBuffer.getNumChannels()), numIn);
    const int numSamples = buffer.getNumSamples();
    const int numDrySamples = dryBuffer.getNumSamples();

    if (maximumBlockSize <= 0 || numChannels <= 0 || numSamples <= 0)
        return;

    // A block that fits, with no channels beyond those that take part: the buffers themselves
    // are the views.
    if (numSamples <= maximumBlockSize && buffer.getNumChannels() == numChannels
        && dryBuffer.getNumChannels() == numDryChannels && numDrySamples >= numSamples)
    {
        processPiece (buffer, dryBuffer, numIn, numOut, drySignalPresent, inputSignalPresent);
        return;
    }

    // Zero-initialised, so slots past the channels in use stay null.
    float* channels[maximumChannels] = {};
    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c);

    float* dryChannels[maximumChannels] = {};
    for (int c = 0; c < numDryChannels; ++c)
        dryChannels[c] = const_cast<float*> (dryBuffer.getReadPointer (c));

    // Views of at most the prepared size over the block (they refer to the caller's memory
    // and allocate nothing for two channels).
    for (int start = 0; start < numSamples; start += maximumBlockSize)
    {
        const int length = juce::jmin (maximumBlockSize, numSamples - start);
        // With 1000 samples, pieces of 512 and 600 dry samples, the pieces are (0, 512, dry 512)
        // and (512, 488, dry 88). A dry buffer ending before start gives an empty, channel-less
        // dry piece.
        const int dryLength = juce::jlimit (0, length, numDrySamples - start);

        juce::AudioBuffer<float> piece (channels, numChannels, start, length);
        const juce::AudioBuffer<float> dryPiece (dryChannels, dryLength > 0 ? numDryChannels : 0,
                                                 dryLength > 0 ? start : 0, dryLength);

        processPiece (piece, dryPiece, numIn, numOut, drySignalPresent, inputSignalPresent);
    }
}

void TapeEngine::processPiece (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer,
                               int numInputChannels, int numOutputChannels,
                               bool drySignalPresent, bool inputSignalPresent) noexcept
{
    loopSnap.process (juce::dsp::AudioBlock<float> (buffer));
    tapeDelay.process (buffer, numInputChannels, numOutputChannels, drySignalPresent);
    ducker.process (buffer, dryBuffer, numInputChannels, numOutputChannels);
    humGenerator.process (buffer, drySignalPresent || inputSignalPresent, numOutputChannels);
    toneFilterBank.process (buffer, numInputChannels, numOutputChannels);
    outputStage.process (buffer, numOutputChannels);
}
