// The whole processor as a host runs it: 48 kHz stereo, the default settings (three heads
// on, synchronised at 120 BPM), HQ off or on, host blocks of 64, 512 and 4096 samples, on
// white noise at -12 dBFS RMS.
// The "rt" counter is the real-time factor: seconds of audio processed per second of time.
#include "support/ProcessorHarness.h"

#include <benchmark/benchmark.h>

#include <cmath>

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

        // Fresh white noise at -12 dBFS RMS in every block, as the host benchmark feeds: a
        // block processed in place again and again would feed the processor its own output.
        juce::AudioBuffer<float> input (2, 1 << 16);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, 0.25f * std::sqrt (3.0f) * (2.0f * random.nextFloat() - 1.0f));

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int position = 0;

        const auto refill = [&]
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, input, c, position, blockSize);
            position = (position + blockSize) % input.getNumSamples();
        };

        // A second of audio first, so that the tape is full and every ramp has settled.
        for (int i = 0; i < (int) sampleRate / blockSize; ++i)
        {
            refill();
            h->processBlock (buffer, midi);
        }

        for (auto _ : state)
        {
            refill();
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
