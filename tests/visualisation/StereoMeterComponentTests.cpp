#include "visualisation/StereoMeterComponent.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace stereo_meter_component_tests
{

using juce::tesk::StereoMeterComponent;

namespace
{
    struct MeterProbe : public StereoMeterComponent
    {
        using StereoMeterComponent::audioBuffer;
        using StereoMeterComponent::audioRings;
        using StereoMeterComponent::clip;
        using StereoMeterComponent::level;
        using StereoMeterComponent::peak;
        using StereoMeterComponent::rms;
        using StereoMeterComponent::runningMax;
        using StereoMeterComponent::runningMin;
        using StereoMeterComponent::windowMax;
        using StereoMeterComponent::windowMin;
        using StereoMeterComponent::windowRms;
    };

    constexpr int meterWidth = 60, meterHeight = 200;

    /** A meter as an open editor runs it: fed at 44.1 kHz, analysing and painting. */
    void startAllStages (StereoMeterComponent& meter, int width = meterWidth, int height = meterHeight)
    {
        meter.startAudio (44100.0, 512, true);
        meter.startAnalysis();
        meter.startDisplay();
        meter.setSize (width, height);
        meter.runAnalysis();  // takes in the new rings (and resets the analysis) before any feed
    }

    /** Starts the audio stage at 44.1 kHz (rings of 17640) and moves both rings' write
        position to `before` with silent pushes the rings accept whole. */
    void startAudioAt (StereoMeterComponent& meter, int before)
    {
        meter.startAudio (44100.0, 512, true);

        for (int done = 0; done < before;)
        {
            const auto step = juce::jmin (8000, before - done);
            juce::AudioBuffer<float> filler (2, step);
            filler.clear();
            meter.pushAudioBlock (juce::dsp::AudioBlock<float> (filler), 1.0f);
            done += step;
        }
    }

    /** Feeds a block long enough to fill the 50 ms window with a repeating pattern. */
    void feed (StereoMeterComponent& meter, std::vector<float> pattern, float gain = 1.0f, int length = 4096)
    {
        juce::AudioBuffer<float> buffer (2, length);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, pattern[(size_t) i % pattern.size()]);

        meter.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), gain);
    }

    /** A sine at a quarter of the sample rate: its samples reach exactly 1. */
    const std::vector<float> fullScaleSine { 0.0f, 1.0f, 0.0f, -1.0f };

    juce::Image paintOnce (StereoMeterComponent& meter)
    {
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
        return image;
    }

    juce::Image analyseAndPaint (StereoMeterComponent& meter)
    {
        meter.runAnalysis();
        return paintOnce (meter);
    }

    juce::Colour colourOf (StereoMeterComponent& meter, int index)
    {
        return meter.getMeterLook().colours[index];
    }

    bool isEmpty (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }
}

//==============================================================================
TEST (StereoMeterLook, DefaultColoursAreTheDarkenedAndPlainGreensAndReds)
{
    StereoMeterComponent meter;
    const auto look = meter.getMeterLook();
    EXPECT_EQ (look.colours[StereoMeterComponent::levelBarColour].getARGB(), 0xff77c677u);
    EXPECT_EQ (look.colours[StereoMeterComponent::rmsBarColour].getARGB(), 0xff90ee90u);
    EXPECT_EQ (look.colours[StereoMeterComponent::clippedLevelBarColour].getARGB(), 0xffff0000u);
    EXPECT_EQ (look.colours[StereoMeterComponent::clippedRmsBarColour].getARGB(), 0xffd40000u);
    EXPECT_EQ (look.colours[StereoMeterComponent::barBackgroundColour].getARGB(), 0x00ffffffu);
}

TEST (StereoMeterAnalysis, MeasuresTheRectifiedWindowAndKeepsRunningExtremesUntilReset)
{
    MeterProbe meter;
    startAllStages (meter);

    feed (meter, { 0.25f, -0.5f }, 2.0f);  // stored as 0.5, 1.0
    meter.runAnalysis();

    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ (meter.windowMin[c].load(), 0.5f);
        EXPECT_FLOAT_EQ (meter.windowMax[c].load(), 1.0f);
        EXPECT_NEAR (meter.windowRms[c].load(), std::sqrt (0.625f), 1e-3f);  // odd window: one extra sample
        EXPECT_FLOAT_EQ (meter.runningMax[c].load(), 1.0f);
        EXPECT_FLOAT_EQ (meter.runningMin[c].load(), 0.5f);
    }

    // A quieter window lowers the window values but not the held peak.
    feed (meter, { 0.1f }, 1.0f, 4096);
    meter.runAnalysis();
    EXPECT_FLOAT_EQ (meter.windowMax[0].load(), 0.1f);
    EXPECT_FLOAT_EQ (meter.runningMax[0].load(), 1.0f);

    // A click clears the hold; zeros then set the running minimum to 0 and leave the maximum at 0.
    meter.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                       0.0f, 0.0f, &meter, &meter, {}, {}, {}, 1, false));
    EXPECT_FLOAT_EQ (meter.runningMin[0].load(), 10.0f);
    EXPECT_FLOAT_EQ (meter.runningMax[0].load(), 0.0f);
    feed (meter, { 0.0f }, 1.0f, 64);
    EXPECT_FLOAT_EQ (meter.runningMin[0].load(), 0.0f);
    EXPECT_FLOAT_EQ (meter.runningMax[0].load(), 0.0f);
    meter.stopDisplay();
}

TEST (StereoMeterAnalysis, RunningExtremesFindTheLoudestAndQuietestSampleWhereverTheyLieAndSkipNaN)
{
    // Blocks shorter than, equal to and longer than the meter's four-sample steps, with the
    // extremes at the start, in the middle and in the last (odd) samples.
    for (const int length : { 3, 4, 7, 13, 64 })
        for (const int position : { 0, length / 2, length - 1 })
        {
            SCOPED_TRACE ("length " + std::to_string (length) + ", position " + std::to_string (position));
            MeterProbe meter;
            startAllStages (meter);

            juce::AudioBuffer<float> buffer (2, length);
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int i = 0; i < length; ++i)
                    buffer.setSample (ch, i, 0.5f);

                buffer.setSample (ch, position, -0.9f);
                buffer.setSample (ch, (position + 1) % length, 0.125f);
                // A NaN four samples after the loudest one (same step lane) where the block allows.
                const auto nanAt = (position + 4) % length;
                const auto free = nanAt != position && nanAt != (position + 1) % length;
                buffer.setSample (ch, free ? nanAt : (position + 2) % length, std::numeric_limits<float>::quiet_NaN());
            }

            meter.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), 2.0f);

            for (int c = 0; c < 2; ++c)
            {
                EXPECT_EQ (meter.runningMax[c].load(), 1.8f);
                EXPECT_EQ (meter.runningMin[c].load(), 0.25f);
            }

            meter.stopDisplay();
        }
}

TEST (StereoMeterAnalysis, StoresExactlyTheRectifiedScaledSamplesWhereverThePushStartsAndAcrossTheWrap)
{
    struct Case { int before, length; float gain; };

    // Even and odd write positions, blocks shorter and longer than a four-sample step, and
    // pushes that wrap round the ring's end (capacity 17640 at 44.1 kHz) at either parity.
    const Case cases[] = { { 0, 64, 1.0f },     { 1, 64, 1.0f },     { 3, 5, 1.0f },      { 2, 3, 0.5f },
                           { 7, 61, 2.0f },     { 17630, 23, 1.0f }, { 17631, 23, 1.0f }, { 17637, 64, 0.7f },
                           { 17639, 9, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("before " + std::to_string (c.before) + ", length " + std::to_string (c.length)
                      + ", gain " + std::to_string (c.gain));
        MeterProbe meter;
        startAudioAt (meter, c.before);
        const auto capacity = meter.getAudioRingCapacity (0);
        ASSERT_EQ (capacity, 17640);

        juce::AudioBuffer<float> buffer (2, c.length);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < c.length; ++i)
                buffer.setSample (ch, i, (i % 3 == 0 ? -0.3f : 0.2f) * (float) (i + 1) * (ch == 0 ? 1.0f : -1.1f));

        buffer.setSample (0, c.length / 2, -0.0f);
        buffer.setSample (1, c.length - 1, std::numeric_limits<float>::quiet_NaN());

        meter.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), c.gain);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < c.length; ++i)
            {
                const auto expected = std::abs (c.gain * buffer.getSample (ch, i));
                const auto stored = meter.audioBuffer.getSample (ch, (c.before + i) % capacity);
                EXPECT_EQ (std::memcmp (&expected, &stored, sizeof (float)), 0) << "channel " << ch << ", sample " << i;
            }

            // The neighbours of the write stay as the earlier pushes left them (silence).
            EXPECT_EQ (meter.audioBuffer.getSample (ch, (c.before + c.length) % capacity), 0.0f);
        }
    }
}

TEST (StereoMeterAnalysis, BothRingsGoOnWhereThePushBeforeEndedAlsoWhenItEndedAtOrWrappedRoundTheRingsEnd)
{
    struct Case { int before, length; };

    // A push that stops short of the rings' end, pushes that end exactly at it (the next one
    // starts at index 0; one of a single sample) and one that wraps round (capacity 17640 at
    // 44.1 kHz): the marker pushed next lies right after it in each ring.
    const Case cases[] = { { 100, 64 }, { 17576, 64 }, { 17600, 40 }, { 17639, 1 }, { 17630, 23 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("before " + std::to_string (c.before) + ", length " + std::to_string (c.length));
        MeterProbe meter;
        startAudioAt (meter, c.before);
        const auto capacity = meter.getAudioRingCapacity (0);
        ASSERT_EQ (capacity, 17640);

        juce::AudioBuffer<float> block (2, c.length);
        block.clear();
        meter.pushAudioBlock (juce::dsp::AudioBlock<float> (block), 1.0f);

        constexpr int markerLength = 6;
        juce::AudioBuffer<float> marker (2, markerLength);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < markerLength; ++i)
                marker.setSample (ch, i, 0.125f * (float) (i + 1) + (float) ch);

        meter.pushAudioBlock (juce::dsp::AudioBlock<float> (marker), 1.0f);

        const auto start = (c.before + c.length) % capacity;

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < markerLength; ++i)
                EXPECT_EQ (meter.audioBuffer.getSample (ch, (start + i) % capacity), marker.getSample (ch, i))
                    << "channel " << ch << ", sample " << i;

            EXPECT_EQ (meter.audioBuffer.getSample (ch, (start + markerLength) % capacity), 0.0f) << "channel " << ch;
        }
    }
}

TEST (StereoMeterAnalysis, AReaderHoldingOneRingBackStopsOnlyThatRingsWrappedPart)
{
    struct Case { int heldRing, readerStart; };

    // Both rings stand at 17630 of 17640 and take a block of 20 that wraps round; a reader's
    // window starts at readerStart in one ring only. That ring takes the wrapped part up to
    // there, the other ring takes all of it.
    const Case cases[] = { { 0, 0 }, { 0, 3 }, { 1, 0 }, { 1, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("held ring " + std::to_string (c.heldRing) + ", reader at " + std::to_string (c.readerStart));
        MeterProbe meter;
        startAudioAt (meter, 17630);
        const auto capacity = meter.getAudioRingCapacity (0);
        ASSERT_EQ (capacity, 17640);

        constexpr int length = 20, firstPart = 10;
        juce::AudioBuffer<float> buffer (2, length);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, 0.01f * (float) (i + 1) + (float) ch);

        meter.audioRings[(size_t) c.heldRing]->readGuard = c.readerStart;
        meter.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), 1.0f);
        meter.audioRings[(size_t) c.heldRing]->readGuard = capacity;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto taken = ch == c.heldRing ? firstPart + c.readerStart : length;

            for (int i = 0; i < length; ++i)
                EXPECT_EQ (meter.audioBuffer.getSample (ch, (17630 + i) % capacity), i < taken ? buffer.getSample (ch, i) : 0.0f)
                    << "channel " << ch << ", sample " << i;
        }
    }
}

TEST (StereoMeterAnalysis, EachRingKeepsItsOwnLevelsAndExtremesWhetherTheRingsMoveTogetherOrApart)
{
    struct Case { int aheadOnLeft, before, length; float gain; };

    // The channels differ everywhere (their extremes lie elsewhere, only the right one has a
    // NaN), so that levels or extremes going to the wrong ring show. A left ring pushed ahead
    // on its own leaves the two rings at different places: odd and even offsets, and one ring
    // wrapping round (capacity 17640 at 44.1 kHz) while the other does not.
    const Case cases[] = { { 0, 0, 64, 1.0f },     { 0, 5, 37, 0.5f },     { 0, 17630, 64, 2.0f },
                           { 1, 0, 64, 1.0f },     { 2, 3, 29, 0.7f },     { 7, 17630, 23, 1.0f },
                           { 3, 17600, 64, 1.0f }, { 40, 17600, 4, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("ahead " + std::to_string (c.aheadOnLeft) + ", before " + std::to_string (c.before) + ", length "
                      + std::to_string (c.length) + ", gain " + std::to_string (c.gain));
        MeterProbe meter;
        startAudioAt (meter, c.before);
        const auto capacity = meter.getAudioRingCapacity (0);
        ASSERT_EQ (capacity, 17640);

        if (c.aheadOnLeft > 0)
        {
            juce::AudioBuffer<float> filler (1, c.aheadOnLeft);
            filler.clear();
            meter.pushChannelBlock (juce::dsp::AudioBlock<float> (filler), 0, 1.0f);
        }

        meter.resetAnalysis();  // the running extremes from here on are the block's

        juce::AudioBuffer<float> buffer (2, c.length);
        for (int i = 0; i < c.length; ++i)
        {
            buffer.setSample (0, i, 0.01f * (float) ((i * 7) % 13) - 0.05f);
            buffer.setSample (1, i, -0.02f * (float) ((i * 5) % 11) + 0.03f);
        }

        buffer.setSample (0, c.length / 3, -0.9f);
        buffer.setSample (1, c.length - 1, 0.6f);
        buffer.setSample (0, (c.length / 3 + 1) % c.length, 0.001f);
        buffer.setSample (1, c.length / 2, std::numeric_limits<float>::quiet_NaN());

        meter.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), c.gain);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto start = c.before + (ch == 0 ? c.aheadOnLeft : 0);
            auto highest = 0.0f, lowest = 100000.0f;

            for (int i = 0; i < c.length; ++i)
            {
                const auto expected = std::abs (c.gain * buffer.getSample (ch, i));
                const auto stored = meter.audioBuffer.getSample (ch, (start + i) % capacity);
                EXPECT_EQ (std::memcmp (&expected, &stored, sizeof (float)), 0) << "channel " << ch << ", sample " << i;
                highest = juce::jmax (highest, expected);
                lowest = juce::jmin (lowest, expected);
            }

            EXPECT_EQ (meter.audioBuffer.getSample (ch, (start + c.length) % capacity), 0.0f) << "channel " << ch;
            EXPECT_EQ (meter.runningMax[ch].load(), highest) << "channel " << ch;
            EXPECT_EQ (meter.runningMin[ch].load(), lowest) << "channel " << ch;
        }
    }
}

TEST (StereoMeterAnalysis, FeedingTheMeterOnTheAudioThreadAllocatesNothing)
{
    MeterProbe meter;
    startAllStages (meter);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();

    const AllocationCounter counter;

    for (int i = 0; i < 100; ++i)
        meter.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), 0.7f);

    EXPECT_EQ (counter.getAllocations(), 0u);
    meter.stopDisplay();
}

//==============================================================================
struct BallisticsCase
{
    const char* name;
    int refreshRateHz;
    float releaseMs;
    float releasePerRepaint;  // exp (-2 pi 1000 / (rate x release))
};

class StereoMeterBallistics : public ::testing::TestWithParam<BallisticsCase> {};

TEST_P (StereoMeterBallistics, LevelRisesAtOnceAndFallsByTheReleaseCoefficientPerRepaint)
{
    const auto& c = GetParam();
    MeterProbe meter;
    auto s = meter.getVisualisationSettings();
    s.refreshRateHz = c.refreshRateHz;
    s.releaseMs = c.releaseMs;
    meter.setVisualisationSettings (s);
    startAllStages (meter);

    feed (meter, { 0.5f });
    analyseAndPaint (meter);
    EXPECT_FLOAT_EQ (meter.level[0], 0.5f);
    EXPECT_FLOAT_EQ (meter.level[1], 0.5f);

    feed (meter, { 0.0f }, 1.0f, 4096);  // the whole window is silent now
    analyseAndPaint (meter);
    EXPECT_NEAR (meter.level[0], 0.5f * c.releasePerRepaint, 1e-5f);
    paintOnce (meter);
    EXPECT_NEAR (meter.level[1], 0.5f * c.releasePerRepaint * c.releasePerRepaint, 1e-5f);
    meter.stopDisplay();
}

INSTANTIATE_TEST_SUITE_P (RefreshRatesAndReleases, StereoMeterBallistics, ::testing::Values (
    BallisticsCase { "Default60Hz400ms", 60, 400.0f, 0.769665f },
    BallisticsCase { "Dial30Hz2000ms", 30, 2000.0f, 0.900577f },
    BallisticsCase { "Light30Hz300ms", 30, 300.0f, 0.497514f },
    BallisticsCase { "ReleaseBelowTheLimitBecomes10ms", 30, 0.0f, 0.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (StereoMeterBallistics, RmsFollowsTheWindowRmsWithTheAttackTime)
{
    MeterProbe meter;
    startAllStages (meter);  // 60 Hz, attack 50 ms: 0.123145 of the distance is kept per repaint

    feed (meter, fullScaleSine);
    analyseAndPaint (meter);
    const auto windowRms = meter.windowRms[0].load();
    EXPECT_NEAR (windowRms, std::sqrt (0.5f), 3e-4f);  // the 2205-sample window holds one extra peak

    // From a mean square of 0: r^2 (1 - 0.123145) after one repaint.
    EXPECT_NEAR (meter.rms[0], windowRms * std::sqrt (1.0f - 0.123145f), 1e-5f);
    meter.stopDisplay();
}

//==============================================================================
TEST (StereoMeterDrawing, AFullScaleSineClipsAndTheClipColoursHoldUntilTheHoldTimeHasPassed)
{
    MeterProbe meter;
    auto settings = meter.getMeterSettings();
    settings.clipHoldSeconds = 0.2f;
    meter.setMeterSettings (settings);
    startAllStages (meter);

    // Bar of channel 0: x 6 .. 24, y 4 .. 196. The RMS bar (about -9.6 dB) covers the lower part.
    const auto levelOnly = juce::Point<int> (12, 8);
    const auto rmsPart = juce::Point<int> (12, 150);

    feed (meter, fullScaleSine);
    auto image = analyseAndPaint (meter);
    EXPECT_TRUE (meter.clip);
    EXPECT_EQ (image.getPixelAt (levelOnly.x, levelOnly.y), colourOf (meter, StereoMeterComponent::clippedLevelBarColour));
    EXPECT_EQ (image.getPixelAt (rmsPart.x, rmsPart.y), colourOf (meter, StereoMeterComponent::clippedRmsBarColour));
    EXPECT_EQ (image.getPixelAt (levelOnly.x, 3).getAlpha(), 0) << "4 px margin above the bar";
    EXPECT_EQ (image.getPixelAt (5, 100).getAlpha(), 0) << "6 px margin left of the bar";

    feed (meter, { 0.5f }, 1.0f, 4096);
    image = analyseAndPaint (meter);
    EXPECT_TRUE (meter.clip) << "held after the level dropped below the top";
    EXPECT_EQ (image.getPixelAt (rmsPart.x, rmsPart.y), colourOf (meter, StereoMeterComponent::clippedRmsBarColour));

    juce::Thread::sleep (250);
    image = analyseAndPaint (meter);
    EXPECT_FALSE (meter.clip);
    EXPECT_EQ (image.getPixelAt (rmsPart.x, rmsPart.y), colourOf (meter, StereoMeterComponent::rmsBarColour));
    meter.stopDisplay();
}

TEST (StereoMeterDrawing, LevelBarRisesFromTheBottomInProportionToTheDecibelScale)
{
    MeterProbe meter;
    auto settings = meter.getMeterSettings();
    settings.showRmsBar = false;
    meter.setMeterSettings (settings);
    startAllStages (meter);

    // 0.1 is -20 dB: 80 % up a -100 .. 0 dB scale; the bar is 192 px high from y = 4.
    feed (meter, { 0.1f });
    const auto image = analyseAndPaint (meter);
    const auto top = 4 + juce::roundToInt (192.0f * 0.2f);
    const auto colour = colourOf (meter, StereoMeterComponent::levelBarColour);

    for (auto x : { 12, 42 })  // both channels
    {
        EXPECT_EQ (image.getPixelAt (x, top), colour);
        EXPECT_EQ (image.getPixelAt (x, 195), colour);
        EXPECT_EQ (image.getPixelAt (x, top - 1).getAlpha(), 0);
    }

    meter.stopDisplay();
}

TEST (StereoMeterDrawing, MinimumModeDrawsTheBarDownFromTheTopInTheClipColour)
{
    MeterProbe meter;
    auto settings = meter.getMeterSettings();
    settings.minMode = true;
    meter.setMeterSettings (settings);
    startAllStages (meter);

    // The rings start full of 1.0 in this mode so that an empty ring shows no minimum.
    EXPECT_EQ (meter.audioBuffer.getSample (0, 100), 1.0f);

    feed (meter, { 0.1f });  // -20 dB: the bar leaves the lower 80 % of 192 px empty
    const auto image = analyseAndPaint (meter);
    EXPECT_FLOAT_EQ (meter.level[0], 0.1f);

    const auto bottom = 4 + 192 - juce::roundToInt (192.0f * 0.8f);
    const auto colour = colourOf (meter, StereoMeterComponent::clippedLevelBarColour);
    EXPECT_EQ (image.getPixelAt (12, 4), colour);
    EXPECT_EQ (image.getPixelAt (12, bottom - 1), colour);
    EXPECT_EQ (image.getPixelAt (12, bottom).getAlpha(), 0);
    meter.stopDisplay();
}

TEST (StereoMeterDrawing, TheTextBandShortensTheBarsEvenWhenNoTextIsDrawn)
{
    MeterProbe meter;
    auto settings = meter.getMeterSettings();
    settings.showLevelBar = false;
    settings.showText = true;
    settings.rmsOffsetDb = 0.0f;
    meter.setMeterSettings (settings);
    startAllStages (meter);

    feed (meter, { 2.0f });  // the RMS bar over the top: filled whole
    analyseAndPaint (meter);
    const auto image = analyseAndPaint (meter);

    // Band of round (200 x 0.1) = 20 px, then the 4 px margin: the bar starts at y = 24.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < meterWidth; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;

    EXPECT_EQ (image.getPixelAt (12, 24), colourOf (meter, StereoMeterComponent::rmsBarColour));
    meter.stopDisplay();
}

TEST (StereoMeterDrawing, ColumnsOfTwelvePixelsOrLessHaveNoBar)
{
    MeterProbe meter;
    startAllStages (meter, 24, meterHeight);
    feed (meter, fullScaleSine);
    EXPECT_TRUE (isEmpty (analyseAndPaint (meter)));

    meter.setSize (26, meterHeight);  // 13 px columns: 1 px wide bars
    EXPECT_FALSE (isEmpty (analyseAndPaint (meter)));
    meter.stopDisplay();
}

TEST (StereoMeterText, PeakIsWrittenWithOneDecimalAndFlooredAtMinus300)
{
    EXPECT_EQ (StereoMeterComponent::getPeakText (0.0f), "-300.0 dB");
    EXPECT_EQ (StereoMeterComponent::getPeakText (1.0e-20f), "-300.0 dB");
    EXPECT_EQ (StereoMeterComponent::getPeakText (1.0f), "0.0 dB");
    EXPECT_EQ (StereoMeterComponent::getPeakText (0.5f), "-6.0 dB");
    EXPECT_EQ (StereoMeterComponent::getPeakText (2.0f), "6.0 dB");
}

TEST (StereoMeterText, AClickResetsThePeakHoldToTheFloorUntilSignalArrives)
{
    MeterProbe meter;
    auto settings = meter.getMeterSettings();
    settings.showText = true;
    meter.setMeterSettings (settings);
    startAllStages (meter);

    feed (meter, { 0.5f });
    analyseAndPaint (meter);
    EXPECT_EQ (StereoMeterComponent::getPeakText (meter.peak[0]), "-6.0 dB");

    meter.resetAnalysis();  // what a click does
    analyseAndPaint (meter);
    EXPECT_EQ (StereoMeterComponent::getPeakText (meter.peak[0]), "-300.0 dB");

    feed (meter, { 0.25f }, 1.0f, 64);
    analyseAndPaint (meter);
    EXPECT_EQ (StereoMeterComponent::getPeakText (meter.peak[0]), "-12.0 dB");
    meter.stopDisplay();
}

} // namespace stereo_meter_component_tests
