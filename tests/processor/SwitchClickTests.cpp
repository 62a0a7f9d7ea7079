// Switches a user makes while a tone plays (HQ, the host's bypass, the output mode) must not
// click: neither at once in the output nor later, replayed by the heads from the tape. The
// click measure is the largest second difference around a switch against the tone's own.
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

namespace switch_click_tests
{

using namespace juce;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;

    // A switch is free of clicks when nothing around it bends the output more sharply than
    // twice the tone's own bend. The tone's own includes the tape's faint noise, and a glide
    // of the heads' delays adds a little of the same; the clicks these switches once made
    // measured 20 to 3000 times the tone's own.
    constexpr float clickFree = 2.0f;

    /** A 220 Hz tone: a sine on the left, a cosine on the right, so that mono, stereo and
        fake stereo each render it differently. */
    void fillTone (AudioBuffer<float>& buffer, int64 firstSample, double rate, float level = 0.5f)
    {
        const auto w = MathConstants<double>::twoPi * 220.0 / rate;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto phase = w * (double) (firstSample + i);
            buffer.setSample (0, i, level * (float) std::sin (phase));
            buffer.setSample (1, i, level * (float) std::cos (phase));
        }
    }

    /** Over the second differences whose three samples all lie in [start, end). */
    float largestSecondDifference (const AudioBuffer<float>& buffer, int channel, int start, int end)
    {
        float largest = 0.0f;
        const auto* x = buffer.getReadPointer (channel);

        for (int i = jmax (1, start + 1); i < jmin (end, buffer.getNumSamples()) - 1; ++i)
            largest = jmax (largest, std::abs (x[i + 1] - 2.0f * x[i] + x[i - 1]));

        return largest;
    }

    /** Plays the tone in host blocks into `output`, which is `seconds` long. */
    struct ToneRun
    {
        ProcessorHarness& h;
        AudioBuffer<float> output;
        int64 position = 0;

        ToneRun (ProcessorHarness& harness, double seconds)
            : h (harness), output (2, (int) (seconds * harness.sampleRate)) {}

        /** Renders up to sample `end`, each block bypassed by the host or not. */
        void renderUntil (int end, bool bypassed = false)
        {
            MidiBuffer midi;
            AudioBuffer<float> block (2, h.blockSize);

            while (position < end)
            {
                const auto n = (int) jmin ((int64) h.blockSize, (int64) end - position);
                block.setSize (2, n, false, false, true);
                fillTone (block, position, h.sampleRate);

                if (bypassed)
                    h->processBlockBypassed (block, midi);
                else
                    h->processBlock (block, midi);

                for (int c = 0; c < 2; ++c)
                    output.copyFrom (c, (int) position, block, c, 0, n);

                position += n;
            }
        }
    };

    struct Span { int start, end; };

    /** The click measure: the largest second difference in `around` over the tone's own, the
        larger of the steady stretches `before` and `after` the switch (a switch may change the
        tone's level), on either channel. */
    float clickRatio (const AudioBuffer<float>& out, Span around, Span before, Span after)
    {
        float ratio = 0.0f;

        for (int c = 0; c < 2; ++c)
        {
            const auto own = jmax (largestSecondDifference (out, c, before.start, before.end),
                                   largestSecondDifference (out, c, after.start, after.end));
            ratio = jmax (ratio, largestSecondDifference (out, c, around.start, around.end) / own);
        }

        return ratio;
    }

    ProcessorHarness& prepared (ProcessorHarness& h, double rate)
    {
        h.makeNeutral();
        h.prepare (rate, blockSize);
        return h;
    }
}

TEST (SwitchClicks, HighQualitySwitchesWriteNothingButTheToneOntoTheTape)
{
    // Fully wet, so the output is what the heads play back from the tape: a click written at
    // the switch comes back 125, 250 and 375 ms later. The 2x and 4x oversamplers each have
    // a latency of their own to line up.
    struct Case { double rate; bool from; };
    const Case cases[] = { { 48000.0, false }, { 48000.0, true }, { 44100.0, false },
                           { 96000.0, false }, { 96000.0, true } };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.set ("HQ", c.from ? "ON" : "OFF");
        prepared (h, c.rate);

        const auto at = [&] (double seconds) { return (int) (seconds * c.rate); };
        ToneRun run (h, 2.5);
        run.renderUntil (at (1.0));
        h.set ("HQ", c.from ? "OFF" : "ON");
        run.renderUntil (at (2.5));

        const auto ratio = clickRatio (run.output, { at (1.0), at (1.7) }, { at (0.6), at (1.0) }, { at (2.0), at (2.5) });
        std::printf ("[ measure  ] HQ %s -> %s at %.0f Hz: largest second difference %.2f x the tone's own\n",
                     c.from ? "on" : "off", c.from ? "off" : "on", c.rate, ratio);
        EXPECT_LT (ratio, clickFree) << c.rate << " Hz, HQ from " << c.from;
    }
}

TEST (SwitchClicks, HostBypassCrossfadesToTheInputAndBackAsPowerDoes)
{
    ProcessorHarness h;
    prepared (h, sampleRate);
    h.set ("MIX", "50");

    const auto at = [] (double seconds) { return (int) (seconds * sampleRate); };
    ToneRun run (h, 3.0);
    run.renderUntil (at (1.0));
    run.renderUntil (at (2.0), true);
    run.renderUntil (at (3.0));

    const auto off = clickRatio (run.output, { at (1.0) - 2, at (1.6) }, { at (0.6), at (1.0) }, { at (1.6), at (2.0) });
    const auto on = clickRatio (run.output, { at (2.0) - 2, at (2.6) }, { at (1.6), at (2.0) }, { at (0.6), at (1.0) });
    std::printf ("[ measure  ] host bypass on: %.2f, off: %.2f x the tone's own second difference\n", off, on);
    EXPECT_LT (off, clickFree);
    EXPECT_LT (on, clickFree);

    // Half a second after the bypass began the output is the input, as with POWER off (to
    // within rounding: compilers may round the ended crossfade's last products differently).
    AudioBuffer<float> input (2, at (0.4));
    fillTone (input, at (1.55), sampleRate);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (run.output.getSample (c, at (1.55) + i), input.getSample (c, i), 1.0e-6f) << c << ", " << i;

    // Half-way through the crossfade back, the processed and the untouched signal are mixed.
    const auto middle = at (2.25);
    AudioBuffer<float> dry (2, 1);
    fillTone (dry, middle, sampleRate);
    EXPECT_GT (std::abs (run.output.getSample (0, middle) - dry.getSample (0, 0)), 1.0e-3f);
}

TEST (SwitchClicks, HostBypassMatchesPowerOffSampleForSample)
{
    // The same tone, one run switched by POWER, the other by the host's bypass: the same
    // output, since the tape keeps running in both.
    const auto render = [] (bool byHost)
    {
        ProcessorHarness h;
        prepared (h, sampleRate);
        h.set ("MIX", "50");
        h->tapeEngine.tapeDelay.setRandomSeeds (3);

        const auto at = [] (double seconds) { return (int) (seconds * sampleRate); };
        ToneRun run (h, 2.4);
        run.renderUntil (at (0.8));

        if (! byHost)
            h.set ("POWER", "OFF");

        run.renderUntil (at (1.6), byHost);

        if (! byHost)
            h.set ("POWER", "ON");

        run.renderUntil (at (2.4));
        return run.output;
    };

    const auto power = render (false);
    const auto bypass = render (true);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < power.getNumSamples(); ++i)
            ASSERT_NEAR (bypass.getSample (c, i), power.getSample (c, i), 1.0e-6f) << c << ", " << i;
}

TEST (SwitchClicks, OutputModeSwitchesCrossfade)
{
    struct Case { const char* mono; const char* stereo; };
    const Case modes[] = { { "OFF", "ON" }, { "ON", "OFF" }, { "OFF", "OFF" } };
    const char* names[] = { "stereo", "mono", "fake stereo" };

    for (int from = 0; from < 3; ++from)
    {
        for (int to = 0; to < 3; ++to)
        {
            if (from == to)
                continue;

            ProcessorHarness h;
            h.set ("OUTPUT_MONO", modes[from].mono);
            h.set ("OUTPUT_STEREO", modes[from].stereo);
            prepared (h, sampleRate);

            const auto at = [] (double seconds) { return (int) (seconds * sampleRate); };
            ToneRun run (h, 1.5);
            run.renderUntil (at (1.0));
            h.set ("OUTPUT_MONO", modes[to].mono);
            h.set ("OUTPUT_STEREO", modes[to].stereo);
            run.renderUntil (at (1.5));

            const auto ratio = clickRatio (run.output, { at (1.0) - 2, at (1.2) }, { at (0.7), at (1.0) }, { at (1.2), at (1.5) });
            std::printf ("[ measure  ] output %s -> %s: %.2f x the tone's own second difference\n",
                         names[from], names[to], ratio);
            EXPECT_LT (ratio, clickFree) << names[from] << " -> " << names[to];
        }
    }
}

} // namespace switch_click_tests
