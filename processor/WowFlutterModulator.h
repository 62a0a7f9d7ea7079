#pragma once

#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SaturatingMultiModeFilter.h"
#include "dsp/StateVariableLanes.h"
#include "processor/ModulationNoise.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Wow and flutter: the record signal is read from a one-second ring at a delay that wanders
    with a slow (1 Hz) and a fast (10 Hz) triangle plus filtered random noise. With both amounts
    at 0 it is an exact one-sample delay. */
class WowFlutterModulator
{
public:
    WowFlutterModulator();

    void prepare (double newSampleRate, int maximumBlockSize);
    /** Phases and ring position back to 0; the ring keeps its content. */
    void reset() noexcept;
    void process (const juce::dsp::AudioBlock<float>& block) noexcept  { process (block, nullptr); }

    /** The same, and also filters the raw noise that noiseToShape->drawNoise has just put into
        its work buffer for this block (which must fit it), with its own filters, in the lanes
        the wow and flutter noise filters leave free. */
    void process (const juce::dsp::AudioBlock<float>& block, ModulationNoise* noiseToShape) noexcept;

    /** The most samples whose noise can be shaped ahead of a process call. */
    static constexpr size_t maxNoiseAhead = 128;

    /** The shaping of the wow and flutter noise (and, in the lanes those leave free, the
        filtering of up to two channels of raw modulation noise, in place), one sample per step,
        so that a caller can run the steps inside a loop of its own, where their filter
        latencies overlap with other work. The random values are drawn at construction.

        The three filter stages are software-pipelined: step k runs the shelves on sample k,
        the first low-passes on sample k - 1 and the second ones on sample k - 2, so that the
        three recursions of one step do not wait on each other. finish runs the last two
        samples through and stores the filter states back. Each sample's low-passed wow and
        flutter noise goes to destination[2 k] and destination[2 k + 1]; process takes their
        softMagnitude when it reads them, outside the filters' loop.

        The shaper is a plain value: a caller that steps a copy (which the compiler keeps in
        registers) assigns it back before finish. */
    class NoiseShaper
    {
    public:
        /** Shapes numSamples samples; with noiseToShape, also filters its work buffer's first
            numChannels channels (at most 2) from sample offset on. */
        NoiseShaper (WowFlutterModulator& owner, ModulationNoise* noiseToShape, size_t numChannels, size_t offset,
                     size_t numSamples, float* destination) noexcept;

        void step (size_t k) noexcept
        {
            if (k >= 2)
                secondStage (k - 2);

            if (k >= 1)
                firstStage (k - 1);

            shelfStage (k);
        }

        void finish() noexcept
        {
            if (numSamples >= 2)
                secondStage (numSamples - 2);

            if (numSamples >= 1)
            {
                firstStage (numSamples - 1);
                secondStage (numSamples - 1);
            }

            storeStates();
        }

    private:
        void shelfStage (size_t k) noexcept
        {
            // Lanes 2 and 3 carry the next sample's draws, which the empty shelf lanes ignore.
            using juce::tesk::FloatQuad;
            const auto centred = FloatQuad::all (2.0f) * FloatQuad::load (draws + 2 * k) - FloatQuad::all (1.0f);
            const auto y = shelves.step (centred);
            lifted = (lowMix * y.lowPass + bandMix * y.bandPass) + highMix * y.highPass;
        }

        void firstStage (size_t k) noexcept
        {
            using juce::tesk::FloatQuad;
            stageOne = first.stepLowPass (juce::tesk::quad::lowHalves (lifted, FloatQuad::of (work[0][k], work[1][k], 0.0f, 0.0f)));

            alignas (16) float lanes[4];
            stageOne.storeAligned (lanes);
            work[0][k] = lanes[2];
            work[1][k] = lanes[3];
        }

        void secondStage (size_t k) noexcept
        {
            second.stepLowPass (stageOne).store (noise + 2 * k);
        }

        void storeStates() noexcept;

        WowFlutterModulator* owner;
        juce::tesk::MultiModeStateVariableFilter* firstFilters[4];
        juce::tesk::MultiModeStateVariableFilter* secondFilters[4];
        juce::tesk::StateVariableLanes first, second, shelves;
        juce::tesk::FloatQuad lowMix, bandMix, highMix;
        // the shelves' output of the last step, and the first low-passes' one
        juce::tesk::FloatQuad lifted, stageOne;
        float* work[2];
        const float* draws;
        float* noise;
        size_t numSamples;
    };

    /** Draws and shapes, with the steps of the returned shaper, the noise that the next process
        call of numSamples samples (at most maxNoiseAhead) and numChannels channels will use,
        and filters the raw modulation noise that noiseToShape->drawNoise has just drawn for it
        (nullptr for none). That process call then takes the shaped noise instead of drawing. */
    NoiseShaper shapeNoiseAhead (ModulationNoise* noiseToShape, size_t numChannels, size_t numSamples) noexcept;

    /** Wow amount, 0 .. 0.4 from the parameter update. */
    void setWow (float amount) noexcept      { wow.setTargetValue (amount); }
    /** Flutter amount, 0 .. 0.3 from the parameter update. */
    void setFlutter (float amount) noexcept  { flutter.setTargetValue (amount); }
    float getWow() const noexcept            { return wow.getTargetValue(); }
    float getFlutter() const noexcept        { return flutter.getTargetValue(); }

    /** Fixes the noise sequence. The product seeds randomly at construction; tests call this
        to get a repeatable run. */
    void setRandomSeed (juce::int64 seed) noexcept  { random.setSeed (seed); }

private:
    /** The process call works in runs of at most this many samples. */
    static constexpr size_t runLength = 64;

    /** Each sample of a run: its phases, amounts and write position, and where it reads the
        ring (between frames index - 1, weight 1 - fraction, and index). */
    struct RunPlan
    {
        float wowPhases[runLength], flutterPhases[runLength], wows[runLength], flutters[runLength];
        int writePositions[runLength];
        int index[runLength];
        float fraction[runLength];
    };

    // The steps of process, per run.
    void shapeNoise (ModulationNoise* noiseToShape, size_t numChannels, size_t runStart, size_t run, float* noise) noexcept;
    /** The phases and write positions of the run; moves the phases and the write index on. */
    void stepPhases (RunPlan& plan, size_t run) noexcept;
    /** Each sample's delay from the triangles and the shaped noise, as a ring position. */
    void findRingPositions (RunPlan& plan, const float* runNoise, size_t run) const noexcept;
    /** findRingPositions four samples at a time, as far as it can; returns where it stopped. */
    size_t findRingPositionsInLanes (RunPlan& plan, const float* runNoise, size_t run) const noexcept;
    /** Writes the run into the ring from frame w on and replaces it with the delayed reads. */
    void delayStereo (float* left, float* right, const RunPlan& plan, size_t run, int w) noexcept;
    void delayMono (float* x, const RunPlan& plan, size_t run, int w) noexcept;

    /** The one-second ring: frame f (0 .. ringLength - 1), channel c, is at
        ringFrames[2 (f + 1) + c], the two channels interleaved, so that one four-value load
        fetches both channels of the two frames a sample reads between; frame -1, in front,
        repeats frame ringLength - 1. */
    std::vector<float> ringFrames;
    int ringLength = 0;
    double sampleRate = 44100.0;
    float inverseSampleRate = 1.0f / 44100.0f;
    float wowPhase = 0.0f, flutterPhase = 0.0f;
    int writeIndex = 0;
    juce::Random random;
    // wow first, flutter first, wow second, flutter second
    juce::tesk::MultiModeStateVariableFilter noiseFilters[4];
    /** A low shelf of the library's state-variable family (its low-, band- and high-pass
        outputs mixed): 100 Hz, default Q, +60 dB for wow and +40 dB for flutter. Its
        coefficients come from the library's shelf design; its state is kept here, so that the
        two shelves step side by side in lanes. */
    struct NoiseShelf
    {
        float linearGain = 1.0f;
        juce::tesk::SaturatingMultiModeFilter::Coefficients core;
        float firstState = 0.0f, secondState = 0.0f;

        void prepare (double rate) noexcept
        {
            core = juce::tesk::SaturatingMultiModeFilter::computeCoefficients (juce::tesk::SaturatingMultiModeFilter::lowShelf,
                                                                             100.0f, 0.70710677f, linearGain, rate);
            firstState = secondState = 0.0f;
        }

        /** Takes the states back from the lanes that stepped the shelf, settled as every
            state-variable filter settles them. */
        void setState (float first, float second) noexcept
        {
            juce::tesk::settleStates (first, second);
            firstState = first;
            secondState = second;
        }
    };

    NoiseShelf wowNoiseShelf, flutterNoiseShelf;
    juce::SmoothedValue<float> wow, flutter;
    float noiseWeight = 0.35f, triangleWeight = 0.65f;
    float wowIncrement = 0.0f, flutterIncrement = 0.0f;
    static constexpr float pi = 3.1415927f;
    static constexpr float twoPi = 6.2831855f;

    // Random values of the samples being shaped, two per sample (wow, then flutter), with two
    // spare values for the last 4-lane load.
    float draws[2 * maxNoiseAhead + 2] {};
    // Noise shaped ahead of the next process call, wow and flutter interleaved, with two spare
    // values for the last 4-lane store; noiseAhead samples of it are waiting.
    float noiseShapedAhead[2 * maxNoiseAhead + 2] {};
    size_t noiseAhead = 0;
    // What a lane without modulation noise filters: silence, which stays 0.
    float silence[2][maxNoiseAhead] {};
};
