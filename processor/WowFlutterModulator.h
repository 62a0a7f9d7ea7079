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
        three recursions of one step do not wait on each other. The shelves (lanes 0 and 1)
        and the second low-passes (lanes 2 and 3) share one set of lanes, which the pipeline
        lets them step together; the first low-passes fill a second set. finish runs the last
        two samples through and stores the filter states back. Each sample's low-passed wow
        and flutter noise goes to destination[2 k] and destination[2 k + 1]; process takes
        their softMagnitude when it reads them, outside the filters' loop.

        The shaper is a plain value: a caller that steps a copy (which the compiler keeps in
        registers) assigns it back before finish. */
    class NoiseShaper
    {
    public:
        /** Shapes numSamples samples; with noiseToShape, also filters its work pairs' first
            numChannels channels (at most 2) from sample offset on. */
        NoiseShaper (WowFlutterModulator& owner, ModulationNoise* noiseToShape, size_t numChannels, size_t offset,
                     size_t numSamples, float* destination) noexcept;

        void step (size_t k) noexcept
        {
            // Lanes 0, 1: this sample's draws, centred (lanes 2 and 3 of the load carry the
            // next sample's, which lowHalves drops); lanes 2, 3: the first low-passes' output
            // of sample k - 2, for the second ones.
            using juce::tesk::FloatQuad;
            const auto centred = FloatQuad::all (2.0f) * FloatQuad::load (draws + 2 * k) - FloatQuad::all (1.0f);
            const auto x = juce::tesk::quad::lowHalves (centred, stageOne);

            if (k >= 2)
            {
                const auto y = shelvesAndSecond.step (x);
                y.lowPass.storeHighPair (noise + 2 * (k - 2));
                firstStage (k - 1);
                lift (y);
            }
            else
            {
                // The second low-passes have no sample yet: their lanes keep their states.
                const auto y = stepOnlyLanes<0> (x);

                if (k == 1)
                    firstStage (0);

                lift (y);
            }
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
        using Outputs = juce::tesk::StateVariableLanes::Outputs;

        /** Steps the shared lanes, but only the shelves (lanes 0, 1) or only the second
            low-passes (lanes 2, 3) move on; the others keep their states. */
        template <int firstLane>
        Outputs stepOnlyLanes (juce::tesk::FloatQuad x) noexcept
        {
            using namespace juce::tesk;
            const auto z1 = shelvesAndSecond.z1, z2 = shelvesAndSecond.z2;
            const auto y = shelvesAndSecond.step (x);
            // (a0, a1, b2, b3)
            const auto keep = [] (FloatQuad stepped, FloatQuad kept) noexcept
            {
                return firstLane == 0 ? quad::shuffle<0, 1, 2, 3> (stepped, kept) : quad::shuffle<0, 1, 2, 3> (kept, stepped);
            };
            shelvesAndSecond.z1 = keep (shelvesAndSecond.z1, z1);
            shelvesAndSecond.z2 = keep (shelvesAndSecond.z2, z2);
            return y;
        }

        /** The shelves' output: their low-, band- and high-pass mixed (lanes 0, 1). */
        void lift (const Outputs& y) noexcept
        {
            lifted = (lowMix * y.lowPass + bandMix * y.bandPass) + highMix * y.highPass;
        }

        void firstStage (size_t k) noexcept
        {
            // lanes 2, 3: the raw modulation noise pair of sample k, filtered in place
            auto* pair = work + 2 * k;
            stageOne = first.stepLowPass (juce::tesk::quad::loadHighPair (lifted, pair));
            stageOne.storeHighPair (pair);
        }

        void secondStage (size_t k) noexcept
        {
            stepOnlyLanes<2> (juce::tesk::quad::lowHalves (stageOne, stageOne)).lowPass.storeHighPair (noise + 2 * k);
        }

        /** Hands the modulation noise filters' states back and leaves the wow and flutter
            lanes with the owner, settled as the filters settle their states. */
        void storeStates() noexcept;

        WowFlutterModulator* owner;
        /** Lanes 2 and 3: the modulation noise filters of channels 0 and 1 (or none). */
        juce::tesk::MultiModeStateVariableFilter* modulationFilters[4];
        juce::tesk::StateVariableLanes first, shelvesAndSecond;
        juce::tesk::FloatQuad lowMix, bandMix, highMix;
        // the shelves' mixed output of the last step, and the first low-passes' one
        juce::tesk::FloatQuad lifted, stageOne;
        // the modulation noise pairs (channel 0, channel 1) being filtered
        float* work;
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

    /** Each sample of a run: its phases (wow and flutter interleaved), amounts and write
        position, and where it reads the ring (between frames index - 1, weight 1 - fraction,
        and index). */
    struct RunPlan
    {
        float phases[2 * runLength], wows[runLength], flutters[runLength];
        int writePositions[runLength];
        int index[runLength];
        float fraction[runLength];
        /** Whether every sample reads at least four frames behind its write position and at
            least four ahead of it (around the ring): then no sample reads a frame that it or
            any of the three samples before it writes, and four samples may all read first. */
        bool readsClearOfWrites;
    };

    // The steps of process, per run.
    void shapeNoise (ModulationNoise* noiseToShape, size_t numChannels, size_t runStart, size_t run, float* noise) noexcept;
    /** The phases and write positions of the run; moves the phases and the write index on. */
    void stepPhases (RunPlan& plan, size_t run) noexcept;
    /** Each sample's delay from the triangles and the shaped noise, as a ring position. */
    void findRingPositions (RunPlan& plan, const float* runNoise, size_t run) const noexcept;
    /** findRingPositions four samples at a time, as far as it can; returns where it stopped,
        and sets readsClearOfWrites for the samples it found. */
    size_t findRingPositionsInLanes (RunPlan& plan, const float* runNoise, size_t run) const noexcept;
    /** The reads of four samples each, from frames clear of the writes of the same four;
        returns where it stopped. */
    size_t delayStereoInFours (float* left, float* right, const RunPlan& plan, size_t run, int& writePosition) noexcept;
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
    // wow first, flutter first, wow second, flutter second: their coefficients (their states
    // are kept in noiseLanes)
    juce::tesk::MultiModeStateVariableFilter noiseFilters[4];
    /** A low shelf of the library's state-variable family (its low-, band- and high-pass
        outputs mixed): 100 Hz, default Q, +60 dB for wow and +40 dB for flutter. Its
        coefficients come from the library's shelf design; its state is kept in noiseLanes, so
        that the two shelves step side by side in lanes. */
    struct NoiseShelf
    {
        float linearGain = 1.0f;
        juce::tesk::SaturatingMultiModeFilter::Coefficients core;

        void prepare (double rate) noexcept
        {
            core = juce::tesk::SaturatingMultiModeFilter::computeCoefficients (juce::tesk::SaturatingMultiModeFilter::lowShelf,
                                                                             100.0f, 0.70710677f, linearGain, rate);
        }
    };

    NoiseShelf wowNoiseShelf, flutterNoiseShelf;

    /** The wow and flutter noise chains in the lanes the shaper steps them in (see
        NoiseShaper), with their coefficients and their states: the filters and shelves above
        give the coefficients at each preparation, and from there the states live only here,
        carried from one shaper to the next. Lanes 2 and 3 of first are the modulation
        noise's, which each shaper takes from its filters and hands back. */
    struct NoiseLanes
    {
        juce::tesk::StateVariableLanes first, shelvesAndSecond;
        juce::tesk::FloatQuad lowMix, bandMix, highMix;
    };

    NoiseLanes noiseLanes {};
    /** The lanes made from the present coefficients, every state 0. */
    void makeNoiseLanes() noexcept;
    juce::SmoothedValue<float> wow, flutter;
    float noiseWeight = 0.35f, triangleWeight = 0.65f;
    float wowIncrement = 0.0f, flutterIncrement = 0.0f;
    static constexpr float pi = 3.1415927f;

    // Random values of the samples being shaped, two per sample (wow, then flutter), with two
    // spare values for the last 4-lane load.
    float draws[2 * maxNoiseAhead + 2] {};
    // Noise shaped ahead of the next process call, wow and flutter interleaved, with two spare
    // values for the last 4-lane store; noiseAhead samples of it are waiting.
    float noiseShapedAhead[2 * maxNoiseAhead + 2] {};
    size_t noiseAhead = 0;
    // What the lanes without modulation noise filter: silence, which stays 0.
    float silence[2 * maxNoiseAhead] {};
};
