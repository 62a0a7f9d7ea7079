// The whole processor as a host runs it: 48 kHz stereo, the default settings (three heads
// on, synchronised at 120 BPM), HQ off or on, host blocks of 64, 512 and 4096 samples.
// The "rt" counter is the real-time factor: seconds of audio processed per second of time.
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>

namespace processor_benchmark
{

namespace
{
    void processorAtDefaults (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        const auto highQuality = state.range (1) != 0;
        constexpr double sampleRate = 48000.0;

        ProcessorHarness h;
        h.set ("HQ", highQuality ? "ON" : "OFF");
        h.prepare (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::Random random (1);
        juce::MidiBuffer midi;

        const auto refill = [&]
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
        };

        // A second of audio first, so that the tape is full and every ramp has settled.
        for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        {
            refill();
            h->processBlock (buffer, midi);
        }

        refill();

        for (auto _ : state)
        {
            h->processBlock (buffer, midi);
            benchmark::ClobberMemory();
        }

        const auto seconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["rt"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    }
}

BENCHMARK (processorAtDefaults)
    ->ArgsProduct ({ { 64, 512, 4096 }, { 0, 1 } })
    ->ArgNames ({ "block", "hq" })
    ->Unit (benchmark::kMicrosecond);

} // namespace processor_benchmark
