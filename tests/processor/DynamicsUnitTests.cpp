#include "ColourTestTools.h"

#include "processor/DynamicsUnit.h"

#include <gtest/gtest.h>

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
