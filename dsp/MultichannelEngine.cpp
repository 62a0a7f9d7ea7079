/*
 * Builds a head and, for longer impulses, a tail ConvolutionEngine per channel, then sums their
 * outputs block by block. The constructor splits each impulse channel at headSize; processSamples
 * runs the tail into a shared one-channel scratch buffer and the head straight into the output,
 * then adds the scratch.
 */
#include "dsp/MultichannelEngine.h"

namespace juce::tesk
{

MultichannelEngine::MultichannelEngine (const juce::AudioBuffer<float>& impulse, int maxBlockSize, int maxBufferSize,
                                        int channels, int headSize, int timeSliced)
    : tailBuffer (1, juce::jmax (1, maxBlockSize)),
      irSize (impulse.getNumSamples()),
      blockSize (maxBlockSize),
      numChannels (channels),
      tailMode (maxBlockSize < headSize / 2 ? timeSliced : 0)
{
    // jmax keeps the modulo defined for an impulse without channels, for which channelData returns
    // null instead of a pointer.
    const int impulseChannels = juce::jmax (1, impulse.getNumChannels());
    auto channelData = [&impulse, impulseChannels] (int channel, int offset) -> const float*
    {
        return impulse.getNumChannels() > 0 ? impulse.getReadPointer (channel % impulseChannels) + offset : nullptr;
    };

    if (headSize <= 0)
    {
        for (int i = 0; i < numChannels; ++i)
            head.push_back (std::make_unique<ConvolutionEngine> (channelData (i, 0), irSize, maxBufferSize, false));
        return;
    }

    const int headLength = juce::jmin (headSize, irSize);

    for (int i = 0; i < numChannels; ++i)
        head.push_back (std::make_unique<ConvolutionEngine> (channelData (i, 0), headLength, maxBufferSize, false));

    if (headLength != irSize)
        for (int i = 0; i < numChannels; ++i)
            tail.push_back (std::make_unique<ConvolutionEngine> (channelData (i, headLength), irSize - headLength,
                                                                 headSize, timeSliced > 0));
}

void MultichannelEngine::reset() noexcept
{
    for (auto& e : head)
        e->reset();
    for (auto& e : tail)
        e->reset();
}

void MultichannelEngine::processSamples (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto n = juce::jmin (input.getNumChannels(), output.getNumChannels(), head.size());
    const auto len = (int) juce::jmin (input.getNumSamples(), output.getNumSamples());

    for (size_t c = 0; c < n; ++c)
    {
        const float* in = input.getChannelPointer (c);
        float* out = output.getChannelPointer (c);

        // The tail reads in before the head writes out, so the order holds when input and output
        // share memory; len must fit the tail buffer's maxBlockSize samples.
        if (! tail.empty())
        {
            float* t = tailBuffer.getWritePointer (0);
            if (tailMode == 1)
                tail[c]->processSamplesTimeSliced (in, t, len);
            else
                tail[c]->processSamplesWithAddedLatency (in, t, len);
        }

        head[c]->processSamples (in, out, len);

        if (! tail.empty())
            juce::FloatVectorOperations::add (out, tailBuffer.getReadPointer (0), len);
    }

    for (size_t c = n; c < output.getNumChannels(); ++c)
        output.getSingleChannelBlock (c).copyFrom (output.getSingleChannelBlock (0));
}

} // namespace juce::tesk
