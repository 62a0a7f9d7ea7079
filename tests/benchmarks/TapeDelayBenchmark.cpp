// Cost of the tape loop at 48 kHz stereo with all three heads playing, feedback, varispeed
// modulation and wow and flutter on, and of its modulation stages on their own.
// "realtime" is seconds of audio per second of processing.
#include "processor/LoopSnap.h"
#include "processor/TapeDelay.h"

#include <benchmark/benchmark.h>

namespace tape_delay_benchmark
{

namespace
{
    constexpr double sampleRate = 48000.0;

    // Seed 3 gives every run the same input, and (nextFloat − 0.5) × 0.5 keeps each sample in
    // [−0.25, 0.25).
    void fillWithNoise (juce::AudioBuffer<float>& buffer)
    {
        juce::Random random (3);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 0.5f);
    }

    // Items are frames, iterations × framesPerIteration. The "realtime" counter holds the seconds
    // of audio and is marked kIsRate, so Google Benchmark divides it by the elapsed time. For
    // example, 1000 iterations of 512 frames is 512000 frames, or about 10.67 s at 48 kHz; if they
    // took 0.5 s, realtime reads about 21.3.
    void countFrames (benchmark::State& state, int framesPerIteration)
    {
        const auto frames = (double) state.iterations() * framesPerIteration;
        state.SetItemsProcessed ((int64_t) frames);
        state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
    }

    // Quality and colouring are set before prepare and reset, and the head and modulation settings
    // after them, on the prepared tape.
    void setUpTape (TapeDelay& tape, int blockSize, bool highQuality, bool colouring)
    {
        tape.saturation.highQuality = highQuality;
        tape.setColouring (colouring);
        tape.prepare (sampleRate, blockSize);
        tape.reset();

        for (int head = 0; head < TapeDelay::numHeads; ++head)
        {
            tape.setHeadActive (head, true);
            tape.setHeadGain (head, 1.0f);
            // Spreads the heads across the field: head 0 is panned to −0.5, head 1 to 0 and head 2
            // to +0.5.
            tape.setHeadPan (head, -0.5f + 0.5f * (float) head);
            tape.setHeadHighPass (head, 60.0f);
            tape.setHeadLowPass (head, 12000.0f);
            // Delays are in samples, 48 × (250 + 200 × head), so the heads sit at 12000, 21600 and
            // 31200 samples (250, 450 and 650 ms).
            tape.setHeadDelay (head, (float) (sampleRate * 0.001 * (250.0 + 200.0 * head)));
        }
        tape.setSustain (1.2f);
        tape.setSpeed (1.0f);
        tape.setModulationFrequency (0.8f);
        tape.setModulationDepth (0.3f);
        tape.wowFlutter.setWow (0.2f);
        tape.wowFlutter.setFlutter (0.15f);
        tape.modulationNoise.setLevel (0.1f);
    }

    // The first argument is the block length and the second the HQ flag. modulationDepth replaces
    // the 0.3 that setUpTape sets, and 0 gives the steady variant.
    void runTape (benchmark::State& state, bool colouring, float modulationDepth = 0.3f)
    {
        const auto blockSize = (int) state.range (0);

        TapeDelay tape;
        setUpTape (tape, blockSize, state.range (1) != 0, colouring);
        // This must come after setUpTape, or the 0.3 set there would win.
        tape.setModulationDepth (modulationDepth);

        // Source is never processed, so each iteration starts from the same noise rather than from
        // the tape's previous output.
        juce::AudioBuffer<float> source (2, blockSize), buffer (2, blockSize);
        fillWithNoise (source);

        // As in the processor's audio callback.
        juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            tape.process (buffer, 2, 2, true);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        countFrames (state, blockSize);
    }

    void tapeDelay (benchmark::State& state)  { runTape (state, true); }

    /** The tape loop and its modulation stages without the colouring chain. */
    void tapeLoop (benchmark::State& state)   { runTape (state, false); }

    /** The same without varispeed modulation, as the product starts: the delays stand still. */
    void tapeLoopSteady (benchmark::State& state)   { runTape (state, false, 0.0f); }

    /** One modulation stage of the tape, on stereo chunks of 128 samples. */
    template <typename Step>
    void runStage (benchmark::State& state, Step&& step)
    {
        // The stages are prepared with this length, and the blocks match it.
        constexpr int chunk = TapeDelay::chunkLength;
        juce::AudioBuffer<float> source (2, chunk), buffer (2, chunk);
        fillWithNoise (source);

        juce::ScopedNoDenormals noDenormals;

        for (auto _ : state)
        {
            buffer.makeCopyOf (source, true);
            // The block views buffer's channels, so the step works in place on the copy.
            step (juce::dsp::AudioBlock<float> (buffer));
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        countFrames (state, chunk);
    }

    void wowFlutterStage (benchmark::State& state)
    {
        WowFlutterModulator stage;
        stage.prepare (sampleRate, TapeDelay::chunkLength);
        stage.setWow (0.2f);
        stage.setFlutter (0.15f);
        runStage (state, [&] (const juce::dsp::AudioBlock<float>& block) { stage.process (block); });
    }

    void modulationNoiseStage (benchmark::State& state)
    {
        ModulationNoise stage;
        stage.prepare (sampleRate, TapeDelay::chunkLength);
        stage.setLevel (0.1f);
        runStage (state, [&] (const juce::dsp::AudioBlock<float>& block) { stage.process (block); });
    }

    void scrapeFlutterStage (benchmark::State& state)
    {
        ScrapeFlutter stage;
        stage.prepare (sampleRate, TapeDelay::chunkLength);
        stage.setDepth (0.005f);
        runStage (state, [&] (const juce::dsp::AudioBlock<float>& block) { stage.process (block); });
    }

    void loopSnapStage (benchmark::State& state)
    {
        LoopSnap stage;
        stage.prepare (sampleRate);
        stage.setDepth (0.5f);
        runStage (state, [&] (const juce::dsp::AudioBlock<float>& block) { stage.process (block); });
    }
}

// The pairs are {block, hq}: the full tape at host blocks of 64 and 512, with HQ measured only at
// 512.
BENCHMARK (tapeDelay)->ArgNames ({ "block", "hq" })->Args ({ 64, 0 })->Args ({ 512, 0 })->Args ({ 512, 1 });
BENCHMARK (tapeLoop)->ArgNames ({ "block", "hq" })->Args ({ 64, 0 })->Args ({ 512, 0 });
BENCHMARK (tapeLoopSteady)->ArgNames ({ "block", "hq" })->Args ({ 64, 0 });
BENCHMARK (wowFlutterStage);
BENCHMARK (modulationNoiseStage);
BENCHMARK (scrapeFlutterStage);
BENCHMARK (loopSnapStage);

} // namespace tape_delay_benchmark
