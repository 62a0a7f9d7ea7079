// The processor's road of one block, driven as a host drives it: play head and tempo,
// synchronised head times, gains, mix, the power crossfade, block splitting and pass-through.
#include "dsp/WideVectors.h"
#include "processor/TempoSync.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>

namespace audio_path_tests
{

using namespace juce;

namespace
{
    AudioBuffer<float> noise (int numSamples, float level, int64 seed = 1)
    {
        Random random (seed);
        AudioBuffer<float> buffer (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, level * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    bool allFinite (const AudioBuffer<float>& buffer)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    return false;

        return true;
    }

    /** Silence long enough for the gain ramps that follow a preparation to settle. */
    void settle (ProcessorHarness& h, double seconds = 0.1)
    {
        AudioBuffer<float> silence (2, (int) (h.sampleRate * seconds));
        silence.clear();
        h.process (silence);
    }

    /** Samples from the start of the playback head's impulse response to its peak, at most:
        0 up to 48 kHz; above, the response is band-limited below 20.3 kHz (its own rate's
        band), and made minimum phase it peaks within about 0.07 ms. */
    int headResponsePeak (double rate)
    {
        return rate > 48000.0 ? (int) std::lround (rate * 7.0e-5) : 0;
    }

    void soloHead (ProcessorHarness& h, int head)
    {
        for (int i = 1; i <= 3; ++i)
            h.set ("HEAD_" + String (i) + "_ACTIVE", i == head ? "ON" : "OFF");

        h.set ("SUSTAIN", "0");
    }
}

TEST (TempoSync, NoteValuesGiveTheirTimesWithinTheDelayRange)
{
    struct Case { double bpm; const char* note; float ms; };
    const Case cases[] = {
        { 120.0, "1/4", 500.0f },
        { 120.0, "1/8 D", 375.0f },
        { 120.0, "1/1", 1199.0f },       // 2000 ms, clamped
        { 120.0, "1/32", 62.5f },
        { 400.0, "1/32", 25.0f },        // 18.75 ms, clamped
        { 120.0, "1/2 T", 666.66f },     // the stored triplet factor, not an exact third
        { 120.0, "1/16 T", 83.333f },
        { 90.0, "1/8", 333.3333f },
    };

    for (const auto& c : cases)
    {
        const auto index = DriftowlAudioProcessor::noteValueNames.indexOf (c.note);
        EXPECT_NEAR (TempoSync::delayTimeMs (c.bpm, index), c.ms, 1.0e-3f) << c.note << " at " << c.bpm;
    }

    EXPECT_FLOAT_EQ (TempoSync::delayTimeMs (120.0, 16), 25.0f);
}

TEST (ProcessorAudioPath, SyncedHeadsShowTheirTimeOnTheDelayParameterAndTheUpdateSettles)
{
    struct Case { double bpm; const char* note; float ms; };
    const Case cases[] = {
        { 120.0, "1/4", 500.0f },
        { 120.0, "1/1", 1199.0f },
        { 400.0, "1/32", 25.0f },
        { 0.0, "1/16", 125.0f },                                           // no usable tempo: 120 BPM
        { std::numeric_limits<double>::quiet_NaN(), "1/8", 250.0f },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.playHead.bpm = c.bpm;
        h.set ("HEAD_1_TIME_SYNC", c.note);
        h.prepare (48000.0, 256);
        settle (h, 0.02);

        EXPECT_NEAR (h->headDelayTime[0]->get(), c.ms, 0.01f) << c.note << " at " << c.bpm;

        if (! std::isnan (c.bpm))
        {
            EXPECT_FALSE (h->parametersChanged.load()) << "the update keeps running at " << c.bpm;
        }
    }
}

TEST (ProcessorAudioPath, EchoesLandAtSyncedAndFreeRunningTimesAtEveryRate)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int head = 1; head <= 3; ++head)
        {
            for (const auto synced : { true, false })
            {
                ProcessorHarness h;
                h.makeNeutral();
                soloHead (h, head);
                const auto prefix = "HEAD_" + String (head) + "_";
                h.set (prefix + "TIME_IS_SYNCED", synced ? "YES" : "NO");
                h.set (prefix + "DELAY_TIME", "300");
                h.prepare (rate, 512);
                settle (h);

                const float syncedMs[] = { 125.0f, 250.0f, 375.0f };   // 1/16, 1/8, 1/8 D at 120 BPM
                const auto ms = synced ? syncedMs[head - 1] : 300.0f;
                const auto expected = (int) std::lround (rate * ms * 0.001);

                const auto out = h.renderImpulse (expected + 2000);
                const auto peak = ProcessorHarness::peakIndex (out, 0, expected - 200, expected + 200);

                // The tape plays a sample one sample after its delay; the head and tone filters
                // move the peak by a few samples more, and so does the playback head's
                // response: minimum phase, it peaks at once at 44.1 and 48 kHz but some
                // samples later above that (the same response spans more samples).
                EXPECT_GE (peak, expected + 1) << "head " << head << (synced ? " synced" : " free") << " at " << rate;
                EXPECT_LE (peak, expected + 5 + headResponsePeak (rate)) << "head " << head << (synced ? " synced" : " free") << " at " << rate;
                EXPECT_GT (std::abs (out.getSample (0, peak)), 0.1f);
            }
        }
    }
}

TEST (ProcessorAudioPath, EchoLevelDoesNotDependOnTheSampleRate)
{
    // A 1 kHz burst through head 1 alone, with the tape's colouring off: the echo's level
    // relative to the burst must be the one at 44.1 kHz whatever rate the host runs at, or
    // the delay would sound louder at some rates and SUSTAIN would run away there. The
    // processor passes 11025 and 22050 Hz exactly through untouched, so those rows run half
    // a hertz above.
    const double rates[] = { 8000.0, 11025.5, 16000.0, 22050.5, 32000.0, 44100.0, 48000.0,
                             88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };
    std::map<double, float> levels;

    for (const auto rate : rates)
    {
        ProcessorHarness h;
        h.makeNeutral();
        soloHead (h, 1);
        h.prepare (rate, 512);
        settle (h, 0.5);

        const auto burst = (int) (rate * 0.05);
        const auto delay = (int) std::lround (rate * 0.125);
        AudioBuffer<float> buffer (2, delay + 2 * burst);
        buffer.clear();

        for (int i = 0; i < burst; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.1f * std::sin (MathConstants<float>::twoPi * 1000.0f * (float) ((double) i / rate)));

        h.process (buffer);
        // The steady middle of the echo against the burst's own level.
        const auto echo = buffer.getRMSLevel (0, delay + burst / 4, burst / 2);
        levels[rate] = Decibels::gainToDecibels (echo / (0.1f * MathConstants<float>::sqrt2 * 0.5f));
    }

    for (const auto& [rate, level] : levels)
        EXPECT_NEAR (level, levels[44100.0], 0.5f) << "echo level at " << rate << " Hz";
}

TEST (ProcessorAudioPath, HighQualityKeepsTheEchoTime)
{
    int peaks[2] {};

    for (int hq = 0; hq < 2; ++hq)
    {
        ProcessorHarness h;
        h.makeNeutral();
        soloHead (h, 1);
        h.set ("HQ", hq == 1 ? "ON" : "OFF");
        h.prepare (48000.0, 512);
        settle (h);
        const auto out = h.renderImpulse (8000);
        peaks[hq] = ProcessorHarness::peakIndex (out, 0, 5000, 7000);
    }

    EXPECT_NEAR (peaks[0], 6003, 2);
    EXPECT_NEAR (peaks[1], peaks[0], 1);
}

TEST (ProcessorAudioPath, InputAndOutputGainsScaleTheDrySignalAtMixZero)
{
    ProcessorHarness h;
    h.set ("MIX", "0");
    h.set ("INPUT", "6");
    h.set ("OUTPUT", "-12");
    h.prepare (48000.0, 480);

    AudioBuffer<float> buffer (2, 9600);
    for (int c = 0; c < 2; ++c)
        FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, buffer.getNumSamples());

    h.process (buffer);

    // The first 0.05 s after the first preparation rise from silence.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.0f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (0, 9599), 0.1f * Decibels::decibelsToGain (-6.0f), 1.0e-4f);
    EXPECT_NEAR (buffer.getSample (1, 9599), 0.1f * Decibels::decibelsToGain (-6.0f), 1.0e-4f);
}

TEST (ProcessorAudioPath, TheMixBalancesWetAndDryAndGlidesThereOver50Milliseconds)
{
    // Renders the same seeded input fully wet, then at the mix; after a preparation the mix
    // glides from fully wet (dry gain 0, wet gain 1) to its gains over 2400 samples. The wet
    // signal does not depend on the mix.
    const auto render = [] (const char* mix)
    {
        ProcessorHarness h;
        h.set ("MIX", mix);
        h.prepare (48000.0, 480);
        h->tapeEngine.tapeDelay.setRandomSeeds (1);
        auto buffer = noise (9600, 0.3f, 5);
        h.process (buffer);
        return buffer;
    };

    const auto input = noise (9600, 0.3f, 5);
    const auto wet = render ("100");

    struct Case { const char* mix; float wetGain, dryGain; };
    const Case cases[] = { { "25", 0.5f, 1.0f }, { "50", 1.0f, 1.0f }, { "80", 1.0f, 0.4f } };

    for (const auto& c : cases)
    {
        const auto out = render (c.mix);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto expected = [&] (int i, float w, float d)
            {
                return wet.getSample (ch, i) * w + input.getSample (ch, i) * d;
            };

            // Half-way through the glide both gains are half-way. So are the input and output
            // gains, which rise from silence after a preparation: the dry signal passes both.
            EXPECT_NEAR (out.getSample (ch, 1199), expected (1199, 0.5f * (1.0f + c.wetGain), 0.25f * 0.5f * c.dryGain),
                         1.0e-4f) << c.mix;

            for (int i = 2400; i < 9600; ++i)
                ASSERT_NEAR (out.getSample (ch, i), expected (i, c.wetGain, c.dryGain), 1.0e-6f) << c.mix << ", " << i;
        }
    }
}

TEST (ProcessorAudioPath, PowerOffCrossfadesToTheUntouchedInput)
{
    ProcessorHarness h;
    h.set ("INPUT", "12");
    h.prepare (48000.0, 480);
    auto warm = noise (48000, 0.3f, 7);
    h.process (warm);

    h.set ("POWER", "OFF");

    // During the 0.5 s crossfade the output moves away from the processed signal...
    auto fading = noise (24000, 0.3f, 8);
    const auto fadingInput = fading;
    h.process (fading);

    // ...and afterwards it is the input, sample for sample.
    auto after = noise (4800, 0.3f, 9);
    const auto input = after;
    h.process (after);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_EQ (after.getSample (c, i), input.getSample (c, i)) << c << ", " << i;

    float lastDifference = 0.0f;
    for (int i = 23900; i < 24000; ++i)
        lastDifference = jmax (lastDifference, std::abs (fading.getSample (0, i) - fadingInput.getSample (0, i)));
    EXPECT_LT (lastDifference, 0.02f);
}

TEST (ProcessorAudioPath, WithoutAPlayHeadOrPreparationTheInputPassesUnchanged)
{
    struct Case { const char* what; bool playHead; double rate; };
    const Case cases[] = {
        { "no play head", false, 48000.0 },
        { "never prepared", true, 0.0 },
        { "refused rate 22050", true, 22050.0 },
        { "refused rate 11025", true, 11025.0 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h;

        if (c.rate > 0.0)
            h.prepare (c.rate, 256);

        if (! c.playHead)
            h->setPlayHead (nullptr);

        auto buffer = noise (1000, 0.5f);
        const auto input = buffer;
        h.process (buffer, 256);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1000; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << c.what;
    }
}

TEST (ProcessorAudioPath, EveryNonFiniteInputSampleBecomesSilenceAndNoFiniteOneDoes)
{
    // Without a play head the input passes, mended: each infinity or NaN becomes 0 wherever
    // it falls in blocks whose lengths leave runs of eight, four and single samples, and
    // finite samples stay, even loud ones whose sums overflow.
    ProcessorHarness h;
    h.prepare (48000.0, 64);
    h->setPlayHead (nullptr);

    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (const int length : { 1, 3, 4, 13, 16 })
    {
        for (int position = 0; position < length; ++position)
        {
            for (const auto bad : badValues)
            {
                auto buffer = noise (length, 0.5f);
                const auto input = buffer;
                buffer.setSample (position % 2, position, bad);
                h.process (buffer, length);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < length; ++i)
                        ASSERT_EQ (buffer.getSample (c, i), c == position % 2 && i == position ? 0.0f : input.getSample (c, i))
                            << bad << " at " << position << " of " << length << ", channel " << c << ", sample " << i;
            }
        }

        AudioBuffer<float> loud (2, length);

        for (int i = 0; i < length; ++i)
            for (int c = 0; c < 2; ++c)
                loud.setSample (c, i, std::numeric_limits<float>::max() * (i % 3 == 1 ? -1.0f : 1.0f));

        const auto input = loud;
        h.process (loud, length);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (loud.getSample (c, i), input.getSample (c, i)) << "loud, " << length << ", sample " << i;
    }
}

TEST (ProcessorAudioPath, ANonFiniteInputSampleIsProcessedExactlyAsSilence)
{
    // With a play head the samples are mended on the way into the dry copy: a bad sample,
    // wherever it falls (a block's vector part or its last few samples, a piece of a block
    // longer than the prepared size, one channel or both), must give the very output that a
    // 0 in its place gives.
    const auto render = [] (int block, int position, int channels, float value)
    {
        ProcessorHarness h;
        h.prepare (48000.0, 64);
        h->tapeEngine.tapeDelay.setRandomSeeds (1);
        auto buffer = noise (1200, 0.3f, 3);

        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, position, value);

        h.process (buffer, block);
        return buffer;
    };

    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    struct Case { int block, position; };
    const Case cases[] = { { 64, 100 }, { 13, 12 }, { 13, 27 }, { 200, 3 }, { 200, 331 } };

    for (const auto& c : cases)
    {
        for (const int channels : { 1, 2 })
        {
            const auto expected = render (c.block, c.position, channels, 0.0f);

            for (const auto bad : badValues)
            {
                const auto out = render (c.block, c.position, channels, bad);

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < out.getNumSamples(); ++i)
                        ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i))
                            << bad << " at " << c.position << " in blocks of " << c.block << ", "
                            << channels << " channel(s), output " << ch << ", sample " << i;
            }
        }
    }
}

TEST (ProcessorAudioPath, TheWideVectorKernelsGiveTheBitsOfTheFourLaneCode)
{
    // Where the processor has AVX, the half-band filters, the convolution and the saturation
    // curve run in eight lanes; a processor without it runs the four-lane code, which must give
    // the same output, bit for bit, at the block sizes whose convolution partitions take
    // different loops.
    using juce::tesk::WideVectors;

    if (! WideVectors::available())
        GTEST_SKIP() << "no AVX here, or a build without the wide kernels";

    const auto render = [] (int block, bool hq, bool wide)
    {
        WideVectors::setEnabled (wide);
        ProcessorHarness h;
        h.set ("HQ", hq ? "ON" : "OFF");
        h.prepare (48000.0, block);
        h->tapeEngine.tapeDelay.setRandomSeeds (1);
        auto buffer = noise (24000, 0.3f, 5);
        buffer.setSample (0, 100, 1.0f);
        h.process (buffer);
        WideVectors::setEnabled (true);
        return buffer;
    };

    struct Case { int block; bool hq; };

    for (const auto c : { Case { 64, true }, Case { 128, false }, Case { 333, true }, Case { 1024, false } })
    {
        const auto wide = render (c.block, c.hq, true);
        const auto narrow = render (c.block, c.hq, false);
        int mismatches = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < wide.getNumSamples(); ++i)
                mismatches += wide.getSample (ch, i) == narrow.getSample (ch, i) ? 0 : 1;

        EXPECT_EQ (mismatches, 0) << "blocks of " << c.block << (c.hq ? ", HQ" : "");
    }
}

TEST (ProcessorAudioPath, MonoInputReachesBothOutputs)
{
    for (const auto playHead : { false, true })
    {
        ProcessorHarness h;
        h.set ("MIX", "0");
        h.prepare (48000.0, 256, 1);

        if (! playHead)
            h->setPlayHead (nullptr);

        settle (h);
        auto buffer = noise (2048, 0.5f);
        buffer.clear (1, 0, 2048);
        h.process (buffer);

        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));

        EXPECT_GT (buffer.getMagnitude (1, 0, 2048), 0.1f);
    }
}

TEST (ProcessorAudioPath, BlockSizesAndRatesGiveFiniteOutputAndTheSameEchoPosition)
{
    std::map<double, std::set<int>> positions;

    for (const auto rate : { 44100.0, 96000.0, 192000.0 })
    {
        for (const auto block : { 1, 31, 64, 512, 4096 })
        {
            ProcessorHarness h;
            h.makeNeutral();
            soloHead (h, 1);
            h.prepare (rate, 512);     // a 4096-sample block is processed in pieces
            settle (h);

            const auto expected = (int) std::lround (rate * 0.125);
            AudioBuffer<float> buffer (2, expected + 1000);
            buffer.clear();
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
            h.process (buffer, block);

            EXPECT_TRUE (allFinite (buffer)) << block << " at " << rate;
            const auto peak = ProcessorHarness::peakIndex (buffer, 0, expected - 200, expected + 200);
            EXPECT_GE (peak, expected + 1) << block << " at " << rate;
            EXPECT_LE (peak, expected + 6 + headResponsePeak (rate)) << block << " at " << rate;
            positions[rate].insert (peak);
        }
    }

    for (const auto& [rate, peaks] : positions)
        EXPECT_EQ (peaks.size(), 1u) << "the echo moves with the block size at " << rate;
}

TEST (ProcessorAudioPath, ANonFiniteInputSampleCostsNoMoreThanASilentOne)
{
    // A 1 kHz tone with one bad sample in it, on one channel or both, against the same tone
    // with silence in that place: after the echoes of the moment have passed, the wet level
    // must be the clean one, with the tape's colouring off and at its defaults.
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    constexpr double rate = 48000.0;

    const auto render = [&] (bool neutral, float bad, int badChannels)
    {
        ProcessorHarness h;

        if (neutral)
            h.makeNeutral();
        else
            h.set ("MIX", "100");

        h.prepare (rate, 512);
        // The same random sequences in every render, so that the renders differ only by the
        // bad sample.
        h->tapeEngine.tapeDelay.setRandomSeeds (1);
        settle (h);

        AudioBuffer<float> buffer (2, (int) (2.0 * rate));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, 0.1f * std::sin (MathConstants<float>::twoPi * 1000.0f * (float) i / (float) rate));

        for (int c = 0; c < badChannels; ++c)
            buffer.setSample (c, (int) (0.25 * rate) + 7, bad);

        h.process (buffer);
        return buffer;
    };

    for (const bool neutral : { true, false })
    {
        const auto clean = render (neutral, 0.0f, 2);
        const auto start = (int) (1.5 * rate), length = (int) (0.5 * rate);
        const auto cleanLevel = Decibels::gainToDecibels (clean.getRMSLevel (0, start, length));
        ASSERT_GT (cleanLevel, -40.0f);

        for (const auto bad : badValues)
        {
            for (const int badChannels : { 1, 2 })
            {
                SCOPED_TRACE (testing::Message() << (neutral ? "neutral" : "default") << " colour, " << bad
                                                 << " on " << badChannels << " channel(s)");
                const auto out = render (neutral, bad, badChannels);

                EXPECT_TRUE (allFinite (out));

                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR (Decibels::gainToDecibels (out.getRMSLevel (c, start, length), -200.0f),
                                 Decibels::gainToDecibels (clean.getRMSLevel (c, start, length), -200.0f),
                                 0.5f)
                        << "channel " << c;
            }
        }
    }
}

TEST (ProcessorAudioPath, EraseSpringsBackAfterOneBlockAndTellsTheHostFromTheMessageThread)
{
    struct Listener : AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    };

    ProcessorHarness h;
    h.prepare (48000.0, 256);
    settle (h, 0.01);

    Listener listener;
    h->eraseTape->addListener (&listener);
    h.set ("ERASE_TAPE", "ON");
    listener.values.clear();

    AudioBuffer<float> block (2, 256);
    block.clear();
    h.process (block);

    EXPECT_FALSE (h->eraseTape->get());
    EXPECT_TRUE (listener.values.empty());     // nothing is told on the audio thread

    h->notifyHostOfAudioThreadChanges();
    ASSERT_EQ (listener.values.size(), 1u);
    EXPECT_EQ (listener.values[0], 0.0f);
    h->eraseTape->removeListener (&listener);
}

TEST (ProcessorAudioPath, ProcessingAllocatesNothingWhileParametersAndTempoChange)
{
    ProcessorHarness h;
    h.prepare (48000.0, 512);
    settle (h);

    auto buffer = noise (512, 0.5f);
    MidiBuffer midi;
    Random random (3);
    const auto& parameters = h->getParameters();

    size_t allocations = 0;

    for (int block = 0; block < 200; ++block)
    {
        // Automation, as a host sends it on the audio thread.
        parameters[random.nextInt (parameters.size())]->setValue (random.nextFloat());
        h.playHead.bpm = 60.0 + random.nextInt (120);

        AllocationCounter counter;
        h->processBlock (buffer, midi);
        allocations += counter.getAllocations();
    }

    EXPECT_EQ (allocations, 0u);
}

} // namespace audio_path_tests
