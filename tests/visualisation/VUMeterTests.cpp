#include "visualisation/AudioVisualisationMasterClock.h"
#include "visualisation/VUMeter.h"
#include "visualisation/VUMeterScale.h"

#include "DriftOwlResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vu_meter_tests
{

namespace
{
    /** A meter as the editor shows it: fed at 48 kHz, analysing and painting. */
    void startAllStages (VUMeter& meter, int width, int height)
    {
        meter.startAudio (48000.0, 512, true);
        meter.startAnalysis();
        meter.startDisplay();
        meter.setSize (width, height);
        meter.runAnalysis();
    }

    void feedConstant (VUMeter& meter, float value, float gain = 1.0f)
    {
        juce::AudioBuffer<float> buffer (2, 4096);

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, buffer.getNumSamples());

        meter.pushAudioBlock (juce::dsp::AudioBlock<float> (buffer), gain);
    }

    juce::Image repaint (VUMeter& meter)
    {
        juce::Image image (juce::Image::ARGB, meter.getWidth(), meter.getHeight(), true);
        juce::Graphics g (image);
        meter.paintEntireComponent (g, false);
        return image;
    }

    /** One refresh as the meter's clock makes it, then a paint. */
    juce::Image analyseAndRepaint (VUMeter& meter)
    {
        meter.refreshDisplay();
        return repaint (meter);
    }

    juce::Image strip (const void* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    bool samePixels (const juce::Image& a, const juce::Image& b, int bx, int by)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (bx + x, by + y))
                    return false;

        return true;
    }
}

//==============================================================================
struct NeedleCase { double decibels; int frame; };

class VUNeedleFrame : public ::testing::TestWithParam<NeedleCase> {};

TEST_P (VUNeedleFrame, PutsEachDialMarkAtItsFrame)
{
    const auto& c = GetParam();
    EXPECT_EQ (VUMeterScale::needleFrameForDecibels (c.decibels), c.frame);
    EXPECT_EQ (VUMeterScale::needleFrameForLevel (std::pow (10.0f, (float) c.decibels / 20.0f)), c.frame);
}

INSTANTIATE_TEST_SUITE_P (DialMarks, VUNeedleFrame, ::testing::Values (
    NeedleCase { -40.0, 0 }, NeedleCase { -20.0, 0 }, NeedleCase { -19.0, 0 }, NeedleCase { -15.0, 3 },
    NeedleCase { -10.0, 15 }, NeedleCase { -7.0, 26 }, NeedleCase { -5.0, 37 }, NeedleCase { -3.0, 51 },
    NeedleCase { -2.0, 60 }, NeedleCase { -1.0, 70 }, NeedleCase { 0.0, 81 }, NeedleCase { 1.0, 94 },
    NeedleCase { 2.0, 109 }, NeedleCase { 3.0, 126 }, NeedleCase { 3.05, 127 }, NeedleCase { 12.0, 127 }));

TEST (VUNeedleFrame, NeverMovesBackAsTheLevelRisesAcrossTheDial)
{
    auto previous = 0;

    for (auto db = -20.0; db <= 6.0; db += 0.01)
    {
        const auto frame = VUMeterScale::needleFrameForDecibels (db);
        ASSERT_GE (frame, previous) << db << " dB";
        previous = frame;
    }

    EXPECT_EQ (VUMeterScale::needleFrameForLevel (0.0f), 0);
    EXPECT_EQ (VUMeterScale::needleFrameForLevel (-1.0f), 0);
}

//==============================================================================
struct LightCase { int kind; float input; int frame; };

class VUMeterLightFrame : public ::testing::TestWithParam<LightCase> {};

TEST_P (VUMeterLightFrame, ShowsTheLevelOrTheValueAsAFrameOfTheLightStrip)
{
    const auto& c = GetParam();
    VUMeter meter;
    meter.setType (c.kind);
    startAllStages (meter, 21, 21);

    feedConstant (meter, c.input);
    analyseAndRepaint (meter);
    EXPECT_EQ (meter.getLastFrameDrawn(), c.frame);
    meter.stopDisplay();
}

INSTANTIATE_TEST_SUITE_P (Kinds, VUMeterLightFrame, ::testing::Values (
    // Level light: average level x 1270, fully lit from -20 dB on.
    LightCase { 2, 0.0f, 0 }, LightCase { 2, 0.01f, 13 }, LightCase { 2, 0.1f, 127 }, LightCase { 2, 0.9f, 127 },
    // Value light: the value x 127; 63.5 goes to the even neighbour.
    LightCase { 3, 0.0f, 0 }, LightCase { 3, 0.5f, 64 }, LightCase { 3, 0.25f, 32 }, LightCase { 3, 1.0f, 127 },
    LightCase { 3, 3.0f, 127 },
    // Inverted value light: lit at a gain of 0, dark at 1.
    LightCase { 4, 0.0f, 127 }, LightCase { 4, 0.25f, 95 }, LightCase { 4, 1.0f, 0 }, LightCase { 4, 2.0f, 0 }));

TEST (VUMeterLights, ValueLightsFollowAFallAtOnceWhileTheLevelLightDecays)
{
    VUMeter level, value;
    level.setType (VUMeter::levelLight);
    value.setType (VUMeter::valueLight);

    for (auto* meter : { &level, &value })
    {
        startAllStages (*meter, 21, 21);
        feedConstant (*meter, 1.0f);
        analyseAndRepaint (*meter);
        feedConstant (*meter, 0.0f);
        analyseAndRepaint (*meter);
    }

    EXPECT_EQ (value.getLastFrameDrawn(), 0);
    EXPECT_EQ (level.getLastFrameDrawn(), 127) << "1.0 x 0.4975 is still above -20 dB";
    level.stopDisplay();
    value.stopDisplay();
}

//==============================================================================
// The frames every kind showed, one refresh at a time, when each refresh repainted the meter
// and each paint stepped it, as "frame,refreshes" runs: ten refreshes of silence, thirty at
// full scale, thirty at -12 dB, thirty alternating every three refreshes between -6 and
// -26 dB, then a hundred of silence. Blocks of 1600 samples at 48 kHz, one per refresh.
struct RefreshProgramme
{
    static float level (int refresh)
    {
        if (refresh < 10)  return 0.0f;
        if (refresh < 40)  return 1.0f;
        if (refresh < 70)  return 0.25f;
        if (refresh < 100) return (refresh / 3) % 2 == 0 ? 0.5f : 0.05f;
        return 0.0f;
    }

    static constexpr int length = 200;
};

const char* const framesShownBefore[] = {
    // Both dials.
    "0,10 19,1 64,1 77,1 80,1 81,27 79,1 72,1 66,1 60,1 54,1 50,1 45,1 41,1 38,1 35,1 32,1 30,1 28,1 26,1 "
    "24,1 23,1 21,1 20,1 19,1 18,1 17,1 16,1 15,2 14,2 13,2 12,2 11,1 18,1 28,1 30,1 31,1 30,1 27,2 30,1 31,2 "
    "30,1 27,2 30,1 31,2 30,1 27,2 30,1 31,2 30,1 27,2 30,1 31,2 30,1 26,1 23,1 19,1 16,1 13,1 10,1 8,1 6,1 "
    "4,1 3,1 2,1 1,1 0,87",
    "0,10 19,1 64,1 77,1 80,1 81,27 79,1 72,1 66,1 60,1 54,1 50,1 45,1 41,1 38,1 35,1 32,1 30,1 28,1 26,1 "
    "24,1 23,1 21,1 20,1 19,1 18,1 17,1 16,1 15,2 14,2 13,2 12,2 11,1 18,1 28,1 30,1 31,1 30,1 27,2 30,1 31,2 "
    "30,1 27,2 30,1 31,2 30,1 27,2 30,1 31,2 30,1 27,2 30,1 31,2 30,1 26,1 23,1 19,1 16,1 13,1 10,1 8,1 6,1 "
    "4,1 3,1 2,1 1,1 0,87",
    // The level light, the value light and the inverted value light.
    "0,10 127,92 86,1 43,1 21,1 11,1 5,1 3,1 1,2 0,90",
    "0,10 127,31 32,30 6,1 64,4 6,2 64,4 6,2 64,4 6,2 64,4 6,2 64,4 6,1 0,99",
    "127,10 0,31 95,30 121,1 64,4 121,2 64,4 121,2 64,4 121,2 64,4 121,2 64,4 121,1 127,99"
};

std::vector<int> expandRuns (const juce::String& runs)
{
    std::vector<int> frames;

    for (const auto& run : juce::StringArray::fromTokens (runs, " ", {}))
        frames.insert (frames.end(), (size_t) run.fromFirstOccurrenceOf (",", false, false).getIntValue(),
                       run.upToFirstOccurrenceOf (",", false, false).getIntValue());

    return frames;
}

TEST (VUMeterRefresh, ShowsTheFramesItShowedWhenEveryRefreshRepaintedButRepaintsOnlyWhenTheFrameChanges)
{
    for (int kind = VUMeter::inputVU; kind <= VUMeter::invertedValueLight; ++kind)
    {
        const auto expected = expandRuns (framesShownBefore[kind]);
        ASSERT_EQ ((int) expected.size(), RefreshProgramme::length);

        VUMeter meter;
        meter.setType (kind);
        meter.startAudio (48000.0, 1600, true);
        meter.startAnalysis();
        meter.startDisplay();
        meter.setSize (kind <= VUMeter::outputVU ? 64 : 10, kind <= VUMeter::outputVU ? 108 : 10);

        juce::AudioBuffer<float> block (2, 1600);
        int paints = 0, changes = 0, paintsAtRest = 0;

        for (int refresh = 0; refresh < RefreshProgramme::length; ++refresh)
        {
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), RefreshProgramme::level (refresh), 1600);

            meter.pushAudioBlock (juce::dsp::AudioBlock<float> (block), 1.0f);
            meter.runAnalysis();

            if (meter.updateDisplay())
            {
                repaint (meter);
                ++paints;
                paintsAtRest += refresh >= RefreshProgramme::length - 80 ? 1 : 0;
            }

            // The meter shows, painted or not, the frame it showed when every refresh painted.
            ASSERT_EQ (meter.getFrameShown(), expected[(size_t) refresh]) << "kind " << kind << ", refresh " << refresh;
            ASSERT_EQ (meter.getLastFrameDrawn(), expected[(size_t) refresh]) << "kind " << kind << ", refresh " << refresh;
            changes += refresh == 0 || expected[(size_t) refresh] != expected[(size_t) refresh - 1] ? 1 : 0;
        }

        EXPECT_EQ (paints, changes) << "kind " << kind << ": one paint per change of frame, the first included";
        EXPECT_LT (paints, RefreshProgramme::length / 2) << "kind " << kind;
        EXPECT_EQ (paintsAtRest, 0) << "kind " << kind << ": a meter at rest in silence is not repainted";
        meter.stopDisplay();
    }
}

TEST (VUMeterRefresh, APaintBetweenRefreshesDrawsTheSameFrameWithoutSteppingTheMeter)
{
    // The host or the editor may repaint a meter for reasons of its own (an overlapping
    // window, a resize of the editor): the needle must not move faster for it.
    VUMeter meter;
    meter.setType (VUMeter::inputVU);
    startAllStages (meter, 64, 108);
    feedConstant (meter, 1.0f);
    meter.refreshDisplay();

    const auto first = repaint (meter);
    const auto frame = meter.getLastFrameDrawn();
    ASSERT_GT (frame, 0);

    for (int i = 0; i < 5; ++i)
    {
        const auto again = repaint (meter);
        ASSERT_EQ (meter.getLastFrameDrawn(), frame);
        ASSERT_TRUE (samePixels (again, first, 0, 0));
    }

    meter.refreshDisplay();
    EXPECT_GT (meter.getFrameShown(), frame) << "the next refresh moves the needle on";
    meter.stopDisplay();
}

//==============================================================================
// A face on a master clock rests in silence: its ticks ask for no refresh once every meter's
// window is silent and stepping on would not change a frame. The meters must still show, tick
// for tick, what meters refreshed at every tick show, and wake at the first tick after sound.
namespace
{
    /** The level of each tick's block: silence long enough to settle, sound coming back while
        the dials' needles still fall below their first mark, a one-block burst, sound too quiet
        for any frame (which is no silence), a fading echo under the meters' floor of -160 dB
        (which is), and a dial hidden and shown again. */
    struct RestProgramme
    {
        static float level (int tick)
        {
            if (tick < 10)   return 0.0f;
            if (tick < 40)   return 1.0f;
            if (tick < 440)  return 0.0f;   // settles fully
            if (tick < 460)  return 0.25f;
            if (tick < 520)  return 0.0f;   // the needles below -20 dB, not yet settled
            if (tick < 521)  return 0.5f;   // one block
            if (tick < 700)  return 0.0f;
            if (tick < 730)  return 1.0e-6f; // below every first frame, yet sound
            if (tick < 800)  return 0.0f;
            if (tick < 830)  return 1.0e-12f; // an echo fading out below the meters' floor
            if (tick < 900)  return 0.0f;
            if (tick < 920)  return 1.0f;
            return 0.0f;
        }

        /** The input dial is hidden from tick 500 to tick 600. */
        static bool dialShown (int tick)  { return tick < 500 || tick >= 600; }

        static constexpr int length = 1000;
    };

    struct MeterSet
    {
        MeterSet()
        {
            for (int kind = VUMeter::inputVU; kind <= VUMeter::invertedValueLight; ++kind)
            {
                auto& meter = meters[(size_t) kind];
                meter.setType (kind);
                meter.startAudio (48000.0, 1600, true);
                meter.startAnalysis();
                meter.startDisplay();
                meter.setSize (kind <= VUMeter::outputVU ? 64 : 10, kind <= VUMeter::outputVU ? 108 : 10);
                meter.setVisible (true);
            }
        }

        ~MeterSet()
        {
            for (auto& meter : meters)
                meter.stopDisplay();
        }

        void push (juce::AudioBuffer<float>& block)
        {
            for (auto& meter : meters)
                meter.pushAudioBlock (juce::dsp::AudioBlock<float> (block), 1.0f);
        }

        std::array<VUMeter, 5> meters;
    };
}

TEST (VUMeterRest, ARestingFaceShowsEveryFrameOfAFaceRefreshedAtEveryTickAndWakesAtTheFirstTickWithSound)
{
    MeterSet refreshedAlways, resting;

    // The clock is ticked by hand: its own timer is stopped at once.
    juce::tesk::AudioVisualisationMasterClock clock (1);
    clock.stopTimer();
    clock.cancelPendingUpdate();

    for (auto& meter : resting.meters)
        clock.addDisplay (&meter);

    juce::AudioBuffer<float> block (2, 1600);
    int updates = 0, updatesInLongSilence = 0;
    int wakeTick = -1, dialBeforeWake = 0, lightBeforeWake = 0;

    for (int tick = 0; tick < RestProgramme::length; ++tick)
    {
        const auto soundCameBack = RestProgramme::level (tick) > 1.0e-8f && RestProgramme::level (tick - 1) <= 1.0e-8f;

        if (soundCameBack && RestProgramme::level (tick) >= 0.25f)
        {
            wakeTick = tick;
            dialBeforeWake = resting.meters[1].getFrameShown();
            lightBeforeWake = resting.meters[2].getFrameShown();
        }

        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), RestProgramme::level (tick), 1600);

        refreshedAlways.push (block);
        resting.push (block);

        refreshedAlways.meters[0].setVisible (RestProgramme::dialShown (tick));
        resting.meters[0].setVisible (RestProgramme::dialShown (tick));

        // What every tick did before: each shown meter analysed and stepped.
        for (auto& meter : refreshedAlways.meters)
        {
            if (! meter.isVisible())
                continue;

            meter.runAnalysis();
            meter.updateDisplay();
        }

        clock.hiResTimerCallback();

        if (clock.isUpdatePending())
        {
            clock.cancelPendingUpdate();
            clock.handleAsyncUpdate();
            ++updates;
            updatesInLongSilence += (tick >= 300 && tick < 440) || (tick >= 790 && tick < 900) || tick >= 960 ? 1 : 0;
        }
        else
        {
            ASSERT_FALSE (soundCameBack) << "tick " << tick << ": sound must wake the face at once";
        }

        for (int kind = 0; kind < 5; ++kind)
            ASSERT_EQ (resting.meters[(size_t) kind].getFrameShown(), refreshedAlways.meters[(size_t) kind].getFrameShown())
                << "kind " << kind << ", tick " << tick;

        // Loud enough, the level light changes at the first tick and the needle by the second.
        if (wakeTick >= 0 && tick == wakeTick)
        {
            EXPECT_NE (resting.meters[2].getFrameShown(), lightBeforeWake) << "tick " << tick;
        }

        if (wakeTick >= 0 && tick == wakeTick + 1)
        {
            EXPECT_NE (resting.meters[1].getFrameShown(), dialBeforeWake) << "tick " << tick;
        }
    }

    EXPECT_EQ (updatesInLongSilence, 0) << "a settled face in silence asks for no refresh";
    EXPECT_LT (updates, RestProgramme::length / 2);
}

//==============================================================================
TEST (VUMeterNeedle, AFullScaleInputSwingsTheNeedleUpToZeroDecibelsOverSeveralRepaintsAndHoldsIt)
{
    for (auto kind : { VUMeter::inputVU, VUMeter::outputVU })
    {
        VUMeter meter;
        meter.setType (kind);
        startAllStages (meter, 127, 215);

        std::vector<int> frames;

        for (int i = 0; i < 45; ++i)
        {
            feedConstant (meter, 1.0f);
            analyseAndRepaint (meter);
            frames.push_back (meter.getLastFrameDrawn());
        }

        EXPECT_GT (frames[0], 0);
        EXPECT_LT (frames[0], 60) << "the 5 Hz smoother does not jump";
        EXPECT_LT (frames[3], 81);

        for (size_t i = 1; i < frames.size(); ++i)
            EXPECT_GE (frames[i], frames[i - 1]);

        EXPECT_EQ (frames[30], 81);
        EXPECT_EQ (frames.back(), 81);
        meter.stopDisplay();
    }
}

TEST (VUMeterNeedle, DrawsTheStripFrameOfTheNeedlePositionIntoTheWholeComponent)
{
    VUMeter meter;
    meter.setType (VUMeter::inputVU);
    startAllStages (meter, 127, 215);

    juce::Image image;

    for (int i = 0; i < 45; ++i)
    {
        feedConstant (meter, 1.0f);
        image = analyseAndRepaint (meter);
    }

    ASSERT_EQ (meter.getLastFrameDrawn(), 81);
    const auto dial = strip (DriftOwlResources::vu_in_png, DriftOwlResources::vu_in_pngSize);
    EXPECT_TRUE (samePixels (image, dial, 81 * 127, 0));
    EXPECT_FALSE (samePixels (image, dial, 80 * 127, 0));
    meter.stopDisplay();
}

TEST (VUMeterNeedle, AResizedMeterDrawsItsFrameAtTheNewSize)
{
    // The meter keeps each frame scaled to its size: after a resize it must draw what a meter
    // of the new size draws, not a frame kept from the old one.
    VUMeter resized, fresh;

    for (auto* meter : { &resized, &fresh })
        meter->setType (VUMeter::outputVU);

    startAllStages (resized, 130, 212);
    startAllStages (fresh, 65, 106);
    analyseAndRepaint (resized);
    resized.setSize (65, 106);

    for (auto* meter : { &resized, &fresh })
        feedConstant (*meter, 0.0f);

    const auto a = analyseAndRepaint (resized);
    const auto b = analyseAndRepaint (fresh);
    ASSERT_EQ (resized.getLastFrameDrawn(), fresh.getLastFrameDrawn());
    ASSERT_EQ (a.getBounds(), b.getBounds());
    EXPECT_TRUE (samePixels (a, b, 0, 0));

    for (auto* meter : { &resized, &fresh })
        meter->stopDisplay();
}

TEST (VUMeterLights, DrawTheStackedFrameOfTheLightStrip)
{
    VUMeter meter;
    meter.setType (VUMeter::valueLight);
    startAllStages (meter, 21, 21);
    feedConstant (meter, 0.5f);
    const auto image = analyseAndRepaint (meter);

    ASSERT_EQ (meter.getLastFrameDrawn(), 64);
    const auto lights = strip (DriftOwlResources::led_png, DriftOwlResources::led_pngSize);
    EXPECT_TRUE (samePixels (image, lights, 0, 64 * 21));
    meter.stopDisplay();
}

TEST (VUMeterKinds, SilenceRestsEveryKindAtFrameZeroButTheInvertedLightFullyLit)
{
    for (auto kind : { 0, 1, 2, 3, 4 })
    {
        VUMeter meter;
        meter.setType (kind);
        startAllStages (meter, 40, 40);

        for (int i = 0; i < 3; ++i)
        {
            feedConstant (meter, 0.0f);
            analyseAndRepaint (meter);
        }

        EXPECT_EQ (meter.getLastFrameDrawn(), kind == VUMeter::invertedValueLight ? 127 : 0) << "kind " << kind;
        meter.stopDisplay();
    }
}

TEST (VUMeterKinds, WithoutAKnownKindNothingIsDrawn)
{
    for (auto kind : { -1, 5 })
    {
        VUMeter meter;

        if (kind != -1)
            meter.setType (kind);

        startAllStages (meter, 40, 40);
        feedConstant (meter, 1.0f);
        const auto image = analyseAndRepaint (meter);

        EXPECT_EQ (meter.getLastFrameDrawn(), -1);

        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

        meter.stopDisplay();
    }
}

TEST (VUMeterKinds, LightsTakeTheirOwnRangeAndBallisticsWhileTheDialsKeepTheConstructorsSettings)
{
    VUMeter dial, light, valueLight;
    dial.setType (VUMeter::outputVU);
    light.setType (VUMeter::levelLight);
    valueLight.setType (VUMeter::invertedValueLight);

    EXPECT_EQ (dial.getMeterSettings().minDb, -20.0f);
    EXPECT_EQ (dial.getMeterSettings().maxDb, 3.0f);
    EXPECT_EQ (dial.getVisualisationSettings().refreshRateHz, 30);
    EXPECT_EQ (dial.getVisualisationSettings().releaseMs, 2000.0f);
    EXPECT_EQ (light.getMeterSettings().minDb, -80.0f);
    EXPECT_EQ (light.getMeterSettings().maxDb, 0.0f);
    EXPECT_EQ (light.getVisualisationSettings().releaseMs, 300.0f);
    EXPECT_EQ (valueLight.getVisualisationSettings().releaseMs, 0.0f);
}

//==============================================================================
TEST (MeterArtwork, StripsHaveTheirFrameSizesAndEveryFrameDiffersFromTheNext)
{
    struct Strip { const char* name; const void* data; int size; int frameWidth, frameHeight; bool stacked; };
    const Strip strips[] = {
        { "vu_in", DriftOwlResources::vu_in_png, DriftOwlResources::vu_in_pngSize, 127, 215, false },
        { "vu_out", DriftOwlResources::vu_out_png, DriftOwlResources::vu_out_pngSize, 130, 212, false },
        { "led", DriftOwlResources::led_png, DriftOwlResources::led_pngSize, 21, 21, true } };

    for (const auto& s : strips)
    {
        const auto image = strip (s.data, s.size);
        ASSERT_TRUE (image.isValid()) << s.name;
        EXPECT_EQ (image.getWidth(), s.frameWidth * (s.stacked ? 1 : 128)) << s.name;
        EXPECT_EQ (image.getHeight(), s.frameHeight * (s.stacked ? 128 : 1)) << s.name;

        for (int f = 1; f < 128; ++f)
        {
            const auto previous = image.getClippedImage ({ s.stacked ? 0 : (f - 1) * s.frameWidth,
                                                           s.stacked ? (f - 1) * s.frameHeight : 0,
                                                           s.frameWidth, s.frameHeight });
            EXPECT_FALSE (samePixels (previous, image, s.stacked ? 0 : f * s.frameWidth, s.stacked ? f * s.frameHeight : 0))
                << s.name << " frame " << f;
        }
    }
}

TEST (MeterArtwork, TheLightBrightensFromFrameToFrame)
{
    const auto lights = strip (DriftOwlResources::led_png, DriftOwlResources::led_pngSize);
    auto previous = -1.0;

    for (int f = 0; f < 128; ++f)
    {
        auto light = 0.0;

        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x)
            {
                const auto p = lights.getPixelAt (x, f * 21 + y);
                light += p.getBrightness() * p.getFloatAlpha();
            }

        EXPECT_GT (light, previous) << "frame " << f;
        previous = light;
    }
}

TEST (MeterArtwork, TheNeedleSweepsFromLeftToRight)
{
    // Where the needle crosses a row between the scale and the cover plate: the darkest pixel.
    const auto dial = strip (DriftOwlResources::vu_in_png, DriftOwlResources::vu_in_pngSize);
    constexpr int row = 150;
    auto previousX = -1;

    for (auto frame : { 0, 15, 37, 64, 81, 109, 127 })
    {
        auto darkest = 2.0f;
        auto darkestX = -1;

        for (int x = 10; x < 117; ++x)
        {
            const auto brightness = dial.getPixelAt (frame * 127 + x, row).getBrightness();

            if (brightness < darkest)
            {
                darkest = brightness;
                darkestX = x;
            }
        }

        EXPECT_GT (darkestX, previousX) << "frame " << frame;
        previousX = darkestX;
    }
}

//==============================================================================
namespace
{
    /** Darkness (1 - luminance) of a strip's pixel, in frame coordinates, between pixel
        centres by bilinear interpolation. */
    struct StripFrame
    {
        const juce::Image& image;
        int frame, width, height;

        double darknessAt (int x, int y) const
        {
            const auto p = image.getPixelAt (frame * width + juce::jlimit (0, width - 1, x), juce::jlimit (0, height - 1, y));
            return 1.0 - (0.299 * p.getRed() + 0.587 * p.getGreen() + 0.114 * p.getBlue()) / 255.0;
        }

        double darknessAt (double x, double y) const
        {
            const auto x0 = (int) std::floor (x), y0 = (int) std::floor (y);
            const auto fx = x - x0, fy = y - y0;
            return (1 - fy) * ((1 - fx) * darknessAt (x0, y0) + fx * darknessAt (x0 + 1, y0))
                 + fy * ((1 - fx) * darknessAt (x0, y0 + 1) + fx * darknessAt (x0 + 1, y0 + 1));
        }
    };

    /** How far (in pixels, across the needle) the printed mark lies from the line of the
        needle drawn in one frame, measured just inside the needle's tip on a frame whose
        needle is far away. */
    double markOffsetFromNeedle (const juce::Image& image, int width, int height, int needleFrame)
    {
        const StripFrame withNeedle { image, needleFrame, width, height };
        const StripFrame face { image, needleFrame < 64 ? VUMeterScale::lastFrame : 0, width, height };

        // The needle: what is clearly darker with it than without it. Its line by least squares.
        double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        std::vector<std::pair<double, double>> needle;

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto w = withNeedle.darknessAt (x, y) - face.darknessAt (x, y);

                if (w > 0.3)
                {
                    sw += w; sx += w * x; sy += w * y;
                    sxx += w * x * x; syy += w * y * y; sxy += w * x * y;
                    needle.emplace_back (x, y);
                }
            }

        const auto cx = sx / sw, cy = sy / sw;
        const auto vxx = sxx / sw - cx * cx, vyy = syy / sw - cy * cy, vxy = sxy / sw - cx * cy;
        const auto angle = 0.5 * std::atan2 (2.0 * vxy, vxx - vyy);
        auto dx = std::cos (angle), dy = std::sin (angle);

        if (dy > 0.0) { dx = -dx; dy = -dy; }   // pointing up, from the pivot to the tip

        double tip = -1.0e9;
        for (const auto& [x, y] : needle)
            tip = std::max (tip, (x - cx) * dx + (y - cy) * dy);

        // Across the line, 2 to 6 pixels inside the tip, where the marks are drawn but not
        // their labels: the centre of the mark's ink over the face's own shade.
        double offsetSum = 0.0, weightSum = 0.0;

        for (auto along = tip - 6.0; along <= tip - 2.0; along += 0.5)
        {
            std::vector<double> profile;
            for (auto u = -1.2; u <= 1.2001; u += 0.1)
                profile.push_back (face.darknessAt (cx + along * dx - u * dy, cy + along * dy + u * dx));

            const auto floor = *std::min_element (profile.begin(), profile.end());

            for (size_t i = 0; i < profile.size(); ++i)
            {
                const auto ink = profile[i] - floor;
                offsetSum += ink * (-1.2 + 0.1 * (double) i);
                weightSum += ink;
            }
        }

        return weightSum > 0.0 ? offsetSum / weightSum : 1.0e9;
    }
}

TEST (MeterArtwork, EachDialsNeedlePointsAtThePrintedMarkOfItsLevel)
{
    struct Dial { const char* name; const void* data; int size; int frameWidth, frameHeight; };
    const Dial dials[] = {
        { "vu_in", DriftOwlResources::vu_in_png, DriftOwlResources::vu_in_pngSize, 127, 215 },
        { "vu_out", DriftOwlResources::vu_out_png, DriftOwlResources::vu_out_pngSize, 130, 212 } };

    // The labelled marks. The needle stands at whole frames and a mark wherever its level
    // falls, up to half a frame away (about 0.3 pixels as measured here, where a mark drawn
    // one frame off measures 0.45 pixels or more).
    for (const auto& d : dials)
    {
        const auto image = strip (d.data, d.size);

        for (const auto db : { -20.0, -10.0, -7.0, -5.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0 })
        {
            const auto frame = VUMeterScale::needleFrameForDecibels (db);
            EXPECT_NEAR (markOffsetFromNeedle (image, d.frameWidth, d.frameHeight, frame), 0.0, 0.4)
                << d.name << " at " << db << " dB (frame " << frame << ")";
        }
    }
}

} // namespace vu_meter_tests
