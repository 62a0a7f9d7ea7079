// The whole wet path at 48 kHz stereo with the plug-in's default settings (three heads at
// 125, 250 and 375 ms, 10 % sustain, loop snap at 10 %, hum at -70 dB with auto-mute, default
// tape age, wow, flutter, signal loss and hiss, HQ off), fed a stereo signal in 512-sample
// blocks; the second run has HQ on. The "rt" counter is the real-time factor: seconds of audio
// processed per second of time.
#include "processor/TapeEngine.h"
#include "visualisation/VUMeter.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace tape_engine_benchmark
{

namespace
{
    void applyDefaultSettings (TapeEngine& engine, double sampleRate, bool highQuality)
    {
        const float headMs[] = { 125.0f, 250.0f, 375.0f };
        for (int head = 0; head < 3; ++head)
        {
            engine.tapeDelay.setHeadDelay (head, (float) sampleRate * headMs[head] * 0.001f);
            engine.setHeadActive (head, true);
            engine.setHeadGain (head, 1.0f);
            engine.setHeadPan (head, 0.0f);
            engine.setHeadHighPass (head, 20.0f);
            engine.setHeadLowPass (head, 20000.0f);
        }

        auto& tape = engine.tapeDelay;
        tape.saturation.highQuality = highQuality;
        tape.setSpeed (1.0f);
        tape.setDelaySmoothing (0.625f);
        tape.setModulationFrequency (2.0f);
        tape.setModulationDepth (0.0f);
        tape.setModulationWaveform (0);
        tape.setSustain (0.3f);
        tape.hiss.setHiss (std::pow (10.0f, -60.0f * 0.05f), true, true);
        tape.modulationNoise.setLevel (juce::Decibels::decibelsToGain (-12.5f, -100.0f));
        tape.responseEQ.setAmount (0.0f);
        tape.wowFlutter.setWow (0.2f);
        tape.wowFlutter.setFlutter (0.15f);
        tape.signalLoss1.setAmount (0.15f);
        tape.signalLoss2.setAmount (0.1f);

        engine.outputStage.setMidGain (1.0f);
        engine.outputStage.setSideGain (1.0f);
        engine.outputStage.setMode (OutputStage::stereo);
        engine.toneFilterBank.setBass (0.0f);
        engine.toneFilterBank.setTreble (0.0f);
        engine.toneFilterBank.setHighPass (20.0f);
        engine.toneFilterBank.setLowPass (20000.0f);
        engine.ducker.setAmount (0.0f);
        engine.ducker.setTimes (55.0f, 1650.0f);
        engine.ducker.setMidOnly (false);
        engine.humGenerator.setLevel (juce::Decibels::decibelsToGain (-70.0f, -96.0f));
        engine.humGenerator.setAutoMute (true);
        engine.humGenerator.setSixtyHertz (false);
        engine.humGenerator.updateFrequency();
        engine.loopSnap.setDepth (0.5f);
    }

    void tapeEngineDefaultStereo (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 512;

        TapeEngine engine;
        engine.prepare (sampleRate, blockSize);
        engine.reset();
        applyDefaultSettings (engine, sampleRate, state.range (0) != 0);

        juce::AudioBuffer<float> buffer (2, blockSize), dry (2, blockSize);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                dry.setSample (c, i, 0.25f * (float) std::sin (0.05 * i * (c + 1)) + 0.01f * (random.nextFloat() - 0.5f));

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, dry, c, 0, blockSize);
            engine.process (buffer, dry, 2, 2, true, true);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        const auto seconds = (double) state.iterations() * blockSize / sampleRate;
        state.counters["rt"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }
}

BENCHMARK (tapeEngineDefaultStereo)->ArgName ("hq")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

// The processor's seven meter feeds of one host block of 64 samples at 48 kHz: input and
// output (stereo), three heads (stereo), modulation and ducking (one channel each).
namespace
{
    void meterFeeds (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;
        const juce::ScopedJuceInitialiser_GUI gui;

        std::unique_ptr<VUMeter> meters[7];
        const int kinds[7] = { 0, 1, 2, 2, 2, 3, 4 };
        for (int m = 0; m < 7; ++m)
        {
            meters[m] = std::make_unique<VUMeter>();
            meters[m]->setType (kinds[m]);
            meters[m]->startAudio (sampleRate, blockSize, true);
        }

        juce::AudioBuffer<float> stereo (2, blockSize), mono (1, blockSize);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                stereo.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);
        for (int i = 0; i < blockSize; ++i)
            mono.setSample (0, i, random.nextFloat());

        const juce::dsp::AudioBlock<float> stereoBlock (stereo), monoBlock (mono);

        for (auto _ : state)
        {
            for (int m = 0; m < 5; ++m)
                meters[m]->pushAudioBlock (stereoBlock, 1.0f);
            meters[5]->pushAudioBlock (monoBlock, 1.0f);
            meters[6]->pushAudioBlock (monoBlock, 1.0f);
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }

    // The ducker on a stereo block of 64 samples with the default settings (amount 0) and with
    // ducking on; both run the side chain's envelope.
    void duckerBlock (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;

        Ducker ducker;
        ducker.prepare (sampleRate, blockSize);
        ducker.setTimes (55.0f, 1650.0f);
        ducker.setAmount ((float) state.range (0) * 0.01f);
        ducker.setMidOnly (state.range (1) != 0);

        juce::AudioBuffer<float> buffer (2, blockSize), dry (2, blockSize);
        juce::Random random (1);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                dry.setSample (c, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));

        for (auto _ : state)
        {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom (c, 0, dry, c, 0, blockSize);
            ducker.process (buffer, dry, 2, 2);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }
}

BENCHMARK (meterFeeds)->Unit (benchmark::kMicrosecond);
BENCHMARK (duckerBlock)->ArgNames ({ "amount", "mid" })->Args ({ 0, 0 })->Args ({ 50, 0 })->Args ({ 50, 1 });

// The tone stage and the hum at rest on one host block of 64 samples at 48 kHz: the tone with
// the default settings (flat shelves) in stereo (two chains) and mono (one), and with both
// shelves away from 0 dB in stereo, the hum at -70 dB with a signal present.
namespace
{
    void runToneAtRest (benchmark::State& state, float bassDb, float trebleDb)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;
        const int channels = (int) state.range (0);

        ToneFilterBank tone;
        tone.prepare (sampleRate);
        tone.setBass (bassDb);
        tone.setTreble (trebleDb);
        tone.setHighPass (20.0f);
        tone.setLowPass (20000.0f);

        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::Random random (1);
        for (int i = 0; i < 2 * (int) sampleRate / blockSize; ++i) // let every ramp come to rest
        {
            for (int c = 0; c < channels; ++c)
                for (int s = 0; s < blockSize; ++s)
                    buffer.setSample (c, s, 0.25f * (2.0f * random.nextFloat() - 1.0f));
            tone.process (buffer, channels, channels);
        }

        for (auto _ : state)
        {
            tone.process (buffer, channels, channels);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }

    void toneAtRest (benchmark::State& state)         { runToneAtRest (state, 0.0f, 0.0f); }
    // The same with both shelves away from 0 dB, where they filter.
    void toneShelvedAtRest (benchmark::State& state)  { runToneAtRest (state, 4.0f, -3.0f); }

    void humAtRest (benchmark::State& state)
    {
        constexpr double sampleRate = 48000.0;
        constexpr int blockSize = 64;

        HumGenerator hum;
        hum.prepare (sampleRate, blockSize);
        hum.setLevel (juce::Decibels::decibelsToGain (-70.0f, -96.0f));
        hum.setAutoMute (true);
        hum.setSixtyHertz (false);
        hum.updateFrequency();

        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();

        for (auto _ : state)
        {
            hum.process (buffer, true, 2);
            buffer.applyGain (0.5f);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
    }
}

BENCHMARK (toneAtRest)->ArgName ("channels")->Arg (2)->Arg (1);
BENCHMARK (toneShelvedAtRest)->ArgName ("channels")->Arg (2);
BENCHMARK (humAtRest);

} // namespace tape_engine_benchmark
