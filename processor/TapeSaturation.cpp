#include "processor/TapeSaturation.h"

TapeSaturation::TapeSaturation()
{
    for (size_t factor = 0; factor < 3; ++factor)
        oversamplers.add (new juce::dsp::Oversampling<float> (2, factor,
                                                             juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                             false, false));
}

void TapeSaturation::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;

    for (auto* oversampler : oversamplers)
        oversampler->initProcessing ((size_t) juce::jmax (1, maximumBlockSize));

    if (sampleRate == 44100.0 || sampleRate == 48000.0)
        oversamplerIndex = 2;
    else if (sampleRate == 88200.0 || sampleRate == 96000.0)
        oversamplerIndex = 1;
    else
        oversamplerIndex = 0;

    reset();
}

void TapeSaturation::reset()
{
    for (auto* oversampler : oversamplers)
        oversampler->reset();
}

juce::dsp::Oversampling<float>* TapeSaturation::getActiveOversampler() const noexcept
{
    return oversamplers[highQuality ? oversamplerIndex : 0];
}

void TapeSaturation::process (const juce::dsp::AudioBlock<float>& block)
{
    if (! highQuality || oversamplerIndex == 0)
        return;

    // The oversampler is prepared for two channels; a mono block uses its first.
    auto* oversampler = oversamplers[oversamplerIndex];
    auto channels = block.getSubsetChannelBlock (0, juce::jmin ((size_t) 2, block.getNumChannels()));
    oversampler->processSamplesUp (channels);
    oversampler->processSamplesDown (channels);
}
