#pragma once

#include "dsp/Convolution.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/SaturatingMultiModeFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <limits>

/** The playback head's frequency response in the record chain: a zero-latency convolution
    with the embedded head impulse response, then a treble shelf at 8 kHz whose gain follows
    the level (up to +6 dB of treble on quiet passages, less on loud ones).

    The impulse response is requested at construction; the convolution's own loader thread
    decodes it and builds engines in the background, and each preparation builds the engine
    for the new rate at once. Processing is in place on the audio thread and never waits. */
class HeadResponse
{
public:
    HeadResponse();

    /** The tape calls the stage in chunks of at most this many samples; the convolution is
        prepared for that length (or the host's maximum when smaller), so its cost does not
        grow with the host's buffer size. */
    static constexpr int maximumChunkLength = 128;

    void prepare (double sampleRate, int maximumBlockSize);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** True once the head impulse response is loaded and an engine is installed. */
    bool isConvolutionReady() const noexcept;

    /** True once the loader has decoded the head impulse response and built its engine for
        the prepared rate; the next process call installs it. */
    bool isResponseLoaded() const noexcept;

    /** Updates of the shelf gain happen every this many samples per channel. */
    static constexpr int updateInterval = 8;

    bool enabled = true;

private:
    void processChunk (const juce::dsp::AudioBlock<float>& block) noexcept;
    // The steps of processChunk, after the convolution, on its first one or two channels.
    void applyGain (const juce::dsp::AudioBlock<float>& head) noexcept;
    /** The envelope of the head's mono sum, per sample. */
    const float* followLevel (const juce::dsp::AudioBlock<float>& head) noexcept;
    /** The treble shelf on two channels whose gain updates fall on the same samples. */
    void shelveBothChannels (const juce::dsp::AudioBlock<float>& head, const float* side) noexcept;
    void shelveEachChannel (const juce::dsp::AudioBlock<float>& head, const float* side) noexcept;
    /** The shelf's linear gain for an envelope value; the last result is kept, since a
        steady envelope asks for the same decibels again and again. */
    float shelfGainFor (float envelopeValue) noexcept;
    /** Sets the shelf's gain unless it already has exactly this gain (the filter would then
        recompute the same coefficients and the same mix targets). */
    static void setShelfGain (juce::tesk::SaturatingMultiModeFilter& shelf, float linearGain) noexcept;
    /** Whether setShelfGain would change the shelf. */
    static bool needsShelfGain (const juce::tesk::SaturatingMultiModeFilter& shelf, float linearGain) noexcept;

    juce::tesk::Convolution convolution { 2048 };
    juce::tesk::EnvelopeFollower envelope;
    juce::OwnedArray<juce::tesk::SaturatingMultiModeFilter> shelves;
    juce::SmoothedValue<float> gain;
    juce::AudioBuffer<float> sideChain;
    int counters[2] {};
    int chunkLength = 0;
    float lastDecibels = std::numeric_limits<float>::quiet_NaN();
    float lastShelfGain = 1.0f;
};
