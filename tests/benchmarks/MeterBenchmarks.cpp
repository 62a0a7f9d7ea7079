// Cost of feeding the processor's seven meters once per host block on the audio thread, as
// the processor does: 48 kHz, stereo blocks of noise, no editor (the rings are written, nothing
// reads them). Per host block.
#include "visualisation/VUMeter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>

namespace meter_benchmarks
{

namespace
{
    void BM_FeedSevenMeters (benchmark::State& state)
    {
        const auto block = (int) state.range (0);
        constexpr double rate = 48000.0;

        std::array<std::unique_ptr<VUMeter>, 7> meters;

        for (auto& meter : meters)
        {
            meter = std::make_unique<VUMeter>();
            meter->setType (VUMeter::levelLight);
            meter->startAudio (rate, block, true);
        }

        juce::AudioBuffer<float> buffer (2, block);
        std::mt19937 rng (1);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, dist (rng));

        const juce::dsp::AudioBlock<float> view (buffer);

        for (auto _ : state)
        {
            for (auto& meter : meters)
                meter->pushAudioBlock (view, 1.0f);

            benchmark::ClobberMemory();
        }
    }
}

BENCHMARK (BM_FeedSevenMeters)->Arg (64)->Arg (4096)->Unit (benchmark::kNanosecond);

} // namespace meter_benchmarks
