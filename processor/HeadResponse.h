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

    /** Updates of the shelf gain happen every this many samples per channel. */
    static constexpr int updateInterval = 8;

    bool enabled = true;

private:
    /** A mix weight of the shelf, moving linearly to each new target over a fixed number of
        samples: the filter library's SmoothedGain step for step (its value, target, step and
        countdown are kept here so that two channels' weights can advance side by side). */
    struct MixRamp
    {
        float current = 0.0f, target = 0.0f, step = 0.0f;
        int countdown = 0;

        void jumpTo (float value) noexcept { current = target = value; countdown = 0; }
        void setTarget (float newTarget, int steps) noexcept;
        float next() noexcept;
    };

    /** The state-variable step as a matrix: with the core's g, damping plus g (d) and
        normaliser (h), one step takes the integrator states to
            z1' = (1 - 2 g h d) z1 - 2 g h z2 + 2 g h x
            z2' = 2 g (1 - g h d) z1 + (1 - 2 g^2 h) z2 + 2 g^2 h x,
        the same linear map as the step's chain of operations, but each new state is two
        products and two sums away from the old ones instead of eight operations. */
    struct StateStep
    {
        float z1FromZ1, z1FromZ2, z1FromX, z2FromZ1, z2FromZ2, z2FromX;
        /** Two steps at once: the matrix squared, and the first sample's weights through the
            second step (the second sample's are z1FromX and z2FromX). */
        float z1FromZ1Twice, z1FromZ2Twice, z2FromZ1Twice, z2FromZ2Twice, z1FromFirstX, z2FromFirstX;

        static StateStep of (const juce::tesk::SaturatingMultiModeFilter::Core& core) noexcept;
    };

    /** One channel's shelf: the linear gain its coefficients were computed for, the
        state-variable core of that gain and its step matrix, its two integrator states and
        its three mix weights (low, band and high pass). */
    struct ShelfChannel
    {
        float gain = 1.0f;
        juce::tesk::SaturatingMultiModeFilter::Core core {};
        StateStep stateStep {};
        float z1 = 0.0f, z2 = 0.0f;
        MixRamp mix[3];
    };

    void processChunk (const juce::dsp::AudioBlock<float>& block) noexcept;
    /** The shelf's linear gain for an envelope value; the last result is kept, since a
        steady envelope asks for the same decibels again and again. */
    float shelfGainFor (float envelopeValue) noexcept;
    /** Gives a channel the shelf for a gain unless it already has exactly this gain: the core
        at once, and new targets for the mix weights. */
    void setShelfGain (ShelfChannel& channel, float linearGain) noexcept;
    /** Sets shelfDesign to a gain and reads its core, step matrix and mix targets. */
    void designShelf (float linearGain) noexcept;
    /** The channel's states cleared and its mix weights at their targets. */
    void resetShelf (ShelfChannel& channel) noexcept;
    /** Both channels' shelves over samples whose coefficients do not change. */
    void runShelvesTogether (float* left, float* right, int numSamples) noexcept;
    /** Fills shelfLanes from the two channels' present coefficients. */
    void buildShelfLanes() noexcept;
    /** One channel's shelf over samples whose coefficients do not change. */
    static void runShelf (ShelfChannel& channel, float* data, int numSamples) noexcept;

    juce::tesk::Convolution convolution { 2048 };
    juce::tesk::EnvelopeFollower envelope;
    /** Computes the shelf's coefficients for a gain (at 8 kHz, Q 0.707); the channels keep
        their own states and mix weights. */
    juce::tesk::SaturatingMultiModeFilter shelfDesign;
    /** What shelfDesign gives for its present gain, read once per new gain for both channels. */
    juce::tesk::SaturatingMultiModeFilter::Core designCore {};
    StateStep designStep {};
    juce::tesk::SaturatingMultiModeFilter::Mix designTargets {};
    ShelfChannel shelves[2];
    /** The two channels' coefficients laid out as the side-by-side run loads them (rows of
        (left, right, left, right) and the like), rebuilt only after the coefficients change. */
    alignas (16) float shelfLanes[21][4] {};
    bool shelfLanesValid = false;
    int mixRampSteps = 0;
    juce::SmoothedValue<float> gain;
    juce::AudioBuffer<float> sideChain;
    int counters[2] {};
    int chunkLength = 0;
    float lastDecibels = std::numeric_limits<float>::quiet_NaN();
    float lastShelfGain = 1.0f;
};
