// Behaviour of the tape loop: where echoes land, how repeats feed back, varispeed, erase,
// the per-head controls and the real-time rules of its processing.
#include "processor/TapeDelay.h"
#include "support/AllocationCounter.h"
#include "TapeRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace tape_delay_tests
{

namespace
{
// A head reads one sample behind its delay, and the tape's wow-and-flutter stage, at rest,
// adds one more: an impulse recorded at sample 0 plays back at delay + 2.
constexpr size_t playbackLag = 2;

template <typename Case>
std::string caseName (const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

//==============================================================================
class EchoPositions : public ::testing::TestWithParam<double> {};

TEST_P (EchoPositions, anImpulsesEchoLandsAtEachHeadsDelayOfRateTimesMilliseconds)
{
    const auto rate = GetParam();
    const double milliseconds[] = { 100.0, 370.0, 1190.0 };
    size_t delays[3];
    for (int i = 0; i < 3; ++i)
        delays[i] = (size_t) std::llround (rate * milliseconds[i] / 1000.0);

    for (int head = 0; head < 3; ++head)
    {
        SCOPED_TRACE (head);
        TapeRig rig (rate);
        for (int i = 0; i < 3; ++i)
        {
            rig.tape.setHeadDelay (i, (float) delays[i]);
            rig.tape.setHeadActive (i, i == head);
        }
        rig.start();

        const auto out = rig.run (TapeRig::impulse (delays[2] + 400));
        const auto expected = delays[(size_t) head] + playbackLag;

        EXPECT_EQ (TapeRig::onset (out.left), expected);
        EXPECT_EQ (TapeRig::onset (out.right), expected);
        EXPECT_NEAR (TapeRig::area (out.left, expected), 1.0, 1.0e-3);
        EXPECT_NEAR (TapeRig::area (out.right, expected), 1.0, 1.0e-3);
        EXPECT_LT (TapeRig::peak (out.left, expected + 64), 1.0e-5f) << "a second echo without feedback";
    }

    // All three heads at once: three echoes, each scaled by the output normaliser to 1/3.
    TapeRig rig (rate);
    for (int i = 0; i < 3; ++i)
    {
        rig.tape.setHeadDelay (i, (float) delays[i]);
        rig.tape.setHeadActive (i, true);
    }
    rig.start();
    const auto out = rig.run (TapeRig::impulse (delays[2] + 400));

    EXPECT_EQ (TapeRig::onset (out.left), delays[0] + playbackLag);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (TapeRig::onset (out.left, delays[i] + playbackLag - 1), delays[i] + playbackLag);
        EXPECT_NEAR (TapeRig::area (out.left, delays[i] + playbackLag), 1.0 / 3.0, 1.0e-3) << "head " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (SampleRates, EchoPositions, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (TapeDelay, tapeIsTwoAndAHalfSecondsRoundedToTheNearestSample)
{
    for (auto rate : { 44100.0, 48000.0, 22050.5, 96000.0 })
    {
        TapeDelay tape;
        tape.prepare (rate, 64);
        EXPECT_EQ (tape.getTapeLength(), juce::roundToInt (rate * 2.5)) << rate;
    }
}

TEST (TapeDelay, writePositionWrapsAtTheTapeLengthAndEchoesCrossTheWrap)
{
    // The smallest tape that is not a whole number of blocks, run for more than a lap.
    TapeRig rig (8000.0, 480);
    rig.tape.setHeadDelay (0, 1000.0f);
    rig.tape.setHeadActive (0, true);
    rig.tape.setHeadLowPass (0, 2000.0f);
    rig.start();

    const auto length = (size_t) rig.tape.getTapeLength();
    ASSERT_EQ (length, 20000u);

    const auto before = length - 300;
    rig.run (std::vector<float> (before, 0.0f));
    EXPECT_EQ ((size_t) rig.tape.getWriteIndex(), before);

    // An impulse 300 samples before the end of the tape echoes 1000 + 2 samples later, across
    // the wrap.
    const auto out = rig.run (TapeRig::impulse (2000));
    EXPECT_EQ (TapeRig::onset (out.left), 1000 + playbackLag);
    EXPECT_NEAR (TapeRig::area (out.left, 1000 + playbackLag), 1.0, 1.0e-3);
    EXPECT_EQ ((size_t) rig.tape.getWriteIndex(), 2000 - 300);
}

TEST (TapeDelay, aHalfSampleDelayReadsTheLastFrameOfTheTapeFromBothSidesOfTheWrap)
{
    // A delay of 1000.5 samples plays a sample written to the tape's last frame half in the
    // read just before the wrap and half in the read that interpolates across it, between the
    // last frame and the first. Each channel keeps its own sample. (The record path's wow and
    // flutter stage delays by one sample, so the input sample written to the last frame is
    // the one that arrives when the write position is one frame before it.)
    for (const auto numOutputs : { 2, 1 })
    {
        SCOPED_TRACE (numOutputs);
        TapeRig rig (8000.0, 480);
        rig.tape.setHeadDelay (0, 1000.5f);
        rig.tape.setHeadActive (0, true);
        rig.start();

        const auto length = (size_t) rig.tape.getTapeLength();
        rig.run (std::vector<float> (length - 2, 0.0f), 2, numOutputs);
        ASSERT_EQ ((size_t) rig.tape.getWriteIndex(), length - 2);

        const auto out = rig.run (TapeRig::impulse (2000, 0, 1.0f), TapeRig::impulse (2000, 0, 2.0f), 2, numOutputs);
        EXPECT_NEAR (TapeRig::area (out.left, 1000, 200), 1.0, 1.0e-3);
        EXPECT_NEAR (TapeRig::centre (out.left, 1000, 200), 1000.5 + playbackLag, 0.05);

        if (numOutputs == 2)
        {
            EXPECT_NEAR (TapeRig::area (out.right, 1000, 200), 2.0, 2.0e-3);
            EXPECT_NEAR (TapeRig::centre (out.right, 1000, 200), 1000.5 + playbackLag, 0.05);
        }
    }
}

//==============================================================================
struct FeedbackCase
{
    float sustain;
    int activeHeads;
    double outputScale;  // output normaliser for that many heads
    double ratio;        // each repeat against the one before: -sustain x feedback normaliser
};

class Feedback : public ::testing::TestWithParam<FeedbackCase> {};

TEST_P (Feedback, repeatsAlternateInSignAndScaleBySustainAndTheHeadCount)
{
    const auto c = GetParam();
    TapeRig rig (48000.0);

    // Delays chosen so that no sum of them meets one of head 1's first three repeats.
    const float delays[] = { 4800.0f, 7000.0f, 11000.0f };
    for (int i = 0; i < 3; ++i)
    {
        rig.tape.setHeadDelay (i, delays[i]);
        rig.tape.setHeadActive (i, i < c.activeHeads);
    }
    rig.tape.setSustain (c.sustain);
    rig.start();

    const auto out = rig.run (TapeRig::impulse (16000));
    const auto period = (size_t) delays[0] + playbackLag;

    EXPECT_NEAR (TapeRig::area (out.left, period), c.outputScale, 1.0e-3);
    EXPECT_NEAR (TapeRig::area (out.left, 2 * period), c.outputScale * c.ratio, 2.0e-3);
    EXPECT_NEAR (TapeRig::area (out.left, 3 * period), c.outputScale * c.ratio * c.ratio, 3.0e-3);

    if (c.sustain == 0.0f && c.activeHeads == 1)
    {
        EXPECT_LT (TapeRig::peak (out.left, period + 64), 1.0e-5f) << "one echo only at sustain 0";
    }
}

INSTANTIATE_TEST_SUITE_P (SustainAndHeads, Feedback, ::testing::Values (
    FeedbackCase { 0.0f, 1, 1.0, 0.0 },
    FeedbackCase { 0.5f, 1, 1.0, -0.5 },
    FeedbackCase { 0.9f, 1, 1.0, -0.9 },
    FeedbackCase { 1.5f, 2, 0.5, -0.9 },
    FeedbackCase { 1.0f, 3, 1.0 / 3.0, -(1.0 / 3.0 + 0.1) },
    FeedbackCase { 3.0f, 3, 1.0 / 3.0, -3.0 * (1.0 / 3.0 + 0.1) }));

TEST (TapeDelay, fullSustainGrowsRepeatsOnlyUpToTheTapesLimit)
{
    for (int heads : { 1, 3 })
    {
        SCOPED_TRACE (heads);
        TapeRig rig (48000.0);
        for (int i = 0; i < 3; ++i)
        {
            rig.tape.setHeadDelay (i, 2400.0f + 900.0f * (float) i);
            rig.tape.setHeadActive (i, i < heads);
            rig.tape.setHeadLowPass (i, 5000.0f);
        }
        rig.tape.setSustain (3.0f);
        rig.start();

        const auto out = rig.run (TapeRig::impulse (48000 * 5, 0, 1.0f));

        for (auto x : out.left)
            ASSERT_TRUE (std::isfinite (x));

        // The tape holds at most +-2; the heads' low-pass adds a little overshoot.
        EXPECT_LE (TapeRig::peak (out.left), 2.3f);
        // The repeats did grow: the loop gain exceeds 1.
        EXPECT_GT (TapeRig::peak (out.left, 48000 * 4), 0.5f);
    }
}

TEST (TapeDelay, nonFiniteInputNeverStaysOnTheTape)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (auto value : bad)
    {
        SCOPED_TRACE (value);
        TapeRig rig (48000.0);
        rig.tape.setHeadDelay (0, 1000.0f);
        rig.tape.setHeadActive (0, true);
        rig.tape.setSustain (0.9f);
        rig.start();

        auto input = TapeRig::impulse (20000, 5000, 1.0f);
        input[10] = value;
        const auto out = rig.run (input);

        for (auto x : out.left)
            ASSERT_TRUE (std::isfinite (x));

        // The later impulse still echoes normally, with its repeats.
        const auto first = 5000 + 1000 + playbackLag;
        EXPECT_NEAR (TapeRig::area (out.left, first), 1.0, 1.0e-3);
        EXPECT_NEAR (TapeRig::area (out.left, first + 1000 + playbackLag), -0.9, 2.0e-3);
    }
}

//==============================================================================
struct VarispeedCase
{
    float ratio;
    double rate;
    float smoothingHz;  // the glide's cutoff
    double glideSeconds;
};

class Varispeed : public ::testing::TestWithParam<VarispeedCase> {};

TEST_P (Varispeed, speedScalesTheEchoTimeOnceTheGlideHasSettled)
{
    const auto c = GetParam();
    const auto delay = (float) (0.25 * c.rate);

    auto echoCentre = [&c, delay] (float speed)
    {
        TapeRig rig (c.rate);
        rig.tape.setHeadDelay (0, delay);
        rig.tape.setHeadActive (0, true);
        rig.tape.setDelaySmoothing (c.smoothingHz);
        rig.start();

        // As the parameter update does it: fresh delays first, then the speed.
        rig.tape.setHeadDelay (0, delay);
        rig.tape.setSpeed (speed);
        rig.settle (c.glideSeconds);

        const auto out = rig.run (TapeRig::impulse ((size_t) (delay * 1.3f)));
        return TapeRig::centre (out.left, TapeRig::onset (out.left));
    };

    const auto reference = echoCentre (1.0f);
    const auto changed = echoCentre (c.ratio);

    // The centre lies behind the onset by the low-pass filter's delay, under a sample.
    EXPECT_NEAR (reference, delay + (double) playbackLag, 1.0);
    EXPECT_NEAR (changed - reference, (c.ratio - 1.0) * delay, 0.05);
}

INSTANTIATE_TEST_SUITE_P (Ratios, Varispeed, ::testing::Values (
    VarispeedCase { 0.9f, 48000.0, 2.0f, 1.5 },
    VarispeedCase { 1.1f, 48000.0, 2.0f, 1.5 },
    VarispeedCase { 1.05f, 44100.0, 1.0f, 2.5 },
    // The slowest glide at a high rate: a long delay creeping the last samples to its target.
    VarispeedCase { 1.1f, 96000.0, 0.25f, 8.0 }));

struct ModulationCase
{
    int waveform;
    float depth;
};

class VarispeedModulation : public ::testing::TestWithParam<ModulationCase> {};

TEST_P (VarispeedModulation, modulationValueSpansZeroToTheDepth)
{
    const auto c = GetParam();
    TapeRig rig (48000.0);
    rig.tape.setModulationWaveform (c.waveform);
    rig.tape.setModulationFrequency (5.0f);
    rig.tape.setModulationDepth (c.depth);
    rig.start();

    float lowest = 1.0e9f, highest = -1.0e9f;
    for (int block = 0; block < 48000 / 512; ++block)
    {
        rig.run (std::vector<float> (512, 0.0f));
        for (int i = 0; i < 512; ++i)
        {
            lowest = std::min (lowest, rig.tape.modulationOutput.getSample (0, i));
            highest = std::max (highest, rig.tape.modulationOutput.getSample (0, i));
        }
    }

    EXPECT_NEAR (lowest, 0.0f, 0.003f);
    EXPECT_NEAR (highest, c.depth, 0.003f);
}

INSTANTIATE_TEST_SUITE_P (WaveformsAndDepths, VarispeedModulation, ::testing::Values (
    ModulationCase { 0, 0.0f }, ModulationCase { 0, 0.5f }, ModulationCase { 0, 1.0f },
    ModulationCase { 1, 0.0f }, ModulationCase { 1, 0.5f }, ModulationCase { 1, 1.0f }));

class VarispeedWaveform : public ::testing::TestWithParam<int> {};

TEST_P (VarispeedWaveform, fullDepthSwingsEveryDelayByTenPercentWithTheWaveformsShape)
{
    const auto waveform = GetParam();
    const double rate = 48000.0;
    const double delay = 4800.0;
    TapeRig rig (rate);
    rig.tape.setHeadDelay (0, (float) delay);
    rig.tape.setHeadActive (0, true);
    rig.tape.setModulationWaveform (waveform);
    rig.tape.setModulationFrequency (0.5f);
    rig.tape.setModulationDepth (1.0f);
    rig.tape.setDelaySmoothing (500.0f); // follow the modulation closely, to measure it
    rig.start();

    // One impulse every 960 samples over a whole modulation cycle (2 s); each echo's time
    // after its impulse is the delay in force when it was played back.
    const size_t spacing = 960, count = 100;
    std::vector<float> input (spacing * count + 6000, 0.0f);
    for (size_t k = 0; k < count; ++k)
        input[k * spacing] = 1.0f;
    const auto out = rig.run (input);

    std::vector<double> delays;
    size_t from = 0;
    for (size_t k = 0; k < count; ++k)
    {
        const auto start = TapeRig::onset (out.left, from);
        ASSERT_LT (start, out.left.size());
        delays.push_back (TapeRig::centre (out.left, start, 16) - (double) (k * spacing) - (double) playbackLag);
        from = start + 100;
    }

    const auto [lowest, highest] = std::minmax_element (delays.begin(), delays.end());
    EXPECT_NEAR (*highest, 1.1 * delay, 15.0);
    EXPECT_NEAR (*lowest, 0.9 * delay, 15.0);

    // A sine dwells near its peaks, a triangle passes straight through: the share of the cycle
    // spent above 70 % of the swing is 25 % for the sine and 15 % for the triangle.
    const auto high = std::count_if (delays.begin(), delays.end(),
                                     [delay] (double d) { return d > delay * (1.0 + 0.1 * 0.7); });
    EXPECT_NEAR ((double) high / (double) count, waveform == 0 ? 0.25 : 0.15, 0.05);
}

INSTANTIATE_TEST_SUITE_P (SineAndTriangle, VarispeedWaveform, ::testing::Values (0, 1));

//==============================================================================
TEST (TapeDelay, eraseFadesOutClearsTheTapeAndFadesInAgain)
{
    const double rate = 48000.0;
    const size_t delay = 4800;
    const size_t fade = (size_t) (rate * 0.005);
    TapeRig rig (rate);
    rig.tape.setHeadDelay (0, (float) delay);
    rig.tape.setHeadActive (0, true);
    rig.start();

    // A steady signal on the tape, playing back at its own level.
    rig.run (std::vector<float> (24000, 0.5f));

    rig.tape.requestErase();
    EXPECT_TRUE (rig.tape.isErasing());
    const auto out = rig.run (std::vector<float> (20000, 0.5f));

    // Fade-out: falls steadily to nothing over 5 ms.
    EXPECT_NEAR (out.left[0], 0.5f, 1.0e-3f);
    for (size_t i = 1; i < fade; ++i)
        ASSERT_LE (out.left[i], out.left[i - 1] + 1.0e-6f) << i;
    EXPECT_LT (std::abs (out.left[fade - 1]), 1.0e-3f);

    // The cleared tape plays silence until what is recorded after the clear comes round.
    EXPECT_LT (TapeRig::peak (out.left, fade, fade + delay), 1.0e-4f);

    // Recording resumes with a 5 ms fade-in, heard one delay later; then the level is back.
    const auto back = fade + 1 + delay + playbackLag;
    EXPECT_LT (out.left[back + 2], 0.05f);
    EXPECT_NEAR (out.left[back + fade + 100], 0.5f, 1.0e-3f);
    EXPECT_FALSE (rig.tape.isErasing());
}

TEST (TapeDelay, erasedRepeatsNeverComeBack)
{
    // Long-lived repeats: each comes back at 0.95 of the one before.
    TapeRig rig (48000.0);
    rig.tape.setHeadDelay (0, 3000.0f);
    rig.tape.setHeadActive (0, true);
    rig.tape.setSustain (0.95f);
    rig.start();

    const auto before = rig.run (TapeRig::impulse (48000));
    ASSERT_GT (TapeRig::peak (before.left, 40000), 0.2f) << "the repeats should still be going";

    rig.tape.requestErase();
    const auto after = rig.run (std::vector<float> (48000 * 3, 0.0f));

    EXPECT_LT (TapeRig::peak (after.left, 300), 1.0e-4f);
    EXPECT_LT (TapeRig::peak (after.right, 300), 1.0e-4f);
}

TEST (TapeDelay, eraseRequestedFromAnotherThreadTakesEffectInTheNextBlock)
{
    TapeRig rig (48000.0);
    rig.tape.setHeadDelay (0, 1000.0f);
    rig.tape.setHeadActive (0, true);
    rig.start();
    rig.run (std::vector<float> (4000, 0.5f));

    std::thread ([&rig] { rig.tape.requestErase(); }).join();
    const auto out = rig.run (std::vector<float> (2000, 0.0f));

    EXPECT_LT (std::abs (out.left[300]), 1.0e-3f);
    EXPECT_LT (TapeRig::peak (out.left, 300), 1.0e-4f);
    EXPECT_FALSE (rig.tape.isErasing());
}

//==============================================================================
struct PanGainCase
{
    const char* name;
    float pan;
    float gain;
    int numInputs;
    int numOutputs;
    float inputLeft, inputRight;
    double expectedLeft, expectedRight;
};

class HeadPanAndGain : public ::testing::TestWithParam<PanGainCase> {};

TEST_P (HeadPanAndGain, echoLevelPerChannel)
{
    const auto c = GetParam();
    TapeRig rig (48000.0);
    rig.tape.setHeadDelay (1, 2000.0f);
    rig.tape.setHeadActive (1, true);
    rig.tape.setHeadPan (1, c.pan);
    rig.tape.setHeadGain (1, c.gain);
    rig.start();

    const auto out = rig.run (TapeRig::impulse (3000, 0, c.inputLeft), TapeRig::impulse (3000, 0, c.inputRight),
                              c.numInputs, c.numOutputs);
    const auto echo = 2000 + playbackLag;

    EXPECT_NEAR (TapeRig::area (out.left, echo), c.expectedLeft, 1.0e-3);
    EXPECT_NEAR (TapeRig::area (out.right, echo), c.expectedRight, 1.0e-3);

    if (c.numOutputs == 1)
    {
        EXPECT_EQ (out.right[0], c.inputRight) << "the second channel is not the tape's to write";
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, HeadPanAndGain, ::testing::Values (
    PanGainCase { "centre", 0.0f, 1.0f, 2, 2, 1.0f, 0.5f, 1.0, 0.5 },
    PanGainCase { "hardLeft", -1.0f, 1.0f, 2, 2, 1.0f, 1.0f, 1.0, 0.0 },
    PanGainCase { "hardRight", 1.0f, 1.0f, 2, 2, 1.0f, 1.0f, 0.0, 1.0 },
    PanGainCase { "halfRight", 0.5f, 1.0f, 2, 2, 1.0f, 1.0f, 0.5, 1.0 },
    PanGainCase { "quarterLeftHalfGain", -0.25f, 0.5f, 2, 2, 1.0f, 1.0f, 0.5, 0.375 },
    PanGainCase { "silentGain", 0.0f, 0.0f, 2, 2, 1.0f, 1.0f, 0.0, 0.0 },
    PanGainCase { "monoInputFeedsBothTracks", 0.0f, 1.0f, 1, 2, 1.0f, 0.7f, 1.0, 1.0 },
    // One output channel: no panning, and the second channel is not touched.
    PanGainCase { "monoOutputIgnoresPan", -1.0f, 1.0f, 1, 1, 1.0f, 0.3f, 1.0, 0.0 }),
    caseName<PanGainCase>);

struct HeadFilterCase
{
    const char* name;
    float highPass, lowPass, frequency;
};

class HeadFilters : public ::testing::TestWithParam<HeadFilterCase> {};

// Magnitude of the second-order Butterworth low-pass and high-pass after the bilinear
// transform with the cutoff prewarped, as the heads' state-variable filters realise them.
static double butterworth (double frequency, double cutoff, double rate, bool highPass)
{
    const auto omega = std::tan (juce::MathConstants<double>::pi * frequency / rate)
                     / std::tan (juce::MathConstants<double>::pi * cutoff / rate);
    const auto lowPassGain = 1.0 / std::sqrt (1.0 + std::pow (omega, 4.0));
    return highPass ? lowPassGain * omega * omega : lowPassGain;
}

TEST_P (HeadFilters, sineThroughAHeadIsShapedByItsHighAndLowPass)
{
    const auto c = GetParam();
    const double rate = 48000.0;
    TapeRig rig (rate);
    rig.tape.setHeadDelay (2, 2400.0f);
    rig.tape.setHeadActive (2, true);
    rig.tape.setHeadHighPass (2, c.highPass);
    rig.tape.setHeadLowPass (2, c.lowPass);
    rig.start();

    const size_t settleSamples = 12000, window = 24000;
    std::vector<float> input (settleSamples + window);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * c.frequency * (double) i / rate);

    const auto out = rig.run (input);

    // Amplitude by projection on a sine and cosine over whole cycles.
    double s = 0.0, co = 0.0;
    for (size_t i = settleSamples; i < settleSamples + window; ++i)
    {
        const auto phase = 2.0 * juce::MathConstants<double>::pi * c.frequency * (double) i / rate;
        s += out.left[i] * std::sin (phase);
        co += out.left[i] * std::cos (phase);
    }
    const auto amplitude = 2.0 * std::sqrt (s * s + co * co) / (double) window;

    const auto expected = 0.5 * butterworth (c.frequency, c.highPass, rate, true)
                              * butterworth (c.frequency, c.lowPass, rate, false);
    EXPECT_NEAR (amplitude, expected, 0.005 * 0.5);
}

INSTANTIATE_TEST_SUITE_P (Cases, HeadFilters, ::testing::Values (
    HeadFilterCase { "highPassBelowCutoff", 500.0f, 20000.0f, 250.0f },
    HeadFilterCase { "highPassAtCutoff", 500.0f, 20000.0f, 500.0f },
    HeadFilterCase { "highPassAbove", 500.0f, 20000.0f, 4000.0f },
    HeadFilterCase { "lowPassBelow", 0.001f, 2000.0f, 1000.0f },
    HeadFilterCase { "lowPassAtCutoff", 0.001f, 2000.0f, 2000.0f },
    HeadFilterCase { "lowPassAbove", 0.001f, 2000.0f, 8000.0f },
    HeadFilterCase { "bandBetween", 200.0f, 5000.0f, 1000.0f }),
    caseName<HeadFilterCase>);

struct OnOffCase
{
    const char* name;
    int initiallyOn;  // heads 0 .. initiallyOn - 1 are on
    int head;
    bool on;
    double before, after;
};

class HeadOnOff : public ::testing::TestWithParam<OnOffCase> {};

TEST_P (HeadOnOff, switchingAHeadRampsTheOutputWithoutAJump)
{
    const auto c = GetParam();
    const double rate = 48000.0;
    TapeRig rig (rate);
    for (int i = 0; i < 3; ++i)
    {
        rig.tape.setHeadDelay (i, 1000.0f + 500.0f * (float) i);
        rig.tape.setHeadActive (i, i < c.initiallyOn);
    }
    rig.start();

    // A steady level on the tape, so every active head plays it back at that level.
    const auto steady = rig.run (std::vector<float> (4000, 0.5f));
    EXPECT_NEAR (steady.left.back(), 0.5 * c.before, 1.0e-3);

    rig.tape.setHeadActive (c.head, c.on);
    const auto out = rig.run (std::vector<float> (2000, 0.5f));

    const auto ramp = (size_t) (rate * 0.01);
    for (size_t i = 1; i < out.left.size(); ++i)
        ASSERT_LT (std::abs (out.left[i] - out.left[i - 1]), 0.02f) << "jump at " << i;

    if (c.before != c.after)
    {
        EXPECT_NEAR (out.left[ramp / 2], 0.5 * (c.before + c.after) / 2.0, 0.1);
    }

    EXPECT_NEAR (out.left[ramp + 20], 0.5 * c.after, 1.0e-3);
    EXPECT_NEAR (out.left.back(), 0.5 * c.after, 1.0e-3);
}

INSTANTIATE_TEST_SUITE_P (Cases, HeadOnOff, ::testing::Values (
    OnOffCase { "onlyHeadOff", 1, 0, false, 1.0, 0.0 },
    OnOffCase { "firstHeadOn", 0, 1, true, 0.0, 1.0 },
    OnOffCase { "secondHeadJoins", 1, 1, true, 1.0, 1.0 },
    OnOffCase { "oneOfThreeLeaves", 3, 2, false, 1.0, 1.0 },
    OnOffCase { "outOfRangeHeadIgnored", 1, 3, false, 1.0, 1.0 },
    OnOffCase { "negativeHeadIgnored", 2, -1, false, 1.0, 1.0 }),
    caseName<OnOffCase>);

//==============================================================================
TEST (TapeDelay, afterResetTheHeadsStartAtTheStoredDelaysWithoutGliding)
{
    TapeRig rig (48000.0);
    rig.tape.setHeadActive (0, true);
    rig.tape.setHeadDelay (0, 2400.0f);
    rig.start();

    // A new delay, then a reset: the smoothing starts at the new delay instead of gliding.
    rig.tape.setHeadDelay (0, 7000.0f);
    rig.tape.reset();

    const auto out = rig.run (TapeRig::impulse (8000));
    EXPECT_EQ (TapeRig::onset (out.left), 7000 + playbackLag);
}

TEST (TapeDelay, longBlocksAndOddBlockSizesGiveTheSameEchoes)
{
    auto render = [] (int blockSize, int prepared)
    {
        TapeRig rig (44100.0, prepared);
        rig.blockSize = blockSize;
        for (int i = 0; i < 3; ++i)
        {
            rig.tape.setHeadDelay (i, 1500.0f + 1100.0f * (float) i);
            rig.tape.setHeadActive (i, true);
        }
        rig.tape.setSustain (1.2f);
        rig.start();
        return rig.run (TapeRig::impulse (20000)).left;
    };

    const auto reference = render (512, 512);
    for (auto sizes : { std::pair<int, int> { 1, 1 }, { 31, 64 }, { 300, 300 }, { 4096, 512 } })
    {
        SCOPED_TRACE (sizes.first);
        const auto other = render (sizes.first, sizes.second);
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_NEAR (other[i], reference[i], 1.0e-5f) << i;
    }
}

TEST (TapeDelay, stereoWithBothChannelsAlikeFollowsTheMonoHeadFiltersToTheBitThroughChangesAndResets)
{
    // The stereo chunks with steady head filters keep the filters' states in lanes from one
    // chunk to the next; the mono chunks take them from the filters and hand them back every
    // chunk. With both channels alike, centred heads and no colouring, each stereo channel is
    // the mono one, so a state not handed back before a cutoff glide (which filters sample by
    // sample), or kept over a reset, shows as a difference.
    struct Step
    {
        const char* name;
        std::function<void (TapeDelay&)> change;
    };

    const std::vector<Step> steps {
        { "steady", [] (TapeDelay&) {} },
        { "lowPassGlides", [] (TapeDelay& t) { t.setHeadLowPass (1, 1500.0f); } },
        { "steadyAgain", [] (TapeDelay&) {} },
        { "reset", [] (TapeDelay& t) { t.reset(); } },
        { "highPassGlides", [] (TapeDelay& t) { t.setHeadHighPass (2, 300.0f); } },
        { "resetWhileGliding", [] (TapeDelay& t) { t.setHeadLowPass (0, 900.0f); t.reset(); } },
        { "steadyAfterReset", [] (TapeDelay&) {} },
    };

    const auto makeRig = []
    {
        auto rig = std::make_unique<TapeRig> (48000.0, 64);
        for (int i = 0; i < 3; ++i)
        {
            rig->tape.setHeadDelay (i, 700.0f + 450.0f * (float) i);
            rig->tape.setHeadActive (i, true);
            rig->tape.setHeadHighPass (i, 80.0f + 40.0f * (float) i);
            rig->tape.setHeadLowPass (i, 2500.0f + 1000.0f * (float) i);
        }
        rig->tape.setSustain (1.2f);
        rig->start();
        return rig;
    };

    auto stereo = makeRig(), mono = makeRig();
    juce::Random random (11);

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        step.change (stereo->tape);
        step.change (mono->tape);

        std::vector<float> input (4000);
        for (auto& x : input)
            x = random.nextFloat() - 0.5f;

        const auto both = stereo->run (input, 2, 2);
        const auto one = mono->run (input, 1, 1);

        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ (both.left[i], one.left[i]) << i;
            ASSERT_EQ (both.right[i], one.left[i]) << i;
        }
    }
}

TEST (TapeDelay, processingAllocatesNothing)
{
    TapeRig rig (48000.0, 512);
    for (int i = 0; i < 3; ++i)
    {
        rig.tape.setHeadDelay (i, 3000.0f + 1000.0f * (float) i);
        rig.tape.setHeadActive (i, true);
    }
    rig.tape.setSustain (1.5f);
    rig.tape.setModulationDepth (0.5f);
    rig.tape.setModulationFrequency (2.0f);
    rig.tape.wowFlutter.setWow (0.4f);
    rig.tape.wowFlutter.setFlutter (0.3f);
    rig.tape.modulationNoise.setLevel (0.1f);
    rig.start();

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (5);

    AllocationCounter counter;
    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);

        if (block == 50)
        {
            rig.tape.requestErase();
            rig.tape.setSpeed (1.1f);
            rig.tape.setHeadPan (1, -0.5f);
            rig.tape.setHeadLowPass (2, 3000.0f);
            rig.tape.setHeadActive (0, false);
        }

        rig.tape.process (buffer, 2, 2, true);
    }

    EXPECT_EQ (counter.getAllocations(), 0u);
}
} // namespace

} // namespace tape_delay_tests
