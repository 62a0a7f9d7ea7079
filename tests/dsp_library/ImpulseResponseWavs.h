#pragma once

// In-memory audio files for the impulse-response tests.
#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace irtest
{
/** A 24-bit WAV of the given channels (each a vector of samples) at the given rate. */
inline juce::MemoryBlock makeWav (const std::vector<std::vector<float>>& channels, double sampleRate, int bits = 24)
{
    const int numChannels = (int) channels.size();
    const int length = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> buffer (numChannels, length);
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, 0, channels[(size_t) c].data(), length);

    juce::MemoryBlock block;
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            new juce::MemoryOutputStream (block, false), sampleRate, (unsigned int) numChannels, bits, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, length);
    }
    return block;
}

inline std::vector<float> impulseAt (int length, int position, float value = 1.0f)
{
    std::vector<float> v ((size_t) length, 0.0f);
    v[(size_t) position] = value;
    return v;
}
} // namespace irtest
