#pragma once

#include <juce_dsp/juce_dsp.h>

/** The tape's saturation stage of the record chain.

    For now it leaves the signal's level and shape alone. In high quality it already runs the
    signal through the oversampler chosen for the sample rate, so the latency it reports (which
    the head delays compensate) is the latency the signal really has. */
class TapeSaturation
{
public:
    TapeSaturation();

    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block);

    /** The oversampler in use: the one for the current rate in high quality, else the 1x one. */
    juce::dsp::Oversampling<float>* getActiveOversampler() const noexcept;

    /** High quality (oversampled) processing; set by the parameter update. */
    bool highQuality = true;

private:
    double sampleRate = 44100.0;
    int oversamplerIndex = 0;
    juce::OwnedArray<juce::dsp::Oversampling<float>> oversamplers;
};
