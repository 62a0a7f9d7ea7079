#pragma once

#include "processor/DriftowlAudioProcessor.h"

#include <memory>
#include <optional>

/** Drives a DriftowlAudioProcessor as a host does: a play head with a fixed tempo, a
    prepared rate and block size, parameters set by identifier and value text, and audio
    rendered block by block. */
class ProcessorHarness
{
public:
    /** A play head that reports a tempo (or no tempo at all) in 4/4. */
    struct TempoPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override;

        std::optional<double> bpm { 120.0 };
    };

    ProcessorHarness();
    ~ProcessorHarness();

    /** Sets a parameter from its value text ("ON", "1/8 D", "-12", "2 kHz"), telling the host. */
    void set (const juce::String& parameterID, const juce::String& text);
    /** Sets a parameter to a plain value through its normalised position. */
    void setNormalised (const juce::String& parameterID, float normalisedValue);

    /** Neutral tape colouring (no wow, flutter, loop snap, hiss, hum, signal loss; young
        tape) so that echoes land exactly; MIX 100 % so that only the wet signal is heard. */
    void makeNeutral();

    void prepare (double sampleRate, int blockSize, int numInputChannels = 2);

    /** Processes the buffer in place in blocks of the prepared size (or blockSize when given). */
    void process (juce::AudioBuffer<float>& buffer, int blockSize = 0);

    /** Renders numSamples of output for an input that is an impulse of the given height at
        sample 0 on every input channel. */
    juce::AudioBuffer<float> renderImpulse (int numSamples, float height = 1.0f);

    /** Index of the largest magnitude of channel 0 in [start, end). */
    static int peakIndex (const juce::AudioBuffer<float>& buffer, int channel, int start, int end);

    DriftowlAudioProcessor& operator*() { return *processor; }
    DriftowlAudioProcessor* operator->() { return processor.get(); }

    std::unique_ptr<DriftowlAudioProcessor> processor;
    TempoPlayHead playHead;
    double sampleRate = 48000.0;
    int blockSize = 512;
};
