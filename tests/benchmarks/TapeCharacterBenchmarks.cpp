// Cost of the tape character chain that colours the record signal, at 48 kHz in stereo chunks
// of 128 samples (the tape delay's chunk), with every colouring stage at work; HQ off and on.
// Items are sample frames, so items per second / 48000 is the number of real-time streams.
#include "processor/TapeCharacter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int chunk = 128;

    struct ChainFixture
    {
        explicit ChainFixture (bool highQuality)
        {
            chain->prepare (sampleRate, 512);
            chain->saturation.highQuality = highQuality;
            chain->hiss.setHiss (0.001f, true, true);
            chain->responseEQ.setAmount (1.0f);
            chain->signalLoss1.setAmount (0.15f);
            chain->signalLoss2.setAmount (0.1f);
            chain->wowFlutter.setWow (0.2f);
            chain->wowFlutter.setFlutter (0.15f);
            chain->modulationNoise.setLevel (0.1f);

            std::mt19937 rng (3);
            std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

            for (auto* v : { &sourceLeft, &sourceRight })
                for (auto& x : *v)
                    x = dist (rng);
        }

        void run()
        {
            left = sourceLeft;
            right = sourceRight;
            chain->process (block, true);
        }

        std::unique_ptr<TapeCharacter> chain = std::make_unique<TapeCharacter>();
        std::vector<float> sourceLeft = std::vector<float> (chunk), sourceRight = std::vector<float> (chunk);
        std::vector<float> left = sourceLeft, right = sourceRight;
        float* channels[2] { left.data(), right.data() };
        juce::dsp::AudioBlock<float> block { channels, 2, static_cast<size_t> (chunk) };
    };
}

static void TapeCharacterChain (benchmark::State& state)
{
    ChainFixture fixture (state.range (0) != 0);

    for (auto _ : state)
    {
        fixture.run();
        benchmark::DoNotOptimize (fixture.left.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * chunk);
}
BENCHMARK (TapeCharacterChain)->ArgName ("HQ")->Arg (0)->Arg (1);

static void TapeSaturationStage (benchmark::State& state)
{
    TapeSaturation saturation;
    saturation.prepare (sampleRate, 512);
    saturation.highQuality = state.range (0) != 0;
    ChainFixture source (false);

    for (auto _ : state)
    {
        source.left = source.sourceLeft;
        source.right = source.sourceRight;
        saturation.process (source.block);
        benchmark::DoNotOptimize (source.left.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * chunk);
}
BENCHMARK (TapeSaturationStage)->ArgName ("HQ")->Arg (0)->Arg (1);
