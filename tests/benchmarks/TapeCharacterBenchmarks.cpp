// Cost of the tape character chain that colours the record signal, at 48 kHz in stereo chunks
// of 128 samples (the tape delay's chunk), with every colouring stage at work; HQ off and on.
// Items are sample frames, so items per second / 48000 is the number of real-time streams.
#include "processor/TapeCharacter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace tape_character_benchmarks
{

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

//==============================================================================
// The colouring stages one at a time, on the same stereo chunks of noise, each set up as the
// product runs it at its default settings (signal loss 50 %: amounts 0.15 and 0.1; hiss at
// -60 dB) or, for the response equaliser, at full tape age.
namespace
{
    template <typename Stage>
    void runStage (benchmark::State& state, Stage&& processChunk)
    {
        ChainFixture source (false);

        for (auto _ : state)
        {
            source.left = source.sourceLeft;
            source.right = source.sourceRight;
            processChunk (source.block);
            benchmark::DoNotOptimize (source.left.data());
            benchmark::ClobberMemory();
        }

        state.SetItemsProcessed (state.iterations() * chunk);
    }
}

static void SignalLossStage (benchmark::State& state)
{
    auto first = std::make_unique<SignalLossFilter>();
    auto second = std::make_unique<SignalLossFilter>();
    first->prepare (sampleRate, 512);
    second->prepare (sampleRate, 512);
    first->setNoiseSettings (1.0f, std::pow (10.0f, 2.25f));
    second->setNoiseSettings (10.0f, std::pow (10.0f, 1.75f));
    first->setAmount (0.15f);
    second->setAmount (0.1f);

    // The chunk in blocks of the given length (the processor's host block 64 gives 64).
    const auto length = (size_t) state.range (0);

    runStage (state, [&] (const juce::dsp::AudioBlock<float>& block)
    {
        for (size_t start = 0; start < block.getNumSamples(); start += length)
            SignalLossFilter::processPair (*first, *second, block.getSubBlock (start, juce::jmin (length, block.getNumSamples() - start)));
    });
}
BENCHMARK (SignalLossStage)->ArgName ("block")->Arg (128)->Arg (64)->Arg (16);

static void HissStage (benchmark::State& state)
{
    HissGenerator hiss;
    hiss.prepare (sampleRate, 512);
    hiss.setHiss (0.001f, true, true);
    runStage (state, [&] (const juce::dsp::AudioBlock<float>& block) { hiss.process (block, true); });
}
BENCHMARK (HissStage);

static void DynamicsStage (benchmark::State& state)
{
    DynamicsUnit dynamics;
    dynamics.prepare (sampleRate);
    // Level of the chunks: 1 leaves the detector below the knee (as after the saturation at
    // ordinary levels), 8 keeps it compressing.
    const auto level = (float) state.range (0);

    runStage (state, [&] (const juce::dsp::AudioBlock<float>& block)
    {
        block.multiplyBy (level);
        dynamics.process (block);
    });
}
BENCHMARK (DynamicsStage)->ArgName ("level")->Arg (1)->Arg (8);

static void CrosstalkStage (benchmark::State& state)
{
    CrosstalkFilter crosstalk;
    crosstalk.prepare (sampleRate, 512);
    crosstalk.setGain (std::pow (10.0f, -1.25f));
    runStage (state, [&] (const juce::dsp::AudioBlock<float>& block) { crosstalk.process (block); });
}
BENCHMARK (CrosstalkStage);

static void ResponseEQStage (benchmark::State& state)
{
    TapeResponseEQ eq;
    eq.prepare (sampleRate);
    eq.setAmount (1.0f);
    runStage (state, [&] (const juce::dsp::AudioBlock<float>& block) { eq.process (block); });
}
BENCHMARK (ResponseEQStage);

} // namespace tape_character_benchmarks
