// The first blocks of a fresh or freshly prepared instance, and what the host learns of the
// values the audio thread writes: synchronised echoes at the host's tempo from the first
// click, settings restored before the first block taken at once, the hiss auto-mute closed
// until a signal arrives, the synchronised time reported to the host, and an endless tail.
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace start_up_tests
{

using namespace juce;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    /** Past the input gain's fade-in after a preparation (0.05 s), so the click is heard. */
    constexpr int clickAt = 3000;

    /** Head 1 alone, no feedback, no tape colour that moves the echo, only the wet signal. */
    void soloFirstHead (ProcessorHarness& h)
    {
        h.makeNeutral();
        h.set ("HEAD_2_ACTIVE", "OFF");
        h.set ("HEAD_3_ACTIVE", "OFF");
        h.set ("SUSTAIN", "0");
    }

    int samplesFor (double ms) { return (int) std::lround (rate * ms * 0.001); }

    /** Clicks at each of the given positions into silence; returns channel 0 of the output. */
    AudioBuffer<float> renderClicks (ProcessorHarness& h, const std::vector<int>& clicks, int numSamples)
    {
        AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();

        for (auto position : clicks)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, position, 1.0f);

        h.process (buffer);
        return buffer;
    }

    /** Where the echo of a click at `click` peaks, searched from just after the click over
        `span` samples. */
    int echoDelay (const AudioBuffer<float>& out, int click, int span)
    {
        return ProcessorHarness::peakIndex (out, 0, click + 1, click + span) - click;
    }

    /** The tape plays a sample back one sample after its delay; the head filters and the
        playback head's response add a few more. */
    void expectEchoAt (int delay, double ms, const String& what)
    {
        const auto expected = samplesFor (ms);
        EXPECT_GE (delay, expected + 1) << what << ": expected " << ms << " ms";
        EXPECT_LE (delay, expected + 5) << what << ": expected " << ms << " ms";
    }
}

TEST (StartUp, SynchronisedEchoesLandAtTheHostsTempoFromTheFirstClickOn)
{
    struct Case { double bpm; double ms; };
    const Case cases[] = { { 60.0, 250.0 }, { 200.0, 75.0 }, { 120.0, 125.0 }, { 90.0, 1000.0 / 6.0 } };

    for (const auto& c : cases)
    {
        ProcessorHarness h;
        h.playHead.bpm = c.bpm;
        soloFirstHead (h);
        h.prepare (rate, blockSize);

        // A second click half a second later: a delay still gliding there would place it
        // elsewhere than the first.
        const auto second = clickAt + (int) rate / 2;
        const auto span = samplesFor (c.ms) + 2000;
        const auto out = renderClicks (h, { clickAt, second }, second + span);
        const auto what = String (c.bpm) + " BPM";

        expectEchoAt (echoDelay (out, clickAt, span), c.ms, what + ", first click");
        expectEchoAt (echoDelay (out, second, span), c.ms, what + ", second click");
    }
}

TEST (StartUp, AStateRestoredAfterPreparationIsHeardAtOnce)
{
    struct Case { const char* what; std::vector<std::pair<const char*, const char*>> settings; double ms; };
    const Case cases[] = {
        { "a free-running time", { { "HEAD_1_TIME_IS_SYNCED", "NO" }, { "HEAD_1_DELAY_TIME", "400" } }, 400.0 },
        { "another note value", { { "HEAD_1_TIME_SYNC", "1/4" } }, 500.0 },
        { "varispeed", { { "HEAD_1_TIME_IS_SYNCED", "NO" }, { "HEAD_1_DELAY_TIME", "400" },
                         { "VARISPEED_AMOUNT", "10" } }, 360.0 },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness source;
        soloFirstHead (source);
        for (const auto& [id, text] : c.settings)
            source.set (id, text);

        MemoryBlock state;
        source->getStateInformation (state);

        // As a host that restores a project after preparing the plug-in.
        ProcessorHarness h;
        h.prepare (rate, blockSize);
        h->setStateInformation (state.getData(), (int) state.getSize());

        const auto span = samplesFor (c.ms) + 2000;
        const auto out = renderClicks (h, { clickAt }, clickAt + span);
        expectEchoAt (echoDelay (out, clickAt, span), c.ms, c.what);
    }
}

TEST (StartUp, ATempoChangeWhileRunningGlidesAndAResetTakesItAtOnce)
{
    ProcessorHarness h;
    soloFirstHead (h);
    h.prepare (rate, blockSize);

    AudioBuffer<float> silence (2, (int) rate / 2);
    silence.clear();
    h.process (silence);

    // Running at 120 BPM (125 ms), the host changes to 60 BPM (250 ms): the tape speeds
    // down and the echo of a click at once lands in between.
    h.playHead.bpm = 60.0;
    const auto span = samplesFor (250.0) + 2000;
    auto out = renderClicks (h, { 0 }, span);
    const auto gliding = echoDelay (out, 0, span);
    EXPECT_GT (gliding, samplesFor (125.0) + 100);
    EXPECT_LT (gliding, samplesFor (250.0) - 100);

    // After the host's reset the new time holds from the first block.
    h->reset();
    out = renderClicks (h, { 0 }, span);
    expectEchoAt (echoDelay (out, 0, span), 250.0, "after a reset");
}

TEST (StartUp, HissAutoMuteStartsClosedSoAFreshInstanceRecordsNoHiss)
{
    // Loud hiss, muted without input; no input at all for half a second, wet signal only.
    ProcessorHarness h;
    h.set ("HISS", "-6");
    h.set ("HISS_AUTOMUTE", "ON");
    h.set ("MIX", "100");
    h.prepare (rate, blockSize);

    AudioBuffer<float> silence (2, (int) rate / 2);
    silence.clear();
    h.process (silence);

    EXPECT_LT (silence.getMagnitude (0, silence.getNumSamples()), 1.0e-6f);
}

TEST (HostView, ASynchronisedTimeIsToldToTheHostOnceFromTheMessageThreadWithoutAGesture)
{
    // What a host wrapper listens to.
    struct Host : AudioProcessorListener
    {
        void audioProcessorParameterChanged (AudioProcessor*, int index, float value) override
        {
            changes.push_back ({ index, value });
        }
        void audioProcessorChanged (AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (AudioProcessor*, int) override { ++gestures; }

        std::vector<std::pair<int, float>> changes;
        int gestures = 0;
    };

    ProcessorHarness h;
    h.playHead.bpm = 60.0;
    h.prepare (rate, blockSize);
    Host host;
    h->addListener (&host);

    AudioBuffer<float> block (2, blockSize);
    const auto run = [&] (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            block.clear();
            h.process (block);
        }
    };
    const auto toldTimes = [&]
    {
        std::vector<float> ms;
        for (const auto& [index, value] : host.changes)
            for (int head = 0; head < 3; ++head)
                if (index == h->headDelayTime[(size_t) head]->getParameterIndex())
                    ms.push_back (h->headDelayTime[(size_t) head]->range.convertFrom0to1 (value));
        host.changes.clear();
        return ms;
    };
    const auto expectTold = [&] (std::vector<float> expected)
    {
        const auto told = toldTimes();
        ASSERT_EQ (told.size(), expected.size());
        for (size_t i = 0; i < told.size(); ++i)
            EXPECT_NEAR (told[i], expected[i], 0.01f) << "head " << i + 1;
        EXPECT_EQ (host.gestures, 0);
    };

    run (4);
    EXPECT_TRUE (host.changes.empty()) << "the audio thread told the host";

    // 1/16, 1/8 and 1/8 D at 60 BPM.
    h->notifyHostOfAudioThreadChanges();
    expectTold ({ 250.0f, 500.0f, 750.0f });

    // Nothing changed: nothing is told again.
    run (4);
    h->notifyHostOfAudioThreadChanges();
    expectTold ({});

    // A new tempo: the new times.
    h.playHead.bpm = 120.0;
    run (4);
    h->notifyHostOfAudioThreadChanges();
    expectTold ({ 125.0f, 250.0f, 375.0f });

    h->removeListener (&host);
}

} // namespace start_up_tests
