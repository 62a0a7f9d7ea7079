#pragma once

#include "dsp/EnvelopeFollower.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The splice of a tape loop passing the heads: every 1.2 s a short bump delays the input by
    up to `depth` milliseconds per unit of bump and dips its level by four times the delay in
    milliseconds (silence from 0.25 ms on).

    With depth 0 the stage is bypassed; otherwise it delays the signal by one sample between
    the dips. The dips stay 1.2 s apart whatever the block size. */
class LoopSnap
{
public:
    LoopSnap();

    /** Sizes the one-second ring (allocating) and restarts the dip period. */
    void prepare (double newSampleRate);

    /** The next dip comes one period from now; the ring keeps its content. */
    void reset() noexcept;

    /** Processes the first one or two channels of the block in place. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Milliseconds of delay per unit of the bump (0 .. 5); 0 bypasses the stage. */
    void setDepth (float ms) noexcept { depth.setTargetValue (ms); }

    int getPeriod() const noexcept    { return period; }
    float getDepth() const noexcept   { return depth.getTargetValue(); }

private:
    /** The first one or two channels of a block and their rings. */
    struct Channels
    {
        float* rings[2] {};
        float* data[2] {};
        int count = 0;
    };

    /** Whether the envelope is at rest for silence (see EnvelopeFollower::isAtRestFor), with
        its answer at rest in rest. */
    bool isEnvelopeAtRest (float& rest) noexcept;
    /** Samples i .. i + quiet - 1 with the envelope at rest at e ms; returns the sample after. */
    int delayAtRest (const Channels& channels, int i, int quiet, float e) noexcept;
    /** A run of samples from i on, the envelope stepped with them; returns the sample after. */
    int delayFollowingEnvelope (const Channels& channels, int i, int numSamples, float depthMs) noexcept;
    /** Whether every delay envelopeRun[k] x depthMs of a run is exactly +0. */
    static bool isExactlyZero (const float* envelopeRun, int runLength, float depthMs) noexcept;
    /** One sample delayed by e ms (scaled by the depth), its level dipped accordingly. */
    void delaySample (const Channels& channels, int i, float e) noexcept;
    /** The stage at rest with an envelope of exactly 0: every channel delayed by one sample,
        numSamples samples from start, advancing writeIndex and counter. */
    void delayOneSample (float* const* rings, float* const* channels, int numChannels,
                         int start, int numSamples) noexcept;

    /** delayOneSample's run of n samples of one channel x, ring pointing at its write
        position (at least 1, so that ring[-1] is the input before the run). */
    static void delayRun (float* ring, float* x, int n) noexcept;

    juce::AudioBuffer<float> ring;
    double sampleRate = 44100.0;
    int writeIndex = 0;
    juce::tesk::EnvelopeFollower envelope;
    // Whether the envelope was found at rest since it last ran, and its answer there.
    bool restKnown = false;
    float restOutput = 0.0f;
    juce::SmoothedValue<float> depth { 0.0f };
    int counter = 0;
    int period = 88200;
};
