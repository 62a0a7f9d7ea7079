#pragma once

#include "dsp/EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Lowers the wet signal under the dry input: the gain is 1 minus the amount times the dry
    level's envelope, applied to every channel or to the mid signal only. */
class Ducker
{
public:
    Ducker();

    /** Sizes the gain buffer (allocating) and sets up the envelope for the rate. */
    void prepare (double sampleRate, int maximumBlockSize);

    /** The envelope starts again from silence. */
    void reset() noexcept;

    /** Ducks the first numOutputChannels channels of buffer (at most two) by the level of the
        first numInputChannels channels of dryBuffer (their mean). dryBuffer is only read; a
        dry sample it does not have counts as silence. */
    void process (juce::AudioBuffer<float>& buffer, const juce::AudioBuffer<float>& dryBuffer,
                  int numInputChannels, int numOutputChannels) noexcept;

    /** Ducking amount, 0 .. 1, reached over 0.05 s. */
    void setAmount (float newAmount) noexcept { amount.setTargetValue (newAmount); }
    /** Attack and release of the dry level's envelope in milliseconds. */
    void setTimes (float attackMs, float releaseMs) noexcept;
    /** Duck only the mid signal (true) or every channel (false). */
    void setMidOnly (bool shouldDuckMidOnly) noexcept { midOnly = shouldDuckMidOnly ? 1 : 0; }

    // The settings in force (the targets of ramps), for inspection.
    float getAmount() const noexcept       { return amount.getTargetValue(); }
    float getAttackTime() const noexcept   { return envelope.getAttackTime(); }
    float getReleaseTime() const noexcept  { return envelope.getReleaseTime(); }
    bool isMidOnly() const noexcept        { return midOnly != 0; }

private:
    /** The side chain of numSamples samples into sum: the dry channel(s) (second may be null)
        times inverseCount. */
    static void sideChain (const float* first, const float* second, float inverseCount, float* sum, int numSamples) noexcept;
    /** With the amount at rest: turns the envelope in the gain buffer into the gains and ducks
        the first channels channels of out from start on by them (-1: the mid signal of two). */
    void duckSteadily (float* const* out, int channels, int start, int numSamples) noexcept;
    /** Ducks the mid signal of the pair by the gains. */
    static void duckMid (float* left, float* right, const float* gains, int numSamples) noexcept;

    juce::SmoothedValue<float> amount { 0.0f };
    juce::tesk::EnvelopeFollower envelope;
    int midOnly = 0;

public:
    /** The gain applied to each sample of the last block, for the meters (one channel of the
        prepared maximum; a longer block wraps around to its start). */
    juce::AudioBuffer<float> duckGain;
};
