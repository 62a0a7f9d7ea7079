#include "ColourTestTools.h"

#include "processor/DynamicsUnit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace dynamics_unit_tests
{

using namespace colour_test;

namespace
{
    constexpr double sampleRate = 48000.0;

    /** Gain in dB that the unit settles to for a constant level in each channel. */
    double settledGainDb (std::initializer_list<float> levels)
    {
        DynamicsUnit unit;
        unit.prepare (sampleRate);
        Signal signal (levels.size(), 48000);
        size_t c = 0;

        for (const auto level : levels)
            std::fill (signal.channels[c].begin(), signal.channels[c].end(), level), ++c;

        signal.process ([&] (const auto& block) { unit.process (block); });
        return toDecibels (signal.channels[0].back() / *levels.begin());
    }

    /** The soft-knee compressor's static curve: threshold 0 dB, ratio 2, knee 1 dB either side. */
    double expectedGainDb (double levelDb)
    {
        constexpr double threshold = 0.0, ratio = 2.0, halfKnee = 1.0;

        if (levelDb <= threshold - halfKnee)
            return 0.0;

        if (levelDb >= threshold + halfKnee)
            return (levelDb - threshold) * (1.0 / ratio - 1.0);

        const auto over = levelDb - threshold + halfKnee;
        return (1.0 / ratio - 1.0) * over * over / (4.0 * halfKnee);
    }
}

TEST (DynamicsUnit, StaticCurveIsUnityBelowTheKneeSoftThroughItAndTwoToOneAbove)
{
    for (const double levelDb : { -40.0, -6.0, -1.5, -1.0, -0.5, 0.0, 0.5, 1.0, 3.0, 6.0, 12.0 })
    {
        SCOPED_TRACE (testing::Message() << levelDb << " dB");
        const auto level = static_cast<float> (std::pow (10.0, levelDb / 20.0));
        EXPECT_NEAR (settledGainDb ({ level, level }), expectedGainDb (levelDb), 0.01);
    }
}

TEST (DynamicsUnit, DetectorListensToTheMidOfTheChannelsItProcesses)
{
    const auto loud = 2.0f;   // +6 dB

    // Opposite channels cancel in the mid signal: nothing to compress.
    EXPECT_NEAR (settledGainDb ({ loud, -loud }), 0.0, 0.01);
    // One loud channel beside a silent one is detected at half its level (0 dB).
    EXPECT_NEAR (settledGainDb ({ loud, 0.0f }), expectedGainDb (toDecibels (1.0)), 0.01);
    // A mono block is detected from its one channel.
    EXPECT_NEAR (settledGainDb ({ loud }), expectedGainDb (toDecibels (loud)), 0.01);
}

namespace
{
    /** Distance between two positive floats in units in the last place. */
    int64_t ulpsApart (float a, float b)
    {
        int32_t ia, ib;
        std::memcpy (&ia, &a, sizeof a);
        std::memcpy (&ib, &b, sizeof b);
        return std::abs ((int64_t) ia - (int64_t) ib);
    }
}

TEST (DynamicsUnit, LevelFormOfTheCurveMatchesItsDecibelFormWithinRoundingForAnySetting)
{
    struct Setting { float thresholdDb, ratio, kneeDb; };

    for (const auto setting : { Setting { 0.0f, 2.0f, 1.0f }, Setting { -20.0f, 4.0f, 3.0f },
                                Setting { -6.0f, 1.5f, 0.5f }, Setting { 6.0f, 8.0f, 2.0f },
                                Setting { -40.0f, 2.0f, 0.0f }, Setting { -10.0f, 1.0f, 1.0f },
                                Setting { -10.0f, 0.5f, 1.0f }, Setting { -98.5f, 2.0f, 1.0f },
                                Setting { -60.0f, 20.0f, 6.0f } })
    {
        SCOPED_TRACE (testing::Message() << setting.thresholdDb << " dB, " << setting.ratio << ":1, knee "
                                         << setting.kneeDb);
        const auto thresholdGain = std::pow (10.0f, setting.thresholdDb / 20.0f);
        DynamicsUnit::GainCurve decibelForm, levelForm;
        decibelForm.set (thresholdGain, setting.ratio, setting.kneeDb);
        levelForm.set (thresholdGain, setting.ratio, setting.kneeDb);
        levelForm.enableLevelForm();
        const auto T = (double) decibelForm.thresholdLevelDb, kn = (double) setting.kneeDb;
        const auto slope = (double) decibelForm.inverseRatio - 1.0;
        int64_t worstExcess = 0;

        // Every 0.001 dB from -120 to +120 dB, through the knee's edges and the -100 dB floor.
        for (int step = -120000; step <= 120000; ++step)
        {
            const auto level = (float) std::pow (10.0, step * 0.001 / 20.0);
            const auto expected = decibelForm.gainFromDecibels (level);
            const auto gain = levelForm.gain (level);

            if (expected == 0.0f || gain == 0.0f)
                ASSERT_EQ (gain, expected) << "level " << level;
            else if (gain != expected)
            {
                // In and above the knee the decibel form rounds the level and the gain in dB,
                // which costs it ulps as the decibels grow; the level form must be as close to
                // the exact curve, give or take a few ulps.
                const auto L = 20.0 * std::log10 ((double) level);
                const auto start = T - kn;
                const auto exactDb = L >= T + kn ? (L - T) * slope
                                                 : slope / (4.0 * kn) * (L - start) * (L - start);
                const auto exact = (float) std::pow (10.0, exactDb / 20.0);
                ASSERT_GT (L, start) << "level " << level;
                worstExcess = std::max (worstExcess, ulpsApart (gain, exact) - ulpsApart (expected, exact));
            }
            else
            {
                ASSERT_EQ (gain, expected) << "level " << level;
            }
        }

        for (const auto level : { 0.0f, std::numeric_limits<float>::infinity() })
            EXPECT_EQ (levelForm.gain (level), decibelForm.gainFromDecibels (level)) << "level " << level;

        EXPECT_LE (worstExcess, 2);
    }
}

TEST (DynamicsUnit, GivesThePerSampleGainWithinRoundingJustBelowInAndAboveTheKnee)
{
    // The unit's steps written out per sample with its fixed settings after the settings'
    // ramps have settled, on a signal whose detector level sweeps slowly from -8 dB through
    // the knee (-1 .. +1 dB) to +2 dB and back, so it passes the knee's start slowly both ways.
    constexpr int length = 96000;
    Signal signal (2, length);

    for (int i = 0; i < length; ++i)
    {
        const auto sweepDb = -8.0 + 10.0 * std::sin (pi * i / length);
        const auto level = std::pow (10.0, sweepDb / 20.0);
        signal.channels[0][(size_t) i] = static_cast<float> (level * (i % 2 == 0 ? 1.0 : 0.9));
        signal.channels[1][(size_t) i] = static_cast<float> (level * (i % 3 == 0 ? 1.1 : 1.0));
    }

    auto expected = signal;
    DynamicsUnit unit;
    unit.prepare (sampleRate);
    Signal settle (2, 4800);   // silence through the 0.05 s ramps
    settle.process ([&] (const auto& block) { unit.process (block); });
    signal.process ([&] (const auto& block) { unit.process (block); }, 100);

    const auto k = 1.0f / (float) sampleRate * -6.2831855f * 1000.0f;
    const auto attack = std::exp (k / 20.0f), release = std::exp (k / 200.0f);
    const float threshold = 0.0f, kn = 1.0f, inverseRatio = 0.5f;
    const auto kneeA = (1.0f - inverseRatio) / (kn * -4.0f);
    const auto kneeB = 1.0f - 2.0f * kneeA * (threshold - kn);
    const auto kneeC = (1.0f - kneeB - (threshold - kn) * kneeA) * (threshold - kn);
    float envelope = 0.0f;
    int compressed = 0;

    for (size_t i = 0; i < (size_t) length; ++i)
    {
        const auto a = std::abs ((expected.channels[0][i] + expected.channels[1][i]) * 0.5f);
        const auto c = a > envelope ? attack : release;
        envelope = (1.0f - c) * a + c * envelope;
        const auto L = envelope > 0.0f ? std::max (20.0f * std::log10 (envelope), -100.0f) : -100.0f;
        const auto dB = L <= threshold - kn ? 0.0f
                      : L >= threshold + kn ? (L - threshold) * inverseRatio + (threshold - L)
                                            : kneeA * L * L + kneeB * L + kneeC - L;
        const auto gain = dB > -100.0f ? std::pow (10.0f, dB / 20.0f) : 0.0f;
        compressed += gain < 1.0f ? 1 : 0;

        for (auto& channel : expected.channels)
            channel[i] *= gain;

        // Above the knee the unit takes the gain as one power of the level, which rounds
        // differently from the logarithm and power written out here.
        for (size_t ch = 0; ch < 2; ++ch)
            ASSERT_LE (ulpsApart (std::abs (signal.channels[ch][i]), std::abs (expected.channels[ch][i])), 4)
                << "sample " << i << " channel " << ch;
    }

    EXPECT_GT (compressed, length / 10);
    EXPECT_LT (compressed, 9 * length / 10);
}

TEST (DynamicsUnit, GivesTheSameBitsInSingleSampleAndLongBlocksInEveryPartOfTheCurve)
{
    // Noise whose level steps between quiet, the knee, the steep part and beyond, in runs
    // long enough for the detector to settle in each: long blocks take several levels' gains
    // together where they share a part of the curve, single samples one at a time.
    constexpr int length = 48000;
    const float levels[] = { 0.3f, 1.0f, 4.0f, 0.9f, 8.0f, 1.05f, 20.0f, 0.01f };
    Signal signal (2, length);
    juce::Random random (3);

    for (int i = 0; i < length; ++i)
        for (auto& channel : signal.channels)
            channel[(size_t) i] = levels[(size_t) i / 6000] * (2.0f * random.nextFloat() - 1.0f);

    auto perSample = signal;
    DynamicsUnit whole, single;
    whole.prepare (sampleRate);
    single.prepare (sampleRate);
    signal.process ([&] (const auto& block) { whole.process (block); }, 512);
    perSample.process ([&] (const auto& block) { single.process (block); }, 1);
    EXPECT_EQ (signal.channels, perSample.channels);
}

} // namespace dynamics_unit_tests
