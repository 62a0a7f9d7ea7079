/*
 * Tests AudioVisualisationComponent's ring buffers and its three stages. A Probe subclass opens up
 * the protected rings, buffer and size fields and counts analysis and paint calls. Table-driven
 * cases check how the window, ring capacity, per-push write limit and timer interval follow from
 * the sample rate and refresh rate. They also check how a planned write splits at the ring's end
 * and stops before a reader's window. Further tests cover gain scaling and channel averaging on
 * push, and show that painting happens only while audio, analysis and display all run. Settings,
 * size and rate changes must leave the stages running with fresh rings.
 */
#include "visualisation/AudioVisualisationComponent.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace audio_visualisation_component_tests
{

using juce::tesk::AudioVisualisationComponent;

namespace
{
    /** Exposes the rings and counts what the stages do. */
    struct Probe : public AudioVisualisationComponent
    {
        // Two channels by default, giving two rings.
        explicit Probe (int channels = 2) : AudioVisualisationComponent (channels) {}

        using AudioVisualisationComponent::audioBuffer;
        using AudioVisualisationComponent::audioRings;
        using AudioVisualisationComponent::buffersResized;
        using AudioVisualisationComponent::currentHeight;
        using AudioVisualisationComponent::currentWidth;

        // Counts, then runs the base analysis so the rings are still read as usual.
        void analyseAudio() override
        {
            ++analyses;
            AudioVisualisationComponent::analyseAudio();
        }

        // Records the size seen while painting, to prove resized updated it before the paint ran.
        void paintVisualisation (juce::Graphics&) override
        {
            ++paints;
            paintedWidth = currentWidth.load();
            paintedHeight = currentHeight.load();
        }

        // -1 marks that no paint has happened yet.
        int analyses = 0, paints = 0, paintedWidth = -1, paintedHeight = -1;
    };

    // Window length is read as milliseconds; all other settings keep their defaults.
    AudioVisualisationComponent::VisualisationSettings windowOfMilliseconds (double ms, int refreshRateHz)
    {
        AudioVisualisationComponent::VisualisationSettings s;
        s.windowInMs = true;
        s.windowLength = ms;
        s.refreshRateHz = refreshRateHz;
        return s;
    }

    // Paints into a 40 by 30 offscreen image, so paint runs without any window on screen.
    void paintInto (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
    }

    /** Pushes one block of n samples whose values are 1, 2, 3, ... into every channel. */
    void pushRamp (AudioVisualisationComponent& c, int n, int channels = 2, float gain = 1.0f)
    {
        // Values 1, 2, 3, ... let a test tell from a stored sample which input index landed there.
        juce::AudioBuffer<float> buffer (channels, n);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, (float) (i + 1));

        c.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), gain);
    }
}

//==============================================================================
struct RingSizeCase
{
    double sampleRate;
    double windowMs;
    int refreshRateHz;
    // Expected window and capacity in samples, write position after one overlong push, and display
    // timer period in milliseconds.
    int window, capacity, maxWrittenPerPush, timerIntervalMs;
};

class RingArithmetic : public ::testing::TestWithParam<RingSizeCase> {};

TEST_P (RingArithmetic, SizesTheRingsFromTheWindowAndWritesAtMostCapacityMinusWindowMinusOnePerPush)
{
    const auto& c = GetParam();
    Probe probe;
    probe.setVisualisationSettings (windowOfMilliseconds (c.windowMs, c.refreshRateHz));
    probe.startAudio (c.sampleRate, 512, true);

    // Window is read from ring 0 and capacity from ring 1, so both rings are covered by one case.
    EXPECT_EQ (probe.getAudioRingWindow (0), c.window);
    EXPECT_EQ (probe.getAudioRingCapacity (1), c.capacity);
    // The shared audio buffer is as long as one ring.
    EXPECT_EQ (probe.audioBuffer.getNumSamples(), c.capacity);

    // One push far longer than the ring keeps only its first C - W - 1 samples, in order.
    pushRamp (probe, c.capacity + 1000);
    // The ring starts at 0, so the write position after the push equals the number of samples
    // kept.
    EXPECT_EQ (probe.audioRings[0]->writePos.load(), c.maxWrittenPerPush);
    EXPECT_EQ (probe.audioBuffer.getSample (0, 0), 1.0f);
    // With a 1-based ramp, the last kept sample holds the value maxWrittenPerPush.
    EXPECT_EQ (probe.audioBuffer.getSample (1, c.maxWrittenPerPush - 1), (float) c.maxWrittenPerPush);
    // The slot right after the cap is still zero, so nothing past the limit was written.
    EXPECT_EQ (probe.audioBuffer.getSample (0, c.maxWrittenPerPush), 0.0f);

    probe.startDisplay();
    EXPECT_EQ (probe.getTimerInterval(), c.timerIntervalMs);
    probe.stopDisplay();
}

// window = rate x ms / 1000, capacity = 8 x window, written = capacity - window - 1, interval =
// 1000 / Hz rounded; for 48000 Hz: 2400, 19200, 16799 and 1000 / 30 = 33.3, giving 33.
INSTANTIATE_TEST_SUITE_P (SampleRatesAndRefreshRates, RingArithmetic, ::testing::Values (
    //             rate   ms   Hz  window capacity written  interval
    RingSizeCase { 44100, 50, 60,  2205,  17640,  15434,    17 },
    RingSizeCase { 48000, 50, 30,  2400,  19200,  16799,    33 },
    RingSizeCase { 88200, 50, 30,  4410,  35280,  30869,    33 },
    RingSizeCase { 96000, 50, 25,  4800,  38400,  33599,    40 },
    RingSizeCase { 192000, 50, 120, 9600, 76800,  67199,    8 },
    // 22050 x 0.05 = 1102.5 and 1000 / 80 = 12.5: halves go to the even neighbour.
    RingSizeCase { 22050, 50, 80,  1102,  8816,   7713,     12 },
    RingSizeCase { 11025, 50, 16,  551,   4408,   3856,     62 },
    // 0.1 ms at 8 kHz is less than one sample: the window is kept at one sample.
    RingSizeCase { 8000, 0.01, 24, 1,     8,      6,        42 }));

//==============================================================================
struct WriteRuleCase
{
    // W is the window, P the write position, G the read guard (the start of a reader's window) and
    // n the block pushed.
    int window, writePos, readGuard, blockLength;
    // a is the part written up to the ring's end, b the part that wraps to the start, and next is
    // the write position after commit.
    int firstPart, wrappedPart, nextWritePos;
};

class RingWriteRule : public ::testing::TestWithParam<WriteRuleCase> {};

TEST_P (RingWriteRule, SplitsAPushAtTheEndAndStopsTheWrappedPartAtAnActiveReader)
{
    const auto& c = GetParam();
    // Capacity 8 W, as the component builds it.
    AudioVisualisationComponent::SampleRing ring (8 * c.window, c.window);
    ring.writePos = c.writePos;
    ring.readGuard = c.readGuard;

    // planWrite only computes the span; nothing moves until commitWrite advances writePos.
    const auto span = ring.planWrite (c.blockLength);
    EXPECT_EQ (span.start, c.writePos);
    EXPECT_EQ (span.firstPart, c.firstPart);
    EXPECT_EQ (span.wrappedPart, c.wrappedPart);

    ring.commitWrite (span);
    EXPECT_EQ (ring.writePos.load(), c.nextWritePos);
}

// Capacity is 80 here, and a guard of 80 means no reader. For P 70 and n 25: 10 fit before the
// end, 15 wrap; with G 5 the wrapped part stops at 5. For P 60 and n 500 the total is capped at 80
// - 10 - 1 = 69, or 20 + 49.
INSTANTIATE_TEST_SUITE_P (Cases, RingWriteRule, ::testing::Values (
    //              W    P    G    n      a    b    next    (capacity 8 W)
    WriteRuleCase { 10,  0,   80,  30,    30,  0,   30 },
    WriteRuleCase { 10,  70,  80,  10,    10,  0,   0 },     // ends exactly at the end
    WriteRuleCase { 10,  70,  80,  25,    10,  15,  15 },    // wraps, no reader
    WriteRuleCase { 10,  70,  5,   25,    10,  5,   5 },     // reader's window starts at 5
    WriteRuleCase { 10,  70,  0,   25,    10,  0,   0 },     // reader's window starts at 0
    WriteRuleCase { 10,  60,  80,  500,   20,  49,  49 },    // capped at C - W - 1 = 69
    WriteRuleCase { 10,  0,   80,  0,     0,   0,   0 },
    WriteRuleCase { 1,   3,   8,   100,   5,   1,   1 }));   // the smallest ring: 6 per push

TEST (RingWindowRead, ReadsTheNewestWindowEndingAtTheWritePositionAcrossTheWrap)
{
    AudioVisualisationComponent::SampleRing ring (80, 10);

    ring.writePos = 45;
    // The window ends at the write position: 45 - 10 = 35.
    EXPECT_EQ (ring.planRead().start, 35);
    EXPECT_EQ (ring.planRead().length, 10);

    ring.writePos = 4;
    // 4 - 10 wraps to 80 - 6 = 74.
    EXPECT_EQ (ring.planRead().start, 74);
    EXPECT_EQ (ring.planRead().length, 10);
}

//==============================================================================
TEST (AudioVisualisationPush, WritesEachChannelIntoItsOwnRingScaledByTheGainAndOnlyWhileAudioRuns)
{
    Probe probe;
    pushRamp (probe, 8);
    // Pushes are ignored until startAudio.
    EXPECT_EQ (probe.audioRings[0]->writePos.load(), 0) << "audio stage not started";

    probe.startAudio (44100.0, 512, true);

    juce::AudioBuffer<float> buffer (2, 4);
    for (int i = 0; i < 4; ++i)
    {
        buffer.setSample (0, i, 1.0f);
        buffer.setSample (1, i, -2.0f);
    }

    probe.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), 0.5f);
    // Both checks read index 3, the last sample of the block: 1 x 0.5 and -2 x 0.5.
    EXPECT_EQ (probe.audioBuffer.getSample (0, 3), 0.5f);
    EXPECT_EQ (probe.audioBuffer.getSample (1, 3), -1.0f);

    // A gain of 0 stores silence even for infinite input.
    buffer.setSample (0, 0, std::numeric_limits<float>::infinity());
    // Infinity times 0 would be NaN; index 4 is the infinite sample, and it must be stored as
    // exactly 0.
    probe.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), 0.0f);
    EXPECT_EQ (probe.audioBuffer.getSample (0, 4), 0.0f);

    probe.stopAudio();
    // After stopAudio a push must leave the write position where it was.
    const auto before = probe.audioRings[0]->writePos.load();
    pushRamp (probe, 8);
    EXPECT_EQ (probe.audioRings[0]->writePos.load(), before);
}

TEST (AudioVisualisationPush, AveragesTheChannelsOfAMultiChannelBlockIntoOneRing)
{
    Probe probe;
    probe.startAudio (44100.0, 512, true);

    juce::AudioBuffer<float> buffer (2, 2);
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 3.0f);
    buffer.setSample (0, 1, -1.0f);
    buffer.setSample (1, 1, 0.0f);

    // Averages channels into ring 1: (1 + 3) / 2 = 2 and (-1 + 0) / 2 = -0.5.
    probe.pushChannelBlock (juce::dsp::AudioBlock<float> (buffer), 1, 1.0f);
    EXPECT_EQ (probe.audioBuffer.getSample (1, 0), 2.0f);
    EXPECT_EQ (probe.audioBuffer.getSample (1, 1), -0.5f);
}

//==============================================================================
TEST (AudioVisualisationStages, PaintsOnlyWhenAllThreeStagesRun)
{
    Probe probe;
    probe.setSize (40, 30);

    // Analysis and display run, but audio does not yet.
    probe.startAnalysis();
    probe.startDisplay();
    paintInto (probe);
    EXPECT_EQ (probe.paints, 0) << "audio stopped";

    probe.startAudio (48000.0, 256, true);
    paintInto (probe);
    EXPECT_EQ (probe.paints, 1);

    probe.stopDisplay();
    paintInto (probe);
    EXPECT_EQ (probe.paints, 1) << "display stopped";
    // Stopping the display also stops its timer.
    EXPECT_FALSE (probe.isTimerRunning());

    probe.startDisplay();
    probe.stopAnalysis();
    paintInto (probe);
    EXPECT_EQ (probe.paints, 1) << "analysis stopped";
}

TEST (AudioVisualisationStages, AnInvisibleComponentNeitherAnalysesNorAsksForAnUpdate)
{
    Probe probe;
    probe.setSize (40, 30);
    probe.startAudio (48000.0, 256, true);
    probe.startAnalysis();
    probe.startDisplay();
    // Drops any update queued by the start calls, so the later checks see only what the timer
    // callback asks for.
    probe.cancelPendingUpdate();

    // The component has never been made visible, so the tick must not queue an update.
    probe.hiResTimerCallback();
    EXPECT_FALSE (probe.isUpdatePending());
    // Called by hand, the update still must not analyse while invisible.
    probe.handleAsyncUpdate();
    EXPECT_EQ (probe.analyses, 0);

    probe.setVisible (true);
    probe.hiResTimerCallback();
    EXPECT_TRUE (probe.isUpdatePending());
    probe.handleAsyncUpdate();
    EXPECT_EQ (probe.analyses, 1);

    probe.setVisible (false);
    probe.cancelPendingUpdate();
    probe.hiResTimerCallback();
    EXPECT_FALSE (probe.isUpdatePending());
}

TEST (AudioVisualisationStages, ChangingTheSettingsWhileRunningKeepsEveryStageRunningWithEmptiedRings)
{
    Probe probe;
    probe.setVisualisationSettings (windowOfMilliseconds (50.0, 60));
    probe.startAudio (44100.0, 512, true);
    probe.startAnalysis();
    probe.startDisplay();
    pushRamp (probe, 100);
    ASSERT_EQ (probe.audioRings[0]->writePos.load(), 100);

    // 20 ms at 44100 Hz gives an 882-sample window, and 30 Hz gives a 33 ms period.
    probe.setVisualisationSettings (windowOfMilliseconds (20.0, 30));

    EXPECT_TRUE (probe.isAudioRunning());
    EXPECT_TRUE (probe.isAnalysisRunning());
    EXPECT_TRUE (probe.isDisplayRunning());
    // The rings are emptied: the write position is back at 0 and pushed samples are cleared.
    EXPECT_EQ (probe.audioRings[0]->writePos.load(), 0);
    EXPECT_EQ (probe.audioBuffer.getSample (0, 50), 0.0f);
    EXPECT_EQ (probe.getAudioRingWindow (0), 882);
    EXPECT_EQ (probe.getTimerInterval(), 33);
    probe.stopDisplay();
}

TEST (AudioVisualisationStages, ANewRingSizeRestartsAnalysisAndDisplayAtTheNextAnalysis)
{
    Probe probe;
    auto s = windowOfMilliseconds (50.0, 30);
    s.historyInMs = true;
    // 1000 ms at 30 Hz is 30 frames; the history ring holds 8 x 30 = 240.
    s.historyLength = 1000.0;  // one second of frames at 30 Hz: 30
    probe.setVisualisationSettings (s);
    probe.startAudio (44100.0, 512, true);
    probe.startAnalysis();
    probe.startDisplay();
    probe.runAnalysis();
    ASSERT_FALSE (probe.buffersResized.load());
    EXPECT_EQ (probe.getHistoryRingCapacity (0), 240);

    probe.stopDisplay();
    // Same rate, so ring lengths do not change and nothing is flagged.
    probe.startAudio (44100.0, 512, false);
    EXPECT_FALSE (probe.buffersResized.load()) << "same length: nothing to restart";

    // A new rate changes the ring lengths and flags a resize, which the next analysis clears and
    // answers by restarting the display.
    probe.startAudio (96000.0, 512, false);
    EXPECT_TRUE (probe.buffersResized.load());
    probe.runAnalysis();
    EXPECT_FALSE (probe.buffersResized.load());
    EXPECT_TRUE (probe.isDisplayRunning()) << "the analysis restarts the display";
    probe.stopDisplay();
}

TEST (AudioVisualisationStages, ThePaintCodeSeesTheSizeSetByResized)
{
    Probe probe;
    probe.startAudio (44100.0, 512, true);
    probe.startAnalysis();
    probe.startDisplay();

    // Resizing while running must not stop analysis or display.
    probe.setSize (37, 23);
    EXPECT_TRUE (probe.isAnalysisRunning());
    EXPECT_TRUE (probe.isDisplayRunning());

    paintInto (probe);
    EXPECT_EQ (probe.paintedWidth, 37);
    EXPECT_EQ (probe.paintedHeight, 23);
    probe.stopDisplay();
}

} // namespace audio_visualisation_component_tests
