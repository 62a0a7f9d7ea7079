#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The tape's soft compression in the record chain: a compressor with a peak detector on the
    mid signal, a soft knee and automatic make-up gain.

    With the settings it is prepared with (threshold 0 dB, ratio 2, knee 1 dB either side) it
    leaves the signal alone while the detector stays below -1 dB, compresses 2:1 above +1 dB
    and blends the two in between. */
class DynamicsUnit
{
public:
    /** Applies the fixed settings for the sample rate, resets and switches the unit on. */
    void prepare (double newSampleRate);
    /** Recomputes the detector coefficients and retargets the settings' ramps. */
    void update();
    void reset();
    /** Compresses channel 0 and, in a two-channel block, channel 1, with one gain for both. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    bool enabled = false;

private:
    double sampleRate = 44100.0;
    std::atomic<float> thresholdDb { 0.0f }, ratio { 2.0f }, attackMs { 20.0f }, releaseMs { 200.0f },
                       kneeDb { 1.0f }, makeupDb { 0.0f };
    std::atomic<bool> autoMakeup { true };
    juce::SmoothedValue<float> outputGain, threshold, ratioValue, knee;
    bool recompute = true;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    float inverseRatio = 0.5f, kneeA = 0.0f, kneeB = 1.0f, kneeC = 0.0f, thresholdLevelDb = 0.0f;
    float envelopeLevel = 0.0f;
    /** Detector levels below this give a gain of exactly 1 (0 while it is unknown). */
    float quietLevel = 0.0f;

    static float quietLevelBelow (float kneeStartDb) noexcept;
};
