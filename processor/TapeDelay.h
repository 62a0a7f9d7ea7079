#pragma once

#include "dsp/ExponentialRamp.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/StateVariableLanes.h"
#include "processor/TapeCharacter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

/** The tape loop: 2.5 s of stereo tape, one record point and three playback heads.

    Each block is played back through the three heads (delay, pan, gain, on/off, high-pass and
    low-pass per head); the input minus the fed-back head sum is coloured by the tape chain of
    the base class and recorded; the normalised head sum replaces the block (the wet signal).
    Varispeed scales every head delay by a speed ratio and a sine or triangle modulation, and an
    erase wipes the tape between two short fades.

    Everything runs on the audio thread, except setHeadDelay and requestErase, which may be
    called from any thread. */
class TapeDelay : public TapeCharacter
{
public:
    static constexpr int numHeads = 3;
    /** The record signal is processed in chunks of at most this many samples. */
    static constexpr int chunkLength = 128;

    TapeDelay();

    void prepare (double newSampleRate, int maximumBlockSize);
    void reset();

    /** Replaces the first numOutputChannels channels of buffer with the wet signal. With one
        input channel every output channel records channel 0. */
    void process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                  bool drySignalPresent) noexcept;

    // Head controls; head index 0 .. 2 (other indices are ignored).
    void setHeadActive (int head, bool shouldBeActive) noexcept;
    void setHeadGain (int head, float newGain) noexcept;
    void setHeadPan (int head, float newPan) noexcept;
    void setHeadHighPass (int head, float hz) noexcept;
    void setHeadLowPass (int head, float hz) noexcept;
    /** Stores the head's delay in samples; the next block takes it over. Any thread. */
    void setHeadDelay (int head, float samples) noexcept;

    /** Cutoff in Hz of the low-pass that glides every delay change (varispeed smoothing). */
    void setDelaySmoothing (float hz) noexcept;
    void setSpeed (float ratio) noexcept;
    void setModulationFrequency (float hz) noexcept;
    void updatePhaseIncrement() noexcept;
    void setModulationDepth (float depth) noexcept;
    /** 0 sine, anything else triangle. */
    void setModulationWaveform (int index) noexcept  { waveform = index; }
    /** Feedback amount, 0 .. 3. */
    void setSustain (float amount) noexcept;
    /** Fades out, clears the tape and fades in again. Any thread. */
    void requestErase() noexcept;

    int getTapeLength() const noexcept           { return tapeLength; }

    /** A head's settings in force: the targets its ramps move to. */
    struct HeadSettings
    {
        bool active;
        float gain, pan, highPassHz, lowPassHz, delaySamples;
    };

    HeadSettings getHeadSettings (int head) const noexcept
    {
        const auto i = (size_t) head;
        return { active[i].getTargetValue() > 0.5f, gain[i].getTargetValue(), pan[i].getTargetValue(),
                 highPassCutoff[i].getTargetValue(), lowPassCutoff[i].getTargetValue(), headDelaySamples[i].load() };
    }

    // The transport's settings in force, for inspection.
    float getSpeed() const noexcept                  { return speed.getTargetValue(); }
    double getDelaySmoothing() const noexcept        { return delaySmoothers[0].cutoff; }
    float getModulationFrequency() const noexcept    { return modulationFrequency.getTargetValue(); }
    float getModulationDepth() const noexcept        { return modulationDepth.getTargetValue(); }
    int getModulationWaveform() const noexcept       { return waveform; }
    float getSustain() const noexcept                { return sustain.getTargetValue(); }
    int getWriteIndex() const noexcept           { return writeIndex; }
    bool isErasing() const noexcept              { return eraseFlag.load(); }
    /** Silences the whole tape loop at once (the processor does this on every preparation). */
    void clearTape() noexcept;

    /** Each head's filtered signal of the last block (2 channels). */
    std::array<juce::AudioBuffer<float>, numHeads> headOutputs;
    /** Modulation value per sample of the last block, 0 .. depth. */
    juce::AudioBuffer<float> modulationOutput;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Filter = juce::tesk::MultiModeStateVariableFilter;

    static bool isValidHead (int head) noexcept  { return head >= 0 && head < numHeads; }
    void readChunk (juce::AudioBuffer<float>& buffer, int bufferStart, int chunkStart, int numSamples,
                    int numInputChannels, int numOutputChannels) noexcept;
    bool writeChunk (juce::AudioBuffer<float>& buffer, int bufferStart, int chunkStart, int numSamples,
                     int numOutputChannels, bool erasing) noexcept;

    /** What the ramps and the varispeed give each sample of a chunk, and where each head reads
        (between tape frames index - 1, weight 1 - fraction, and index). */
    struct ChunkPlan
    {
        float panGain[numHeads][2][chunkLength];
        float level[numHeads][chunkLength];
        float feedback[chunkLength];
        float rates[chunkLength];
        float fraction[numHeads][chunkLength];
        int index[numHeads][chunkLength];
        /** Whether every sample has the same speed factor (rates[0]). */
        bool steadyRates;
    };

    /** Whether a pan, a level or the feedback ramps. */
    bool gainsMove() const noexcept;
    // The steps of readChunk, in their order.
    void fillPanGains (ChunkPlan& plan, int n, bool stereoOut) noexcept;
    void fillLevels (ChunkPlan& plan, int n) noexcept;
    void fillFeedback (ChunkPlan& plan, int n) noexcept;
    /** Steps the varispeed modulation: each sample's speed factor, and its meter value.
        Returns true where it knows every factor to be the same without comparing them. */
    bool fillSpeedRates (float* rates, float* modulation, int n) noexcept;
    /** The read positions of every head; moves the write index on past the chunk. */
    void findChunkReadPositions (ChunkPlan& plan, int n) noexcept;
    /** Each sample's write position plus one tape length; returns the write index after them. */
    int fillWritePositions (float* writePositions, int n) const noexcept;
    /** Steps the delay smoothers towards each head's delay times the rate of each sample.
        Returns true where every sample has the same delays, which are then only in delays[i][0]. */
    bool smoothDelays (const float* rates, bool steadyRates, float (&delays)[numHeads][chunkLength], int n) noexcept;
    void prefetchNextReads (const ChunkPlan& plan, int n) noexcept;
    void readHeads (const ChunkPlan& plan, int chunkStart, int n, int numOutputChannels) noexcept;
    void filterHeadsFollowingCutoffs (int chunkStart, int n, int numOutputChannels) noexcept;
    void filterHeadsTogether (int chunkStart, int numSamples, int numOutputChannels) noexcept;
    /** The head sum and the record signal, the input less the sum times the feedback. */
    void sumHeads (const float* const* input, int bufferStart, int chunkStart, int n, int numOutputChannels,
                   const float* feedback) noexcept;
    /** destination = first times second, each ramp stepped over n samples. */
    static void fillProduct (Ramp& first, Ramp& second, float* destination, int n) noexcept;

    /** A chunk of the three heads' stereo signals in the lanes their filters take them in:
        heads 1 and 2 as left, right, left, right per sample, head 3 as left, right. */
    struct StereoLanes
    {
        alignas (16) float ab[4 * chunkLength];
        alignas (16) float c[2 * chunkLength + 4];
    };

    // readChunk's stereo form, with steady head filters: reads, filters and sums in lanes.
    // With steadyGains, the plan holds each pan gain, level and feedback for sample 0 only,
    // and it stands for every sample.
    template <bool steadyGains>
    void readAndFilterStereo (const float* const* input, int bufferStart, int chunkStart,
                              const ChunkPlan& plan, int n) noexcept;
    template <bool steadyGains>
    void readStereoLanes (const ChunkPlan& plan, int n, StereoLanes& reads) const noexcept;
    void filterHeadsShapingNoise (const StereoLanes& reads, StereoLanes& filtered, int n,
                                  WowFlutterModulator::NoiseShaper& shaper) noexcept;
    template <typename Alongside>
    void filterStereoLanes (const StereoLanes& reads, StereoLanes& filtered, int n, Alongside&& alongside) noexcept;
    template <bool steadyGains>
    void sumStereoLanes (const StereoLanes& filtered, const float* const* input, int bufferStart, int chunkStart,
                         int n, const float* feedback) noexcept;

    /** The head filters in the lanes filterStereoLanes steps them in: heads 1 and 2's
        high-passes (left, right, left, right), their low-passes, and head 3's high-pass
        (lanes 0, 1) with its low-pass (lanes 2, 3). */
    struct HeadFilterLanes
    {
        juce::tesk::StateVariableLanes highAB, lowAB, bothC;
    };

    /** The filters behind each lane of the three sets, in their order. */
    void headFiltersByLane (Filter* (&sets)[3][4]) noexcept;
    /** The lane form, taken from the filters unless it holds their states already. */
    const HeadFilterLanes& headFilterLanes() noexcept;
    /** Hands the states that the lane form holds back to the filters, for any code that
        reads, steps, resets or retunes the filters themselves. */
    void takeHeadStatesFromLanes() noexcept;

    void writeSteadily (float* const* output, int bufferStart, int chunkStart, int numSamples,
                        int numOutputChannels) noexcept;
    bool writeWhileErasing (float* const* output, int bufferStart, int chunkStart, int numSamples,
                            int numOutputChannels) noexcept;

    /** The tape's frame f (0 .. tapeLength - 1), channel c, is at tape[2 (f + 1) + c]: the two
        channels interleaved, so one four-value load fetches both channels of the two frames a
        head reads between; frame -1, in front, repeats frame tapeLength - 1, so that the pair
        read at frame 0 needs no wrap. */
    float* frame (int f) noexcept  { return tape.data() + 2 * (f + 1); }
    void updateWrapFrame() noexcept;
    /** Ends every ramp of the heads, the feedback and the varispeed at its target, sets the head
        filters to their cutoffs and starts the delay smoothers at their delays: the first
        block after a preparation or a reset plays the settings it was given, without gliding
        there from what the tape held before. */
    void jumpToTargets() noexcept;

    juce::AudioBuffer<float> recordBuffer;
    std::vector<float> tape;
    juce::AudioBuffer<float> headSumBuffer;
    int tapeLength = 0;
    int writeIndex = 0;
    int capacity = 0;

    std::array<Ramp, numHeads> pan, gain, headDelay;
    // high-pass head 1, low-pass head 1, high-pass head 2, ... ; two filters (channels) each
    std::array<juce::OwnedArray<Filter>, 2 * numHeads> headFilters;
    /** While the stereo chunks run with steady head filters, their coefficients and states
        stay in lanes from one chunk to the next (settled at each chunk's end, as the filters
        settle them), instead of being taken from the filters and handed back every chunk;
        while lanesHoldHeadStates, the filters' own states are out of date. */
    HeadFilterLanes headLanes;
    bool lanesHoldHeadStates = false;
    /** The low-pass that glides a head's delay in samples: a first-order topology-preserving
        low-pass, G = g / (1 + g) with g = tan (pi fc / fs). Double precision: a single-precision
        smoother of a delay of many thousand samples stalls where its step falls below the
        delay's rounding, samples short of the target. Its state lives here, in plain members,
        so that the read positions of a chunk are computed with the states in registers. */
    struct DelaySmoother
    {
        double sampleRate = 44100.0;
        double cutoff = 1000.0;
        double G = 0.0;
        double state = 0.0;

        void prepare (double rate) noexcept           { sampleRate = rate; update(); state = 0.0; }
        void setCutoffFrequency (double hz) noexcept  { cutoff = hz; update(); }
        void reset (double value) noexcept            { state = value; }

        void update() noexcept
        {
            const auto g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
            G = g / (1 + g);
        }
    };

    std::array<DelaySmoother, numHeads> delaySmoothers;
    std::array<Ramp, numHeads> highPassCutoff, lowPassCutoff, active;
    Ramp feedbackNormaliser, sustain;

    double sampleRate = 44100.0;
    float phase = 0.0f;
    float phaseIncrement = 0.0f;
    static constexpr float twoPi = 6.2831855f;
    int waveform = 0;
    Ramp modulationFrequency, modulationDepth, speed;

    /** Raised by reset: the next block takes every target at once (see jumpToTargets). */
    bool startingUp = true;

    std::array<std::atomic<float>, numHeads> headDelaySamples;
    std::atomic<bool> newDelaysFlag { false };
    std::atomic<bool> eraseFlag { false };
    std::atomic<bool> eraseRequest { false };
    juce::tesk::ExponentialRamp eraseFade;
    juce::tesk::ExponentialRamp outputNormaliser;
};
