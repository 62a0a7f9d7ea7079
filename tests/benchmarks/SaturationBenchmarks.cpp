// Cost of the saturation stage and its parts at 48 kHz in stereo: the whole stage with HQ off
// and on, the 4x half-band oversampler's round trip alone and the curve alone, on blocks of 64
// samples (the processor's block in the HQ goal) and 128 (the tape delay's chunk).
// Items are sample frames at the base rate, so items per second / 48000 is the number of
// real-time streams.
#include "dsp/HalfBandOversampler.h"
#include "processor/TapeSaturation.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace saturation_benchmarks
{

namespace
{
    constexpr double sampleRate = 48000.0;

    struct StereoSource
    {
        explicit StereoSource (size_t n)
            : sourceLeft (n), sourceRight (n), left (n), right (n), block (channels, 2, n)
        {
            std::mt19937 rng (5);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

            for (auto* v : { &sourceLeft, &sourceRight })
                for (auto& x : *v)
                    x = dist (rng);
        }

        void refill()
        {
            left = sourceLeft;
            right = sourceRight;
        }

        std::vector<float> sourceLeft, sourceRight, left, right;
        float* channels[2] { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block;
    };

    void saturationStage (benchmark::State& state)
    {
        const auto n = (size_t) state.range (0);
        TapeSaturation saturation;
        saturation.prepare (sampleRate, 512);
        saturation.highQuality = state.range (1) != 0;
        StereoSource source (n);

        for (auto _ : state)
        {
            source.refill();
            saturation.process (source.block);
            benchmark::DoNotOptimize (source.left.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * (int64_t) n);
    }

    // Up by 4, a gain in place of the curve, down by 4.
    void oversamplerRoundTrip (benchmark::State& state)
    {
        const auto n = (size_t) state.range (0);
        juce::tesk::HalfBandOversampler oversampler (2, 2);
        oversampler.initProcessing (512);
        StereoSource source (n);

        for (auto _ : state)
        {
            source.refill();
            auto up = oversampler.processSamplesUp (source.block);
            up.multiplyBy (0.5f);
            oversampler.processSamplesDown (source.block);
            benchmark::DoNotOptimize (source.left.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * (int64_t) n);
    }

    // The curve over the 4 x 64 oversampled samples of both channels, with inputs spread over
    // the whole range, the held ends included.
    void saturationCurve (benchmark::State& state)
    {
        constexpr size_t n = 4 * 64 * 2;
        std::vector<float> input (n), output (n);
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> dist (-7.0f, 7.0f);

        for (auto& x : input)
            x = dist (rng);

        for (auto _ : state)
        {
            output = input;
            TapeSaturation::saturate (output.data(), n);

            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * (int64_t) n);
    }
}

BENCHMARK (saturationStage)->ArgsProduct ({ { 64, 128 }, { 0, 1 } })->ArgNames ({ "block", "hq" });
BENCHMARK (oversamplerRoundTrip)->ArgName ("block")->Arg (64)->Arg (128);
BENCHMARK (saturationCurve);

} // namespace saturation_benchmarks
