// Cost of the envelope followers as their owners run them at 48 kHz: the head response's
// decibel-window follower on a mono side chain, the ducker (its follower runs even with no
// ducking), and the loop snap between and across its dips. Per sample through items/second;
// denormals are flushed, as in the processor.
#include "dsp/EnvelopeFollower.h"
#include "processor/Ducker.h"
#include "processor/HeadResponse.h"
#include "processor/LoopSnap.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace envelope_benchmarks
{

namespace
{
    constexpr double rate = 48000.0;

    std::vector<float> noiseOf (size_t length, unsigned seed, float level)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-level, level);
        std::vector<float> v (length);
        for (auto& x : v)
            x = dist (rng);
        return v;
    }

    /** The head response's follower: peak detection, 150 ms / 500 ms, input gain 6, decibel
        window, one-pole smoothing; fed a side chain of noise at the given level. */
    void BM_HeadResponseFollower (benchmark::State& state)
    {
        const auto block = (size_t) state.range (0);
        const auto level = (float) state.range (1) / 1000.0f;
        juce::tesk::EnvelopeFollower follower;
        follower.setAttackTime (150.0f);
        follower.setReleaseTime (500.0f);
        follower.setInputGain (6.0f);
        follower.prepare (rate);

        const auto source = noiseOf (block, 3u, level);
        std::vector<float> data (block);
        float* channels[] = { data.data() };
        const juce::dsp::AudioBlock<float> view (channels, 1, block);

        const juce::ScopedNoDenormals noDenormals; // as the processor runs its stages
        for (auto _ : state)
        {
            std::copy (source.begin(), source.end(), data.begin());
            follower.process (view, view);
            benchmark::DoNotOptimize (data.data());
        }
        state.SetItemsProcessed (state.iterations() * (int64_t) block);
    }
    BENCHMARK (BM_HeadResponseFollower)->ArgNames ({ "block", "milliLevel" })
        ->Args ({ 64, 30 })->Args ({ 64, 300 })->Args ({ 64, 0 });

    /** The ducker at amount 0 (the default) on stereo blocks with a stereo dry input. */
    void BM_Ducker (benchmark::State& state)
    {
        const int block = (int) state.range (0);
        Ducker ducker;
        ducker.prepare (rate, block);
        ducker.setTimes (10.0f, 300.0f);
        ducker.setAmount ((float) state.range (1) / 100.0f);

        juce::AudioBuffer<float> buffer (2, block), dry (2, block);
        const auto source = noiseOf ((size_t) block * 2, 5u, 0.3f);
        for (int ch = 0; ch < 2; ++ch)
            dry.copyFrom (ch, 0, source.data() + block * ch, block);

        const juce::ScopedNoDenormals noDenormals; // as the processor runs its stages
        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source.data() + block * ch, block);
            ducker.process (buffer, dry, 2, 2);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * block);
    }
    BENCHMARK (BM_Ducker)->ArgNames ({ "block", "amountPercent" })->Args ({ 64, 0 })->Args ({ 64, 50 });

    /** The loop snap at a depth of 2.5 ms on stereo blocks of 64, over many periods, so that
        the figure mixes the dips with the stretches between them as a session does. */
    void BM_LoopSnap (benchmark::State& state)
    {
        constexpr int block = 64;
        LoopSnap snap;
        snap.prepare (rate);
        snap.setDepth ((float) state.range (0) / 10.0f);

        juce::AudioBuffer<float> buffer (2, block);
        const auto source = noiseOf ((size_t) block * 2, 7u, 0.5f);

        const juce::ScopedNoDenormals noDenormals; // as the processor runs its stages
        for (auto _ : state)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, source.data() + block * ch, block);
            snap.process (juce::dsp::AudioBlock<float> (buffer));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * block);
    }
    BENCHMARK (BM_LoopSnap)->ArgName ("tenthsOfMs")->Arg (25);

    /** The head response stage on silent stereo blocks of 64 (a delay's quiet stretches):
        the envelope rests at 0 and the shelf keeps its gain. */
    void BM_HeadResponseSilence (benchmark::State& state)
    {
        constexpr int block = 64;
        HeadResponse stage;
        stage.prepare (rate, block);
        juce::AudioBuffer<float> buffer (2, block);

        const juce::ScopedNoDenormals noDenormals;
        for (auto _ : state)
        {
            buffer.clear();
            stage.process (juce::dsp::AudioBlock<float> (buffer));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        state.SetItemsProcessed (state.iterations() * block);
    }
    BENCHMARK (BM_HeadResponseSilence);
} // namespace

} // namespace envelope_benchmarks
