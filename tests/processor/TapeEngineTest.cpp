/*
 * Tests the whole TapeEngine chain by driving it like a host would. EngineUnderTest builds an
 * engine that acts as a plain delay, and its run() feeds signals through block by block, with a
 * separate dry buffer and presence flags. Each test then changes one stage and checks something
 * observable in the output: the wet level, where the loop-snap dip lands, ducking of echoes
 * already on the tape, where the hum joins the chain, untouched extra channels, splitting of
 * oversized blocks, and whether processing allocates.
 */
#include "processor/EngineTestSignals.h"
#include "processor/TapeEngine.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace tape_engine_test
{

namespace
{
    // 480-sample blocks are 10 ms at this rate.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;
    // 57600 samples is 1.2 s at 48 kHz; the tests use it as the loop-snap period when working out
    // where the dip should land.
    constexpr int period = 57600; // loop snap: 1.2 s

    using Signal = std::vector<float>;

    struct Stereo
    {
        Signal left, right;
    };

    Stereo silence (int length) { return { Signal ((size_t) length, 0.0f), Signal ((size_t) length, 0.0f) }; }

    Stereo same (const Signal& s) { return { s, s }; }

    /** An engine set up as a plain delay: head 1 alone at `delay` samples, centred, unity gain,
        no feedback, filters wide open, tone flat, output stereo at unity, no hum, no ducking, no
        loop snap; the ramps have settled and the tape is clean. */
    struct EngineUnderTest
    {
        TapeEngine engine;

        // The default delay of 4800 samples is 0.1 s.
        explicit EngineUnderTest (int delay = 4800, int maximumBlockSize = blockSize)
        {
            // Fixed seeds and no colouring make every run repeatable, so two engines built alike
            // give identical output.
            engine.tapeDelay.setRandomSeeds (1);
            engine.tapeDelay.setColouring (false);
            engine.prepare (sampleRate, maximumBlockSize);

            // All three heads get the same settings even though only head 0 plays, so a head
            // switched on later starts from known values.
            for (int head = 0; head < 3; ++head)
            {
                engine.setHeadActive (head, head == 0);
                engine.setHeadGain (head, 1.0f);
                engine.setHeadPan (head, 0.0f);
                engine.setHeadHighPass (head, 10.0f);
                engine.setHeadLowPass (head, 20000.0f);
                engine.tapeDelay.setHeadDelay (head, (float) delay);
            }
            engine.tapeDelay.setSustain (0.0f);

            engine.toneFilterBank.setHighPass (10.0f);
            engine.toneFilterBank.setLowPass (20000.0f);
            engine.outputStage.setMidGain (1.0f);
            engine.outputStage.setSideGain (1.0f);
            engine.outputStage.setMode (OutputStage::stereo);
            engine.humGenerator.setLevel (0.0f);
            engine.ducker.setAmount (0.0f);
            engine.ducker.setTimes (10.0f, 300.0f);

            // Settles for 9600 samples (0.2 s) first, then resets, so whatever the settling left
            // on the tape is cleared while the parameter targets stay reached.
            run (silence (9600));
            engine.reset();
        }

        /** Runs the input (also the dry signal unless one is given) through the engine in blocks. */
        Stereo run (const Stereo& input, const Stereo* dry = nullptr, int block = blockSize)
        {
            // The left channel's length drives the loop, so callers must give both channels the
            // same length, and the same goes for dry.
            const auto length = (int) input.left.size();
            // Starting from a copy gives out the right size; every sample is then overwritten.
            Stereo out = input;
            // Both buffers are allocated once at the full block size. setSize with
            // avoidReallocating shrinks them for a short final block without allocating.
            juce::AudioBuffer<float> buffer (2, block), dryBuffer (2, block);

            for (int done = 0; done < length; done += block)
            {
                const int n = std::min (block, length - done);
                buffer.setSize (2, n, false, false, true);
                dryBuffer.setSize (2, n, false, false, true);
                const auto& d = dry != nullptr ? *dry : input;
                std::copy_n (input.left.begin() + done, n, buffer.getWritePointer (0));
                std::copy_n (input.right.begin() + done, n, buffer.getWritePointer (1));
                std::copy_n (d.left.begin() + done, n, dryBuffer.getWritePointer (0));
                std::copy_n (d.right.begin() + done, n, dryBuffer.getWritePointer (1));

                // The two-argument getMagnitude spans every channel, so a block counts as present
                // if either channel goes above 1e-5.
                const bool dryPresent = dryBuffer.getMagnitude (0, n) > 1.0e-5f;
                const bool inputPresent = buffer.getMagnitude (0, n) > 1.0e-5f;
                engine.process (buffer, dryBuffer, 2, 2, dryPresent, inputPresent);

                std::copy_n (buffer.getReadPointer (0), n, out.left.begin() + done);
                std::copy_n (buffer.getReadPointer (1), n, out.right.begin() + done);
            }
            return out;
        }
    };

    // Takes the root mean square over [start, start + length). The caller keeps that range inside
    // s.
    double rms (const Signal& s, int start, int length)
    {
        double sum = 0.0;
        for (int i = start; i < start + length; ++i)
            sum += (double) s[(size_t) i] * s[(size_t) i];
        return std::sqrt (sum / length);
    }
}

TEST (TapeEngine, TheWetSignalIsTheInputFromTheTapeAtTwiceTheLevel)
{
    // With a delay of 2400, an impulse at sample 100 should peak from sample 2500 on.
    EngineUnderTest t (2400);
    auto impulse = silence (9600);
    impulse.left[100] = 0.25f;

    const auto out = t.run (impulse);
    // max_element finds the largest positive value, and the impulse is positive.
    const auto peak = std::max_element (out.left.begin(), out.left.end()) - out.left.begin();
    EXPECT_GE (peak, 100 + 2400);
    EXPECT_LE (peak, 100 + 2400 + 64) << "the tape's colouring may add a short latency of its own";
    EXPECT_LT (rms (out.right, 0, 9600), 1.0e-4) << "the left channel stays left";

    // The 0.25 sine should come out at 0.5, measured over samples 4800..9600, well after the
    // 2400-sample echo has arrived.
    const auto tone = t.run (same (EngineTestSignals::sine (9600, 1000.0, sampleRate, 0.25f)));
    EXPECT_NEAR (EngineTestSignals::toneAmplitude (tone.left, 4800, 4800, 1000.0, sampleRate), 0.5, 0.005) << "doubled by the output stage";
}

// Loop snap works on the input before it reaches the tape, so its dip is heard one head delay
// after the loop period, not at the loop period itself.
TEST (TapeEngine, LoopSnapDipsTheInputBeforeTheTape)
{
    constexpr int delay = 4800;
    EngineUnderTest t (delay);
    t.engine.loopSnap.setDepth (5.0f);

    // The input is 57600 + 4800 + 4800 = 67200 samples long, so the dip at 62400 is followed by
    // 4800 more.
    const auto input = same (EngineTestSignals::sine (period + delay + 4800, 1000.0, sampleRate, 0.25f));
    const auto out = t.run (input);

    // 48 samples make one cycle at 1 kHz.
    const double steady = rms (out.left, delay + 4800, 48);
    // A 0.25 sine doubled to 0.5 has an RMS of about 0.354, so anything above 0.3 shows the echo
    // at full level.
    ASSERT_GT (steady, 0.3);

    int firstDip = -1;
    // Slides a one-cycle window in 8-sample steps. firstDip records the end of the first window
    // whose RMS falls below half the steady level.
    for (int start = delay + 4800; start + 48 <= (int) out.left.size(); start += 8)
    {
        if (rms (out.left, start, 48) < 0.5 * steady)
        {
            firstDip = start + 48;
            break;
        }
    }

    // The dip must land within 600 samples after period + delay = 62400.
    EXPECT_GT (firstDip, period + delay);
    EXPECT_LT (firstDip, period + delay + 600);
}

// The ducker follows the tape: a dry signal ducks the echo that is playing at that moment,
// even though nothing new is being recorded.
TEST (TapeEngine, TheDryInputDucksTheEchoesAlreadyOnTheTape)
{
    // The burst occupies samples 0..9600, so its echo plays from 14400 to 24000. The dry signal
    // starts at 16800, partway through that echo.
    constexpr int delay = 14400; // 0.3 s
    constexpr int length = 28800;

    auto input = silence (length);
    const auto burst = EngineTestSignals::sine (9600, 1000.0, sampleRate, 0.25f); // 0 .. 0.2 s
    std::copy (burst.begin(), burst.end(), input.left.begin());
    std::copy (burst.begin(), burst.end(), input.right.begin());

    auto dry = silence (length);
    for (int i = 16800; i < length; ++i) // a loud dry signal from 0.35 s, with nothing to record
        dry.left[(size_t) i] = dry.right[(size_t) i] = 0.5f;
    const auto noDry = silence (length);

    // plain gets no dry signal and serves as the reference. Both engines first run 0.1 s of
    // silence so the ducking amount has settled before the measured run.
    EngineUnderTest plain (delay), ducked (delay);
    for (auto* t : { &plain, &ducked })
    {
        t->engine.ducker.setAmount (1.0f);
        t->run (silence (4800));
    }

    const auto reference = plain.run (input, &noDry);
    const auto out = ducked.run (input, &dry);

    // This window ends at 16320, before the dry signal starts, so ducking must not have touched it
    // yet.
    const double before = rms (out.left, 15360, 960);  // 0.32 .. 0.34 s
    const double after = rms (out.left, 19200, 2400);  // 0.40 .. 0.45 s
    EXPECT_NEAR (before, rms (reference.left, 15360, 960), 1.0e-3);
    EXPECT_GT (rms (reference.left, 19200, 2400), 0.3);
    // By 19200 the dry signal has been on for 2400 samples while the echo still plays, so the echo
    // must be gone.
    EXPECT_LT (after, 1.0e-3);

    // 28800 samples make exactly 60 full blocks, so index blockSize - 1 is the ducker's gain at
    // the very last processed sample.
    EXPECT_LT (ducked.engine.ducker.duckGain.getSample (0, blockSize - 1), 1.0e-3f);
}

namespace
{
    struct HumRun
    {
        Stereo out;
        double fundamental;
    };

    /** Hum alone at level 0.5, 50 Hz, without auto-mute, for one second after settling. */
    HumRun runHum (std::function<void (TapeEngine&)> configure, bool loudDry = false)
    {
        EngineUnderTest t;
        t.engine.humGenerator.setSixtyHertz (false);
        t.engine.humGenerator.updateFrequency();
        t.engine.humGenerator.setAutoMute (false);
        t.engine.humGenerator.setLevel (0.5f);
        t.engine.ducker.setAmount (1.0f);
        configure (t.engine);
        t.run (silence (24000));

        auto dry = silence (48000);
        // The comma operator fills the left channel first and only then copies it to the right.
        if (loudDry)
            std::fill (dry.left.begin(), dry.left.end(), 0.5f), dry.right = dry.left;

        HumRun r;
        r.out = t.run (silence (48000), &dry);
        r.fundamental = EngineTestSignals::toneAmplitude (r.out.left, 0, 48000, 50.0, sampleRate);
        return r;
    }
}

// The hum joins after the ducker and before the tone and output stages.
TEST (TapeEngine, HumIsAddedAfterTheDuckerAndBeforeToneAndOutputStage)
{
    const auto plain = runHum ([] (TapeEngine&) {});

    // The output stage doubles it.
    const double square = 0.5 * 4.0 / juce::MathConstants<double>::pi;
    // The expected value treats the hum as a square wave of level 0.5, whose fundamental is 4/π ×
    // 0.5 ≈ 0.637. It is doubled to ≈ 1.273 and then scaled by a 350 Hz Butterworth low-pass at 50
    // Hz, all within 1 %.
    EXPECT_NEAR (plain.fundamental, 2.0 * square * EngineTestSignals::butterworthLowPass (50.0, 350.0, sampleRate), 0.01 * plain.fundamental);

    // A loud dry signal with full ducking leaves it alone.
    const auto ducked = runHum ([] (TapeEngine&) {}, true);
    // Exact equality: full ducking with a loud dry signal leaves the hum bit for bit unchanged.
    EXPECT_EQ (ducked.out.left, plain.out.left);

    // The tone low-pass shapes it: its third harmonic drops by the filter's response.
    const auto toned = runHum ([] (TapeEngine& e) { e.toneFilterBank.setLowPass (100.0f); });
    // The third harmonic of the 50 Hz hum is at 150 Hz.
    auto third = [] (const HumRun& r) { return EngineTestSignals::toneAmplitude (r.out.left, 0, 48000, 150.0, sampleRate); };
    EXPECT_NEAR (third (toned) / third (plain),
                 EngineTestSignals::butterworthLowPass (150.0, 100.0, sampleRate) / EngineTestSignals::butterworthLowPass (150.0, 20000.0, sampleRate),
                 0.01);

    // The output stage sees it: the same on both channels, it is all mid...
    const auto noMid = runHum ([] (TapeEngine& e) { e.outputStage.setMidGain (0.0f); });
    EXPECT_LT (rms (noMid.out.left, 0, 48000), 1.0e-6);

    // ...and fake stereo delays it on the right by 5 ms.
    const auto wide = runHum ([] (TapeEngine& e) { e.outputStage.setMode (OutputStage::fakeStereo); });
    // 240 samples is 5 ms at 48 kHz. The loop starts there so that left[i - 240] stays in range,
    // and the comparison is exact.
    for (int i = 240; i < 48000; ++i)
        ASSERT_EQ (wide.out.right[(size_t) i], wide.out.left[(size_t) i - 240]) << i;
}

TEST (TapeEngine, ChannelsBeyondTheSecondAreLeftAlone)
{
    EngineUnderTest stereo, wide;
    // Auto-mute is off so the hum really reaches the output. Both engines get identical settings,
    // so only their channel counts differ.
    wide.engine.humGenerator.setAutoMute (false);
    stereo.engine.humGenerator.setAutoMute (false);
    for (auto* t : { &stereo, &wide })
    {
        t->engine.humGenerator.setLevel (0.1f);
        t->engine.loopSnap.setDepth (1.0f);
        t->engine.ducker.setAmount (0.5f);
    }

    const auto input = EngineTestSignals::sine (4 * blockSize, 440.0, sampleRate, 0.5f);
    juce::AudioBuffer<float> four (4, blockSize), two (2, blockSize), dryFour (4, blockSize);

    for (int block = 0; block < 4; ++block)
    {
        for (int c = 0; c < 4; ++c)
        {
            std::copy_n (input.begin() + block * blockSize, blockSize, four.getWritePointer (c));
            std::copy_n (input.begin() + block * blockSize, blockSize, dryFour.getWritePointer (c));
            if (c < 2)
                std::copy_n (input.begin() + block * blockSize, blockSize, two.getWritePointer (c));
        }

        wide.engine.process (four, dryFour, 4, 4, true, true);
        // The stereo engine gets the four-channel dry buffer but is told to use two channels.
        stereo.engine.process (two, dryFour, 2, 2, true, true);

        for (int s = 0; s < blockSize; ++s)
        {
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (four.getSample (c, s), two.getSample (c, s));
            for (int c = 2; c < 4; ++c)
                ASSERT_EQ (four.getSample (c, s), input[(size_t) (block * blockSize + s)]);
        }
    }
}

TEST (TapeEngine, ABlockLongerThanPreparedIsProcessedInPieces)
{
    // Both engines are prepared for blocks of 256. One then receives 4000-sample blocks, which it
    // must split, and the other 250-sample blocks, which need no splitting.
    EngineUnderTest small (2400, 256), reference (2400, 256);
    for (auto* t : { &small, &reference })
    {
        t->engine.loopSnap.setDepth (2.0f);
        t->engine.humGenerator.setLevel (0.05f);
        t->engine.ducker.setAmount (0.3f);
        t->engine.outputStage.setMode (OutputStage::fakeStereo);
    }

    auto input = same (EngineTestSignals::sine (period + 6000, 300.0, sampleRate, 0.3f));
    // Giving the right channel a different tone lets panning and fake stereo see two distinct
    // channels.
    input.right = EngineTestSignals::sine (period + 6000, 500.0, sampleRate, 0.2f);

    // The 63600 samples leave a final partial block on both paths.
    const auto out = small.run (input, nullptr, 4000);
    const auto expected = reference.run (input, nullptr, 250);

    for (size_t i = 0; i < out.left.size(); ++i)
    {
        ASSERT_NEAR (out.left[i], expected.left[i], 1.0e-6f) << i;
        ASSERT_NEAR (out.right[i], expected.right[i], 1.0e-6f) << i;
    }
}

TEST (TapeEngine, ProcessingAllocatesNothingEvenWhileEverythingMoves)
{
    EngineUnderTest t (2400, 512);
    // Both buffers are allocated here at 2048 samples, before the counter starts, so later setSize
    // calls stay within that space.
    juce::AudioBuffer<float> buffer (4, 2048), dry (4, 2048);
    const auto input = EngineTestSignals::sine (2048, 440.0, sampleRate, 0.5f);

    AllocationCounter counter;
    for (int block = 0; block < 60; ++block)
    {
        // Every third block is 2048 samples, four times the prepared 512, so splitting is
        // exercised while the counter runs.
        const auto n = block % 3 == 0 ? 2048 : 300;
        buffer.setSize (4, n, false, false, true);
        for (int c = 0; c < 4; ++c)
        {
            std::copy_n (input.begin(), n, buffer.getWritePointer (c));
            std::copy_n (input.begin(), n, dry.getWritePointer (c));
        }

        // x steps through 0, 1/7, …, 6/7, so every parameter below changes on almost every block.
        const float x = (float) (block % 7) / 7.0f;
        t.engine.loopSnap.setDepth (5.0f * x);
        t.engine.setHeadActive (1, block % 2 == 0);
        t.engine.setHeadGain (0, x);
        t.engine.setHeadPan (0, x - 0.5f);
        t.engine.setHeadHighPass (0, 20.0f + 100.0f * x);
        t.engine.setHeadLowPass (0, 20000.0f - 10000.0f * x);
        t.engine.toneFilterBank.setBass (12.0f * x);
        t.engine.toneFilterBank.setTreble (-12.0f * x);
        t.engine.toneFilterBank.setHighPass (20.0f + 200.0f * x);
        t.engine.toneFilterBank.setLowPass (20000.0f - 15000.0f * x);
        // block % 3 cycles through all three output modes as an integer.
        t.engine.outputStage.setMode (block % 3);
        t.engine.outputStage.setMidGain (x);
        t.engine.outputStage.setSideGain (1.0f - x);
        t.engine.humGenerator.setLevel (x);
        t.engine.humGenerator.setSixtyHertz (block % 2 == 1);
        t.engine.humGenerator.updateFrequency();
        t.engine.ducker.setAmount (x);
        t.engine.ducker.setTimes (10.0f + 90.0f * x, 300.0f + 2700.0f * x);
        t.engine.ducker.setMidOnly (block % 2 == 0);
        if (block == 30)
            t.engine.tapeDelay.requestErase();

        // Uses one input channel on every fifth block and one output channel on every fourth. Dry
        // presence is off when block % 4 == 1, and input presence is off when block % 8 == 1.
        t.engine.process (buffer, dry, block % 5 == 0 ? 1 : 4, block % 4 == 0 ? 1 : 4, block % 4 != 1, block % 8 != 1);
    }

    EXPECT_EQ (counter.getAllocations(), 0u);
}

} // namespace tape_engine_test
