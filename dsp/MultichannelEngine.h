#pragma once

#include "dsp/ConvolutionEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace juce::tesk
{

/** Zero-latency convolution of several channels: per channel a head engine over the first
    headSize samples of the impulse (block size maxBufferSize, zero latency) and, when the
    impulse is longer, a tail engine over the rest with a block of headSize samples, whose
    block of latency lines up with the head's length. Channel i convolves with impulse
    channel i modulo the impulse's channel count; extra output channels copy channel 0. */
class MultichannelEngine
{
public:
    MultichannelEngine (const juce::AudioBuffer<float>& impulse, int maxBlockSize, int maxBufferSize,
                        int numChannels, int headSize, int timeSliced);

    void reset() noexcept;
    void processSamples (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;

    int getImpulseSize() const noexcept { return irSize; }
    int getNumChannels() const noexcept { return numChannels; }
    bool hasTail() const noexcept { return ! tail.empty(); }
    bool isTailTimeSliced() const noexcept { return tailMode == 1; }

private:
    std::vector<std::unique_ptr<ConvolutionEngine>> head, tail;
    juce::AudioBuffer<float> tailBuffer;
    int irSize, blockSize, numChannels, tailMode;
};

} // namespace juce::tesk
