// Cost of the DSP building blocks at 48 kHz: stereo blocks of 512 samples (reported per
// sample frame through items per second) and single samples.
#include "dsp/BallisticsEnvelope.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/ExponentialRamp.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/RmsEnvelope.h"
#include "dsp/SaturatingMultiModeFilter.h"
#include "dsp/SlewLimiter.h"
#include "dsp/SmoothedGain.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace dsp_block_benchmarks
{

using namespace juce::tesk;

namespace
{
    // These are passed to every prepare and reset call; blockSize also sets the length of the
    // noise buffers and the number of frames counted for each block iteration.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /** Two channels of noise, refreshed from a stored copy before every block so that
        the numbers never decay into denormals or grow. */
    struct StereoNoise
    {
        StereoNoise()
        {
            // A fixed seed gives every run the same noise, uniform in [-1, 1], so results can be
            // compared between runs.
            std::mt19937 rng (17);
            std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

            for (auto* v : { &sourceLeft, &sourceRight })
                for (auto& x : *v)
                    x = dist (rng);
        }

        // The stored noise is copied over the working buffers, which the block points into, so
        // each call hands back the same block holding the same samples. The copy happens inside
        // the timed loop, so its cost is included in every block figure.
        const juce::dsp::AudioBlock<float>& fresh()
        {
            left = sourceLeft;
            right = sourceRight;
            return block;
        }

        // Members are initialised in declaration order, so the sources must come before left and
        // right (which copy them) and channels before block (which wraps those pointers);
        // reordering them would copy or wrap storage that is not yet set up.
        std::vector<float> sourceLeft = std::vector<float> (blockSize), sourceRight = std::vector<float> (blockSize);
        std::vector<float> left = sourceLeft, right = sourceRight;
        float* channels[2] { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block { channels, 2, static_cast<size_t> (blockSize) };
    };

    void countFrames (benchmark::State& state, int framesPerIteration)
    {
        // Items are iterations times frames, so items per second reads as sample frames per
        // second: 512 per iteration for the block benchmarks and 1 for the per-sample ones.
        state.SetItemsProcessed (state.iterations() * framesPerIteration);
    }

    /** Gives the loop a sample that the compiler cannot fold. */
    float nextInput (float& phase)
    {
        // A sawtooth in steps of 0.01: from 0 it climbs to just above 1.0 after about 101 calls,
        // then drops by 2 to about -0.99, so inputs stay within roughly [-1, 1].
        phase += 0.01f;
        if (phase > 1.0f)
            phase -= 2.0f;
        return phase;
    }
}

//==============================================================================
static void SmoothedGainSteadyBlock (benchmark::State& state)
{
    StereoNoise io;
    // No target is ever set after construction, so this measures a block with no change requested.
    SmoothedGain gain (0.5f);

    for (auto _ : state)
    {
        gain.process (io.fresh());
        benchmark::DoNotOptimize (io.left.data());
    }

    countFrames (state, blockSize);
}
BENCHMARK (SmoothedGainSteadyBlock);

static void SmoothedGainRampingBlock (benchmark::State& state)
{
    StereoNoise io;
    SmoothedGain gain (0.5f);
    gain.reset (sampleRate, 1000.0); // a ramp that never ends within the run
    float target = 1.0f;

    for (auto _ : state)
    {
        // The sign flips on every block, so each block asks for a new target while the long ramp
        // is still running. The first block aims at -1.
        target = -target;
        gain.setTargetValue (target);
        gain.process (io.fresh());
        benchmark::DoNotOptimize (io.left.data());
    }

    countFrames (state, blockSize);
}
BENCHMARK (SmoothedGainRampingBlock);

static void SmoothedGainSample (benchmark::State& state)
{
    SmoothedGain gain (0.0f);
    gain.reset (sampleRate, 0.05);
    int n = 0;

    for (auto _ : state)
    {
        // Every 2000 calls the target toggles between 0 and 1, so the figure mixes calls just
        // after a change with later ones.
        if (++n == 2000)
        {
            n = 0;
            gain.setTargetValue (gain.getTargetValue() == 0.0f ? 1.0f : 0.0f);
        }

        // DoNotOptimize keeps the returned value live, so the smoothing step cannot be removed.
        benchmark::DoNotOptimize (gain.getNextValue());
    }

    countFrames (state, 1);
}
BENCHMARK (SmoothedGainSample);

static void ExponentialRampSample (benchmark::State& state)
{
    ExponentialRamp ramp;
    ramp.reset (sampleRate, 0.05);
    int n = 0;

    for (auto _ : state)
    {
        // A new ramp is started whenever isSmoothing reports that the last one has ended, so the
        // loop keeps calling getNextValue on a running ramp.
        if (! ramp.isSmoothing() && ++n > 0)
            ramp.startRamp (1.0f, 0.0f);

        benchmark::DoNotOptimize (ramp.getNextValue());
    }

    countFrames (state, 1);
}
BENCHMARK (ExponentialRampSample);

static void SlewLimiterSample (benchmark::State& state)
{
    SlewLimiter slew;
    // Two channels are prepared, but only channel 1 is fed below.
    slew.prepare (sampleRate, 2);
    slew.setRates (1000.0f, 2000.0f);
    float phase = 0.0f;

    for (auto _ : state)
        benchmark::DoNotOptimize (slew.processSample (1, nextInput (phase)));

    countFrames (state, 1);
}
BENCHMARK (SlewLimiterSample);

//==============================================================================
static void MultiModeStateVariableFilterBlock (benchmark::State& state)
{
    StereoNoise io;
    MultiModeStateVariableFilter filter;
    filter.prepare (sampleRate, 2);
    // The benchmark argument selects the mode; DenseRange (0, 4) below registers one run for each
    // of the values 0 to 4.
    filter.setMode (static_cast<int> (state.range (0)));
    filter.setCutoffFrequency (2000.0f);

    for (auto _ : state)
    {
        filter.process (io.fresh());
        benchmark::DoNotOptimize (io.left.data());
    }

    countFrames (state, blockSize);
}
BENCHMARK (MultiModeStateVariableFilterBlock)->ArgName ("mode")->DenseRange (0, 4);

static void MultiModeStateVariableFilterSample (benchmark::State& state)
{
    MultiModeStateVariableFilter filter;
    filter.prepare (sampleRate, 1);
    filter.setCutoffFrequency (2000.0f);
    float phase = 0.0f;

    for (auto _ : state)
        benchmark::DoNotOptimize (filter.processSample (nextInput (phase)));

    countFrames (state, 1);
}
BENCHMARK (MultiModeStateVariableFilterSample);

static void SaturatingMultiModeFilterBlock (benchmark::State& state)
{
    StereoNoise io;
    SaturatingMultiModeFilter filter;
    filter.prepare (sampleRate, 2);
    filter.setType (SaturatingMultiModeFilter::bell);
    filter.setGain (2.0f);
    // Argument 0 turns saturation off and 1 turns it on, giving one run without it and one with
    // it.
    filter.setSaturation (state.range (0) != 0);
    filter.reset();

    for (auto _ : state)
    {
        filter.process (io.fresh());
        benchmark::DoNotOptimize (io.left.data());
    }

    countFrames (state, blockSize);
}
BENCHMARK (SaturatingMultiModeFilterBlock)->ArgName ("saturate")->Arg (0)->Arg (1);

static void SaturatingMultiModeFilterRampingBlock (benchmark::State& state)
{
    StereoNoise io;
    SaturatingMultiModeFilter filter;
    filter.prepare (sampleRate, 2);
    filter.setType (SaturatingMultiModeFilter::lowShelf);
    float gain = 2.0f;

    for (auto _ : state)
    {
        // The gain alternates between 2 and 0.5 on every block, so no block runs at a settled
        // gain.
        gain = gain == 2.0f ? 0.5f : 2.0f; // the mix weights keep moving
        filter.setGain (gain);
        filter.process (io.fresh());
        benchmark::DoNotOptimize (io.left.data());
    }

    countFrames (state, blockSize);
}
BENCHMARK (SaturatingMultiModeFilterRampingBlock);

static void SaturatingMultiModeFilterSample (benchmark::State& state)
{
    SaturatingMultiModeFilter filter;
    filter.prepare (sampleRate, 1);
    filter.setType (SaturatingMultiModeFilter::highShelf);
    filter.setGain (2.0f);
    filter.reset();
    float phase = 0.0f;

    for (auto _ : state)
        benchmark::DoNotOptimize (filter.processSample (nextInput (phase)));

    countFrames (state, 1);
}
BENCHMARK (SaturatingMultiModeFilterSample);

static void SaturatingMultiModeFilterCoefficientUpdate (benchmark::State& state)
{
    SaturatingMultiModeFilter filter;
    filter.prepare (sampleRate, 2);
    filter.setType (SaturatingMultiModeFilter::tilt);
    float frequency = 500.0f;

    for (auto _ : state)
    {
        // Each call raises the frequency by 1 % from 500 until it passes 5000, then starts again
        // at 500. 500 × 1.01^232 ≈ 5020, so a cycle is about 232 calls. No items are counted, so
        // only the time per setFrequency call is reported.
        frequency = frequency > 5000.0f ? 500.0f : frequency * 1.01f;
        filter.setFrequency (frequency);
    }
}
BENCHMARK (SaturatingMultiModeFilterCoefficientUpdate);

/** A shelf whose gain follows an envelope at a fixed frequency, as the head response's does. */
static void SaturatingMultiModeFilterGainUpdate (benchmark::State& state)
{
    SaturatingMultiModeFilter filter;
    filter.prepare (sampleRate, 1);
    filter.setType (SaturatingMultiModeFilter::highShelf);
    filter.setFrequency (8000.0f);
    float gain = 0.5f;

    for (auto _ : state)
    {
        // The gain grows by 1 % per call from 0.5 until it passes 2, which takes about 140 calls
        // (0.5 × 1.01^140 ≈ 2.01), then resets to 0.5.
        gain = gain > 2.0f ? 0.5f : gain * 1.01f;
        filter.setGain (gain);
    }
}
BENCHMARK (SaturatingMultiModeFilterGainUpdate);

//==============================================================================
static void BallisticsEnvelopeSample (benchmark::State& state)
{
    BallisticsEnvelope env;
    env.prepare (sampleRate, 2);
    // Argument 0 or 1 switches dual release off or on.
    env.setDualRelease (state.range (0) != 0);
    float phase = 0.0f;

    // The input is rectified with std::abs before it reaches the envelope, and only channel 0 is
    // driven.
    for (auto _ : state)
        benchmark::DoNotOptimize (env.processSample (0, std::abs (nextInput (phase))));

    countFrames (state, 1);
}
BENCHMARK (BallisticsEnvelopeSample)->ArgName ("dual")->Arg (0)->Arg (1);

static void RmsEnvelopeSample (benchmark::State& state)
{
    RmsEnvelope env;
    env.prepare (sampleRate);
    float phase = 0.0f;

    // Unlike the ballistics case, the signed sawtooth is passed straight in on channel 0.
    for (auto _ : state)
        benchmark::DoNotOptimize (env.processSample (0, nextInput (phase)));

    countFrames (state, 1);
}
BENCHMARK (RmsEnvelopeSample);

static void EnvelopeFollowerBlock (benchmark::State& state)
{
    StereoNoise io;
    EnvelopeFollower follower;
    follower.prepare (sampleRate);
    // Argument 0 or 1 is passed as the detector mode; the run is labelled "rms".
    follower.setDetectorMode (static_cast<int> (state.range (0)));

    for (auto _ : state)
    {
        // fresh returns a reference to io.block, so input and output are the same block and the
        // follower works in place on the refreshed noise.
        follower.process (io.fresh(), io.block);
        benchmark::DoNotOptimize (io.left.data());
    }

    countFrames (state, blockSize);
}
BENCHMARK (EnvelopeFollowerBlock)->ArgName ("rms")->Arg (0)->Arg (1);

static void EnvelopeFollowerSample (benchmark::State& state)
{
    EnvelopeFollower follower;
    follower.prepare (sampleRate);
    float phase = 0.0f;

    // The loop calls the single-argument processSample with the sawtooth and counts one frame per
    // iteration.
    for (auto _ : state)
        benchmark::DoNotOptimize (follower.processSample (nextInput (phase)));

    countFrames (state, 1);
}
BENCHMARK (EnvelopeFollowerSample);

} // namespace dsp_block_benchmarks
