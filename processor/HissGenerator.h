#pragma once

#include "dsp/SaturatingMultiModeFilter.h"
#include "dsp/FloatQuad.h"
#include "dsp/StateVariableStep.h"

#include <juce_dsp/juce_dsp.h>

/** Tape hiss added to the record signal: uniform noise through a tilt filter (lows up 20 dB,
    highs down 20 dB around 700 Hz), one noise per channel in stereo or the same noise in both
    in mono. With auto-mute on it fades out over 0.1 s while the plug-in's input is silent and
    fades back in when the input returns. */
class HissGenerator
{
public:
    HissGenerator();

    /** Prepares the two noise filters (allocating) and the auto-mute ramp. */
    void prepare (double sampleRate, int maximumBlockSize);
    void reset();
    /** Adds hiss to the first two channels of the block. */
    void process (const juce::dsp::AudioBlock<float>& block, bool signalPresent) noexcept;
    /** Hiss gain (linear, at once), whether it mutes without input, and stereo or mono noise. */
    void setHiss (float gain, bool autoMute, bool stereo);
    float getLevel() const noexcept     { return level.getTargetValue(); }
    bool isAutoMuting() const noexcept  { return autoMute; }
    bool isStereo() const noexcept      { return stereo; }

    /** Fixes the noise sequence. The product seeds randomly at construction; tests call this
        to get a repeatable run. */
    void setRandomSeed (juce::int64 seed) noexcept  { random.setSeed (seed); }

private:
    /** Whether the noise filters can run side by side with steady mix weights. */
    bool canRunSteadily() const noexcept;
    /** The side-by-side noise loop over the channels' first numSamples samples. */
    void addSteadily (float* const* channels, size_t numChannels, size_t numSamples) noexcept;
    /** Each noise filter (lane 0 the first, 1 the second) over four samples as a linear map:
        the outputs and the state after the four samples from the state before them and their
        inputs, derived in double precision from the coefficients in key. */
    struct ChunkForm
    {
        static constexpr int length = 4;
        float response[2][length] {};            // [filter][lag]: output for a unit input
        float outFromState[2][2][length] {};     // [filter][state][sample]
        float stateFromInput[2][2][length] {};   // [filter][state][input sample]
        float stateFromState[2][2][2] {};        // [filter][state][state]

        void make (const float (&coefficients)[2][6]) noexcept;
    };

   #if DRIFT_OWL_SIMD_VECTOR
    /** The chunk form's weights laid out for the loop of addChunks, and the jumps of the noise
        generator to the eight draws of a chunk; remade with the chunk form. Every register
        holds both filters side by side, lanes (first, second, first, second), as the draws
        come: the inputs and outputs of samples 0 and 1 ("early") and of samples 2 and 3
        ("late"), and the states as (z1 first, z1 second, z2 first, z2 second). */
    struct ChunkWeights
    {
        static constexpr auto chunk = (size_t) ChunkForm::length;

        ChunkWeights() noexcept = default;
        explicit ChunkWeights (const ChunkForm&) noexcept;

        /** The generator's eight states of the first chunk after seed, each reached by one
            jump, so that the eight multiplications overlap. */
        void firstStates (uint64_t seed, uint64_t (&states)[2 * chunk]) const noexcept;
        /** Draws the chunk's eight values from its generator states, filters them, moves the
            filter states z on and the generator states to the next chunk's (eight steps on,
            by one jump each, left unreduced modulo 2^48). */
        void step (uint64_t (&states)[2 * chunk], juce::tesk::FloatQuad& z, juce::tesk::FloatQuad& early,
                   juce::tesk::FloatQuad& late) const noexcept;

        // The outputs' weights of their own sample's input, of the sample before's (the early
        // inputs moved up two lanes: none for sample 0), and the late outputs' of the early
        // inputs as they are and with their halves swapped.
        juce::tesk::FloatQuad ownInput {}, previousInput {}, lateFromEarly {}, lateFromEarlySwapped {};
        // [state]: the early and the late outputs' weights of z1 and of z2.
        juce::tesk::FloatQuad earlyFromState[2] {}, lateFromState[2] {};
        // stateInputs[row][half]: the weights of the early (half 0) or late inputs on state
        // row, lanes (first, second) for the earlier sample of the two, then for the later.
        juce::tesk::FloatQuad stateInputs[2][2] {};
        // [state]: the new states' weights of z1 and of z2.
        juce::tesk::FloatQuad stateStates[2] {};
        // The generator's jumps of one to eight steps, and of a chunk's eight.
        uint64_t multipliers[2 * chunk] {}, increments[2 * chunk] {};
        uint64_t chunkMultiplier = 0, chunkIncrement = 0;
    };

    /** Makes the chunk form and its weights from the noise filters' settings, which stay as
        they are from prepare on. */
    void makeChunkForm() noexcept;
    /** addSteadily's whole chunks from the start: returns the samples done; the seed and the
        states (lane 0 the first filter's, lane 1 the second's) move on. */
    size_t addChunks (float* const* channels, size_t numChannels, size_t numSamples, uint64_t& seed,
                      juce::tesk::FloatPair& z1, juce::tesk::FloatPair& z2) noexcept;
    /** The level's and the auto-mute's values for the next four samples. */
    void nextFourGains (juce::tesk::FloatQuad& level, juce::tesk::FloatQuad& autoMute) noexcept;
   #endif

    /** The noise filters' coefficients and mix weights side by side (lane 0 the first, lane 1
        the second), as addSteadily steps them; the filters keep them from prepare on. */
    struct SteadyCoefficients
    {
        juce::tesk::FloatPair g, sum, norm, low, band, high;
    };

    void takeSteadyCoefficients() noexcept;
    /** Hands the states held in pairs back to the filters, for code that steps or resets them. */
    void takeStatesBack() noexcept;

   #if DRIFT_OWL_SIMD_VECTOR
    ChunkWeights chunkWeights;
   #endif
    SteadyCoefficients steadyCoefficients {};
    /** The filters' states from one steady run to the next (lane 0 the first filter's, lane 1
        the second's), settled as the filters settle theirs; while statesInPairs, the filters'
        own states are out of date. */
    juce::tesk::FloatPair heldFirstStates, heldSecondStates;
    bool statesInPairs = false;
    juce::SmoothedValue<float> level { 0.0f };
    // Closed until the first signal arrives, so that a fresh instance records no hiss burst.
    juce::SmoothedValue<float> autoMuteGain { 0.0f };
    bool autoMute = true;
    juce::Random random;
    juce::OwnedArray<juce::tesk::SaturatingMultiModeFilter> hissFilters;
    bool stereo = true;
};
