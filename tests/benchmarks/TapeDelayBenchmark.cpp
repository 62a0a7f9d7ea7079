// Cost of the tape loop at 48 kHz stereo with all three heads playing, feedback, varispeed
// modulation and wow and flutter on. "realtime" is seconds of audio per second of processing.
#include "processor/TapeDelay.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double sampleRate = 48000.0;

    void tapeDelay (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        const auto highQuality = state.range (1) != 0;

        TapeDelay tape;
        tape.saturation.highQuality = highQuality;
        tape.prepare (sampleRate, blockSize);
        tape.reset();

        for (int head = 0; head < TapeDelay::numHeads; ++head)
        {
            tape.setHeadActive (head, true);
            tape.setHeadGain (head, 1.0f);
            tape.setHeadPan (head, -0.5f + 0.5f * (float) head);
            tape.setHeadHighPass (head, 60.0f);
            tape.setHeadLowPass (head, 12000.0f);
            tape.setHeadDelay (head, (float) (sampleRate * 0.001 * (250.0 + 200.0 * head)));
        }
        tape.setSustain (1.2f);
        tape.setSpeed (1.0f);
        tape.setModulationFrequency (0.8f);
        tape.setModulationDepth (0.3f);
        tape.wowFlutter.setWow (0.2f);
        tape.wowFlutter.setFlutter (0.15f);
        tape.modulationNoise.setLevel (0.1f);

        juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
        juce::Random random (3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                source.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            tape.process (buffer, 2, 2, true);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        const auto frames = (double) state.iterations() * blockSize;
        state.SetItemsProcessed ((int64_t) frames);
        state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    }
}

BENCHMARK (tapeDelay)->ArgNames ({ "block", "hq" })->Args ({ 64, 0 })->Args ({ 512, 0 })->Args ({ 512, 1 });
