// What the engine holds after a host parameter changed: every parameter of the update mapped
// to the stage setting it drives, then the update's triggers (a tempo change mid-stream), the
// power switch's crossfade and meter feeds, and the erase command, all through the processor.
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace parameter_update_tests
{

using namespace juce;

namespace
{
    using Settings = std::vector<std::pair<const char*, const char*>>;
    using Probe = double (*) (DriftowlAudioProcessor&);

    struct MappingRow
    {
        Settings settings;     // parameter identifier and value text, set in this order
        const char* what;      // the engine setting the probe reads
        Probe probe;
        double expected;
        double tolerance;
    };

    TapeDelay& tapeOf (DriftowlAudioProcessor& p)              { return p.tapeEngine.tapeDelay; }
    TapeDelay::HeadSettings head (DriftowlAudioProcessor& p, int i) { return tapeOf (p).getHeadSettings (i); }

    double gainOf (double decibels) { return std::pow (10.0, decibels / 20.0); }

    /** The output over the input for a steady input of 0.5, after 0.6 s (every ramp of the
        processor has then arrived). */
    double steadyGain (DriftowlAudioProcessor& p)
    {
        AudioBuffer<float> block (2, 240);
        MidiBuffer midi;

        for (int i = 0; i < 120; ++i)
        {
            for (int c = 0; c < 2; ++c)
                FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, block.getNumSamples());

            p.processBlock (block, midi);
        }

        return block.getSample (0, block.getNumSamples() - 1) / 0.5;
    }

    /** The latency of a four-times oversampler of the kind the saturation uses in high quality. */
    double fourTimesOversamplingLatency()
    {
        dsp::Oversampling<float> oversampling (2, 2, dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, false);
        oversampling.initProcessing (256);
        return oversampling.getLatencyInSamples();
    }

    /** The lowest cutoff a signal-loss filter wanders down to for an amount: 19 kHz at 0,
        down towards 100 Hz at 1, evenly in log frequency. */
    double lowestSignalLossCutoff (double amount)
    {
        return std::pow (10.0, (std::log10 (19000.0) - 2.0) * (1.0 - amount) + 2.0);
    }

    /** One block of silence: the update runs at the start of each block that follows a change. */
    void processOneBlock (ProcessorHarness& h)
    {
        AudioBuffer<float> block (2, h.blockSize);
        block.clear();
        h.process (block);
    }

    const MappingRow mappingRows[] = {
        // Heads: switch, level, balance and filters, each for its own head.
        { { { "HEAD_2_ACTIVE", "OFF" } }, "head 2 on", [] (auto& p) { return (double) head (p, 1).active; }, 0.0, 0.0 },
        { { { "HEAD_2_ACTIVE", "OFF" } }, "head 1 on", [] (auto& p) { return (double) head (p, 0).active; }, 1.0, 0.0 },
        { { { "HEAD_1_VOL", "-6" } }, "head 1 gain", [] (auto& p) { return (double) head (p, 0).gain; }, gainOf (-6.0), 1.0e-5 },
        { { { "HEAD_3_VOL", "-24" } }, "head 3 gain", [] (auto& p) { return (double) head (p, 2).gain; }, gainOf (-24.0), 1.0e-6 },
        { { { "HEAD_3_VOL", "-24" } }, "head 2 gain", [] (auto& p) { return (double) head (p, 1).gain; }, 1.0, 1.0e-6 },
        { { { "HEAD_3_PAN", "-40" } }, "head 3 pan", [] (auto& p) { return (double) head (p, 2).pan; }, -0.4, 1.0e-6 },
        { { { "HEAD_1_PAN", "100" } }, "head 1 pan", [] (auto& p) { return (double) head (p, 0).pan; }, 1.0, 1.0e-6 },
        { { { "HEAD_2_HPF", "500" } }, "head 2 high-pass", [] (auto& p) { return (double) head (p, 1).highPassHz; }, 500.0, 0.01 },
        { { { "HEAD_2_LPF", "2 kHz" } }, "head 2 low-pass", [] (auto& p) { return (double) head (p, 1).lowPassHz; }, 2000.0, 0.01 },
        { { { "HEAD_3_LPF", "3 kHz" } }, "head 1 low-pass", [] (auto& p) { return (double) head (p, 0).lowPassHz; }, 20000.0, 0.1 },

        // Head times: free running in ms, or the note value at the tempo (120 BPM), in samples at 48 kHz.
        { { { "HEAD_1_TIME_IS_SYNCED", "NO" }, { "HEAD_1_DELAY_TIME", "300" } }, "head 1 delay",
          [] (auto& p) { return (double) head (p, 0).delaySamples; }, 14400.0, 0.01 },
        { { { "HEAD_2_TIME_SYNC", "1/4" } }, "head 2 delay", [] (auto& p) { return (double) head (p, 1).delaySamples; }, 24000.0, 0.01 },
        { { { "HEAD_3_TIME_SYNC", "1/2 T" } }, "head 3 delay (0.33333 of a whole note)",
          [] (auto& p) { return (double) head (p, 2).delaySamples; }, 31999.68, 0.01 },
        { { { "HEAD_3_TIME_SYNC", "1/32" } }, "head 3 delay", [] (auto& p) { return (double) head (p, 2).delaySamples; }, 3000.0, 0.01 },
        // High quality shortens every delay by the oversampling's rounded latency.
        { { { "HQ", "ON" }, { "HEAD_1_TIME_IS_SYNCED", "NO" }, { "HEAD_1_DELAY_TIME", "300" } }, "head 1 delay plus the latency",
          [] (auto& p) { return (double) head (p, 0).delaySamples + std::round (fourTimesOversamplingLatency()); }, 14400.0, 0.01 },

        // Varispeed: a positive amount plays the tape faster, so the delays shorten.
        { { { "VARISPEED_AMOUNT", "-10" } }, "speed", [] (auto& p) { return (double) tapeOf (p).getSpeed(); }, 1.1, 1.0e-6 },
        { { { "VARISPEED_AMOUNT", "5" } }, "speed", [] (auto& p) { return (double) tapeOf (p).getSpeed(); }, 0.95, 1.0e-6 },
        { { { "VARISPEED_SMOOTH", "0" } }, "delay smoothing Hz", [] (auto& p) { return tapeOf (p).getDelaySmoothing(); }, 1.0, 1.0e-6 },
        { { { "VARISPEED_SMOOTH", "50" } }, "delay smoothing Hz", [] (auto& p) { return tapeOf (p).getDelaySmoothing(); }, 0.625, 1.0e-6 },
        { { { "VARISPEED_SMOOTH", "100" } }, "delay smoothing Hz", [] (auto& p) { return tapeOf (p).getDelaySmoothing(); }, 0.25, 1.0e-6 },
        { { { "VARISPEED_MOD_FREQUENCY", "4.5" } }, "modulation Hz", [] (auto& p) { return (double) tapeOf (p).getModulationFrequency(); }, 4.5, 1.0e-5 },
        { { { "VARISPEED_MOD_DEPTH", "40" } }, "modulation depth", [] (auto& p) { return (double) tapeOf (p).getModulationDepth(); }, 0.4, 1.0e-6 },
        { { { "VARISPEED_MOD_DEPTH", "100" } }, "modulation depth", [] (auto& p) { return (double) tapeOf (p).getModulationDepth(); }, 1.0, 1.0e-6 },
        { { { "VARISPEED_WAVEFORM", "Triangle" } }, "waveform", [] (auto& p) { return (double) tapeOf (p).getModulationWaveform(); }, 1.0, 0.0 },
        { { { "VARISPEED_WAVEFORM", "Sine" } }, "waveform", [] (auto& p) { return (double) tapeOf (p).getModulationWaveform(); }, 0.0, 0.0 },

        // Feedback: 0 .. 3.
        { { { "SUSTAIN", "50" } }, "sustain", [] (auto& p) { return (double) tapeOf (p).getSustain(); }, 1.5, 1.0e-6 },
        { { { "SUSTAIN", "100" } }, "sustain", [] (auto& p) { return (double) tapeOf (p).getSustain(); }, 3.0, 1.0e-6 },

        // Hiss: off at its minimum only.
        { { { "HISS", "-20" } }, "hiss level", [] (auto& p) { return (double) tapeOf (p).hiss.getLevel(); }, 0.1, 1.0e-6 },
        { { { "HISS", "-95.9" } }, "hiss level", [] (auto& p) { return (double) tapeOf (p).hiss.getLevel(); }, gainOf (-95.9), 1.0e-8 },
        { { { "HISS", "OFF" } }, "hiss level", [] (auto& p) { return (double) tapeOf (p).hiss.getLevel(); }, 0.0, 0.0 },
        { { { "HISS_AUTOMUTE", "OFF" } }, "hiss auto-mute", [] (auto& p) { return (double) tapeOf (p).hiss.isAutoMuting(); }, 0.0, 0.0 },
        { { { "HISS_STEREO", "MONO" } }, "hiss stereo", [] (auto& p) { return (double) tapeOf (p).hiss.isStereo(); }, 0.0, 0.0 },
        { { { "HISS_STEREO", "STEREO" } }, "hiss stereo", [] (auto& p) { return (double) tapeOf (p).hiss.isStereo(); }, 1.0, 0.0 },

        // Tape age: modulation noise from -20 to -5 dB; the worn response only above half.
        { { { "TAPE_AGE", "0" } }, "modulation noise", [] (auto& p) { return (double) tapeOf (p).modulationNoise.getLevel(); }, gainOf (-20.0), 1.0e-6 },
        { { { "TAPE_AGE", "75" } }, "modulation noise", [] (auto& p) { return (double) tapeOf (p).modulationNoise.getLevel(); }, gainOf (-8.75), 1.0e-6 },
        { { { "TAPE_AGE", "100" } }, "modulation noise", [] (auto& p) { return (double) tapeOf (p).modulationNoise.getLevel(); }, gainOf (-5.0), 1.0e-6 },
        { { { "TAPE_AGE", "0" } }, "worn response", [] (auto& p) { return (double) tapeOf (p).responseEQ.getAmount(); }, 0.0, 0.0 },
        { { { "TAPE_AGE", "50" } }, "worn response", [] (auto& p) { return (double) tapeOf (p).responseEQ.getAmount(); }, 0.0, 0.0 },
        { { { "TAPE_AGE", "75" } }, "worn response", [] (auto& p) { return (double) tapeOf (p).responseEQ.getAmount(); }, 0.5, 1.0e-6 },
        { { { "TAPE_AGE", "100" } }, "worn response", [] (auto& p) { return (double) tapeOf (p).responseEQ.getAmount(); }, 1.0, 1.0e-6 },

        // Signal loss: the two filters wander down by 0.3 and 0.2 of the amount.
        { { { "SIGNAL_LOSS", "0" } }, "first signal loss Hz", [] (auto& p) { return (double) tapeOf (p).signalLoss1.getLowestCutoff(); }, 19000.0, 4.0 },
        { { { "SIGNAL_LOSS", "50" } }, "first signal loss Hz", [] (auto& p) { return (double) tapeOf (p).signalLoss1.getLowestCutoff(); }, lowestSignalLossCutoff (0.15), 2.0 },
        { { { "SIGNAL_LOSS", "50" } }, "second signal loss Hz", [] (auto& p) { return (double) tapeOf (p).signalLoss2.getLowestCutoff(); }, lowestSignalLossCutoff (0.1), 2.0 },
        { { { "SIGNAL_LOSS", "100" } }, "first signal loss Hz", [] (auto& p) { return (double) tapeOf (p).signalLoss1.getLowestCutoff(); }, lowestSignalLossCutoff (0.3), 1.0 },
        { { { "SIGNAL_LOSS", "100" } }, "second signal loss Hz", [] (auto& p) { return (double) tapeOf (p).signalLoss2.getLowestCutoff(); }, lowestSignalLossCutoff (0.2), 1.5 },

        // Wow and flutter, each from its own parameter.
        { { { "WOW", "25" }, { "FLUTTER", "100" } }, "wow", [] (auto& p) { return (double) tapeOf (p).wowFlutter.getWow(); }, 0.1, 1.0e-6 },
        { { { "WOW", "25" }, { "FLUTTER", "100" } }, "flutter", [] (auto& p) { return (double) tapeOf (p).wowFlutter.getFlutter(); }, 0.3, 1.0e-6 },
        { { { "WOW", "100" }, { "FLUTTER", "10" } }, "wow", [] (auto& p) { return (double) tapeOf (p).wowFlutter.getWow(); }, 0.4, 1.0e-6 },
        { { { "WOW", "100" }, { "FLUTTER", "10" } }, "flutter", [] (auto& p) { return (double) tapeOf (p).wowFlutter.getFlutter(); }, 0.03, 1.0e-6 },

        // Output stage: mid and side gains, and mono over stereo over fake stereo.
        { { { "MID_VOL", "-6" }, { "SIDE_VOL", "6" } }, "mid gain", [] (auto& p) { return (double) p.tapeEngine.outputStage.getMidGain(); }, gainOf (-6.0), 1.0e-5 },
        { { { "MID_VOL", "-6" }, { "SIDE_VOL", "6" } }, "side gain", [] (auto& p) { return (double) p.tapeEngine.outputStage.getSideGain(); }, gainOf (6.0), 1.0e-5 },
        { { { "OUTPUT_MONO", "ON" }, { "OUTPUT_STEREO", "ON" } }, "output mode", [] (auto& p) { return (double) p.tapeEngine.outputStage.getMode(); }, 0.0, 0.0 },
        { { { "OUTPUT_MONO", "ON" }, { "OUTPUT_STEREO", "OFF" } }, "output mode", [] (auto& p) { return (double) p.tapeEngine.outputStage.getMode(); }, 0.0, 0.0 },
        { { { "OUTPUT_MONO", "OFF" }, { "OUTPUT_STEREO", "ON" } }, "output mode", [] (auto& p) { return (double) p.tapeEngine.outputStage.getMode(); }, 1.0, 0.0 },
        { { { "OUTPUT_STEREO", "OFF" }, { "OUTPUT_FAKE_STEREO", "OFF" } }, "output mode", [] (auto& p) { return (double) p.tapeEngine.outputStage.getMode(); }, 2.0, 0.0 },
        { { { "OUTPUT_STEREO", "OFF" }, { "OUTPUT_FAKE_STEREO", "ON" } }, "output mode", [] (auto& p) { return (double) p.tapeEngine.outputStage.getMode(); }, 2.0, 0.0 },

        // Tone stage, in the parameters' own units.
        { { { "TONE_BASS", "6" } }, "bass dB", [] (auto& p) { return (double) p.tapeEngine.toneFilterBank.getBass(); }, 6.0, 1.0e-6 },
        { { { "TONE_TREBLE", "-3" } }, "treble dB", [] (auto& p) { return (double) p.tapeEngine.toneFilterBank.getTreble(); }, -3.0, 1.0e-6 },
        { { { "HPF", "100" } }, "high-pass Hz", [] (auto& p) { return (double) p.tapeEngine.toneFilterBank.getHighPass(); }, 100.0, 0.01 },
        { { { "LPF", "8 kHz" } }, "low-pass Hz", [] (auto& p) { return (double) p.tapeEngine.toneFilterBank.getLowPass(); }, 8000.0, 0.1 },

        // Ducker: amount, attack 10 .. 100 ms and release 300 .. 3000 ms, destination.
        { { { "DUCKING_AMOUNT", "70" } }, "ducking amount", [] (auto& p) { return (double) p.tapeEngine.ducker.getAmount(); }, 0.7, 1.0e-6 },
        { { { "DUCKING_SMOOTH", "0" } }, "ducking attack ms", [] (auto& p) { return (double) p.tapeEngine.ducker.getAttackTime(); }, 10.0, 1.0e-4 },
        { { { "DUCKING_SMOOTH", "0" } }, "ducking release ms", [] (auto& p) { return (double) p.tapeEngine.ducker.getReleaseTime(); }, 300.0, 1.0e-3 },
        { { { "DUCKING_SMOOTH", "100" } }, "ducking attack ms", [] (auto& p) { return (double) p.tapeEngine.ducker.getAttackTime(); }, 100.0, 1.0e-4 },
        { { { "DUCKING_SMOOTH", "100" } }, "ducking release ms", [] (auto& p) { return (double) p.tapeEngine.ducker.getReleaseTime(); }, 3000.0, 1.0e-3 },
        { { { "DUCKING_SMOOTH", "50" } }, "ducking attack ms", [] (auto& p) { return (double) p.tapeEngine.ducker.getAttackTime(); }, 55.0, 1.0e-4 },
        { { { "DUCKING_DESTINATION", "MID" } }, "ducking mid only", [] (auto& p) { return (double) p.tapeEngine.ducker.isMidOnly(); }, 1.0, 0.0 },
        { { { "DUCKING_DESTINATION", "STEREO" } }, "ducking mid only", [] (auto& p) { return (double) p.tapeEngine.ducker.isMidOnly(); }, 0.0, 0.0 },

        // Hum: level (off at its minimum), auto-mute and mains frequency.
        { { { "HUM", "-40" } }, "hum level", [] (auto& p) { return (double) p.tapeEngine.humGenerator.getLevel(); }, 0.01, 1.0e-7 },
        { { { "HUM", "OFF" } }, "hum level", [] (auto& p) { return (double) p.tapeEngine.humGenerator.getLevel(); }, 0.0, 0.0 },
        { { { "HUM_AUTOMUTE", "OFF" } }, "hum auto-mute", [] (auto& p) { return (double) p.tapeEngine.humGenerator.isAutoMuting(); }, 0.0, 0.0 },
        { { { "HUM_HZ", "60 Hz" } }, "hum Hz", [] (auto& p) { return p.tapeEngine.humGenerator.getFrequency(); }, 60.0, 1.0e-9 },
        { { { "HUM_HZ", "50 Hz" } }, "hum Hz", [] (auto& p) { return p.tapeEngine.humGenerator.getFrequency(); }, 50.0, 1.0e-9 },

        // Loop snap: 0 .. 5 ms per unit of the bump.
        { { { "LOOP_SNAP_DEPTH", "40" } }, "loop snap ms", [] (auto& p) { return (double) p.tapeEngine.loopSnap.getDepth(); }, 2.0, 1.0e-6 },
        { { { "LOOP_SNAP_DEPTH", "100" } }, "loop snap ms", [] (auto& p) { return (double) p.tapeEngine.loopSnap.getDepth(); }, 5.0, 1.0e-6 },

        // The saturation's oversampling.
        { { { "HQ", "ON" } }, "high quality", [] (auto& p) { return (double) tapeOf (p).saturation.highQuality; }, 1.0, 0.0 },

        // The processor's own gains, mix and power switch, read off a steady input: at MIX 0
        // only the dry signal is heard, and with every head off the wet signal is silent.
        { { { "MIX", "0" }, { "INPUT", "-6" } }, "steady gain", steadyGain, gainOf (-6.0), 1.0e-4 },
        { { { "MIX", "0" }, { "OUTPUT", "12" } }, "steady gain", steadyGain, gainOf (12.0), 1.0e-3 },
        { { { "HEAD_1_ACTIVE", "OFF" }, { "HEAD_2_ACTIVE", "OFF" }, { "HEAD_3_ACTIVE", "OFF" }, { "MIX", "75" } },
          "steady gain (balanced mix: dry 2 x 0.25)", steadyGain, 0.5, 2.0e-3 },
        { { { "MIX", "0" }, { "INPUT", "-12" }, { "POWER", "OFF" } }, "steady gain (the untouched input)", steadyGain, 1.0, 0.0 },

        // The erase command is consumed by one update.
        { { { "ERASE_TAPE", "ON" } }, "erase button", [] (auto& p) { return (double) p.eraseTape->get(); }, 0.0, 0.0 },
    };
}

TEST (ParameterUpdate, EachParameterSetsTheEngineSettingItDrives)
{
    for (const auto& row : mappingRows)
    {
        ProcessorHarness h;
        h.prepare (48000.0, 256);
        processOneBlock (h);

        String description;
        for (const auto& [id, text] : row.settings)
        {
            h.set (id, text);
            description << id << " = " << text << "  ";
        }

        processOneBlock (h);
        EXPECT_NEAR (row.probe (*h), row.expected, row.tolerance) << description << "-> " << row.what;
    }
}

TEST (ParameterUpdate, ATempoChangeMidStreamRetimesTheSyncedHeadsWithoutAParameterChange)
{
    ProcessorHarness h;
    h.prepare (48000.0, 256);

    for (int i = 0; i < 20; ++i)
        processOneBlock (h);

    ASSERT_FALSE (h->parametersChanged.load());
    ASSERT_NEAR (head (*h, 0).delaySamples, 6000.0f, 0.01f);   // 1/16 at 120 BPM: 125 ms

    h.playHead.bpm = 100.0;
    processOneBlock (h);

    // 1/16, 1/8 and 1/8 D at 100 BPM: 150, 300 and 450 ms.
    EXPECT_NEAR (head (*h, 0).delaySamples, 7200.0f, 0.01f);
    EXPECT_NEAR (head (*h, 1).delaySamples, 14400.0f, 0.01f);
    EXPECT_NEAR (head (*h, 2).delaySamples, 21600.0f, 0.01f);
    EXPECT_NEAR (h->headDelayTime[0]->get(), 150.0f, 0.01f);
}

TEST (ParameterUpdate, PowerCrossfadeWeightsMoveLinearlyOverHalfASecond)
{
    // MIX 0 and OUTPUT -24 dB make the processed signal a known fraction of the input, so the
    // output of a steady input tells the crossfade's weights: out = (wet k + dry) x input.
    ProcessorHarness h;
    h.set ("MIX", "0");
    h.set ("OUTPUT", "-24");
    h.prepare (48000.0, 240);

    const auto k = (float) gainOf (-24.0);
    const auto constant = [] (int numSamples)
    {
        AudioBuffer<float> buffer (2, numSamples);
        for (int c = 0; c < 2; ++c)
            FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, numSamples);
        return buffer;
    };

    auto warm = constant (24000);
    h.process (warm);
    ASSERT_NEAR (warm.getSample (0, 23999), 0.5f * k, 1.0e-4f);

    h.set ("POWER", "OFF");
    auto fade = constant (36000);
    h.process (fade);

    // The weight of the untouched input at each instant after the switch.
    const auto dryWeight = [&] (double seconds)
    {
        const auto out = fade.getSample (0, (int) (seconds * 48000.0)) / 0.5f;
        return (out - k) / (1.0f - k);
    };

    for (const auto t : { 0.05, 0.1, 0.2, 0.25, 0.3, 0.4, 0.45 })
        EXPECT_NEAR (dryWeight (t), t / 0.5, 0.01) << t << " s after the switch";

    EXPECT_NEAR (dryWeight (0.55), 1.0, 1.0e-6);
    EXPECT_NEAR (dryWeight (0.7), 1.0, 1.0e-6);

    // And back: the processed signal returns over the same half second.
    h.set ("POWER", "ON");
    auto back = constant (36000);
    h.process (back);
    const auto wetWeight = [&] (double seconds)
    {
        const auto out = back.getSample (0, (int) (seconds * 48000.0)) / 0.5f;
        return (1.0f - out) / (1.0f - k);
    };

    for (const auto t : { 0.1, 0.25, 0.4 })
        EXPECT_NEAR (wetWeight (t), t / 0.5, 0.01) << t << " s after switching back on";

    EXPECT_NEAR (wetWeight (0.6), 1.0, 1.0e-4);
}

TEST (ParameterUpdate, MetersShowNothingWhilePowerIsOffAndTheSignalWhileItIsOn)
{
    // Frames every meter draws after a loud input with echoes, modulation and ducking.
    const auto meterFrames = [] (bool powerOn)
    {
        ProcessorHarness h;
        h.set ("VARISPEED_MOD_DEPTH", "100");
        h.set ("POWER", powerOn ? "ON" : "OFF");
        h.prepare (48000.0, 480);

        AudioBuffer<float> buffer (2, 48000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 0.7f * std::sin (MathConstants<float>::twoPi * 440.0f * (float) i / 48000.0f));

        h.process (buffer);

        std::vector<int> frames;

        for (auto& meter : h->meters)
        {
            meter->startAnalysis();
            meter->startDisplay();
            meter->setSize (meter->getType() <= VUMeter::outputVU ? 127 : 21, meter->getType() <= VUMeter::outputVU ? 215 : 21);

            for (int repaint = 0; repaint < 40; ++repaint)
            {
                meter->refreshDisplay();
                Image image (Image::ARGB, meter->getWidth(), meter->getHeight(), true);
                Graphics g (image);
                meter->paintEntireComponent (g, false);
            }

            frames.push_back (meter->getLastFrameDrawn());
            meter->stopDisplay();
            meter->stopAnalysis();
        }

        return frames;
    };

    const auto on = meterFrames (true);
    const auto off = meterFrames (false);
    const char* names[] = { "input VU", "output VU", "head 1", "head 2", "head 3", "modulation", "ducking" };

    for (size_t m = 0; m < on.size(); ++m)
    {
        const auto isDucking = m == DriftowlAudioProcessor::duckingMeter;
        // A silent feed: every meter dark, the ducking light (an inverted gain) fully lit; with
        // POWER on the unducked gain of 1 leaves that light dark.
        EXPECT_EQ (off[m], isDucking ? 127 : 0) << names[m] << " with POWER off";
        EXPECT_NE (on[m], off[m]) << names[m] << " with POWER on";
    }
}

TEST (ParameterUpdate, EraseThroughTheProcessorRemovesTheEchoesOnTheTape)
{
    // Two processors hear the same burst with long feedback; one of them erases its tape.
    // The filters of the record chain still hold the last milliseconds before the erase, so
    // a faint trace may be recorded again, but the echoes themselves are gone.
    const auto tailAfterBurst = [] (bool erase)
    {
        ProcessorHarness h;
        h.makeNeutral();
        h.set ("SUSTAIN", "80");
        h.prepare (48000.0, 256);

        AudioBuffer<float> burst (2, 4800);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < burst.getNumSamples(); ++i)
                burst.setSample (c, i, 0.5f * std::sin ((float) i * 0.05f));
        h.process (burst);

        AudioBuffer<float> silence (2, 9600);
        silence.clear();
        h.process (silence);

        if (erase)
            h.set ("ERASE_TAPE", "ON");

        processOneBlock (h);
        EXPECT_FALSE (h->eraseTape->get()) << "the command springs back after one block";

        AudioBuffer<float> tail (2, 24000);
        tail.clear();
        h.process (tail);
        return tail.getMagnitude (0, 12000, 12000);
    };

    const auto kept = tailAfterBurst (false);
    const auto erased = tailAfterBurst (true);

    ASSERT_GT (kept, 0.01f) << "the echoes should still be heard without an erase";
    // About -42 dB is left (the record chain's trace); a tape that is not erased keeps 0 dB.
    EXPECT_LT (erased, kept * 0.03f) << "the erase leaves the echoes at " << erased << " against " << kept;
}

} // namespace parameter_update_tests
