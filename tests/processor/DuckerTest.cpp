/*
 * Checks Ducker, which scales a two-channel wet buffer by a gain taken from the level of a dry
 * side chain and leaves the per-sample gains in duckGain. The helpers set the amount, the attack
 * and release times and the mid-only mode before prepare. They then feed blocks of 480 samples and
 * read duckGain back. The cases cover the settled gain for each amount and dry level, and the
 * attack and release time constants. They also cover the side chain taken as a mean of the dry
 * channels, mid-only ducking with one or two dry channels, and a long block that goes through the
 * gain buffer in pieces.
 */
#include "processor/Ducker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ducker_test
{

namespace
{
    constexpr double sampleRate = 48000.0;
    // run copies whole blocks of this size, so every dry vector passed to it must be a multiple of
    // 480 samples long.
    constexpr int blockSize = 480;

    /** Amount and times set before prepare are in force from the first sample. */
    void setUp (Ducker& ducker, float amount, float attackMs, float releaseMs, bool midOnly = false)
    {
        ducker.setAmount (amount);
        ducker.setTimes (attackMs, releaseMs);
        ducker.setMidOnly (midOnly);
        ducker.prepare (sampleRate, blockSize);
    }

    /** Ducks a wet signal of 1.0 on both channels with a dry signal given per sample (the same
        on each dry channel); returns the gains of every sample. */
    std::vector<float> run (Ducker& ducker, const std::vector<float>& dry, int numDryChannels = 2)
    {
        std::vector<float> gains;
        juce::AudioBuffer<float> wet (2, blockSize), dryBuffer (numDryChannels, blockSize);
        for (size_t done = 0; done < dry.size(); done += blockSize)
        {
            // Refilled every block because process overwrites wet in place.
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (wet.getWritePointer (c), 1.0f, blockSize);
            for (int c = 0; c < numDryChannels; ++c)
                std::copy (dry.begin() + (long) done, dry.begin() + (long) done + blockSize, dryBuffer.getWritePointer (c));

            ducker.process (wet, dryBuffer, numDryChannels, 2);

            for (int s = 0; s < blockSize; ++s)
            {
                // Wet is 1.0, so each output sample must equal its gain exactly, which ties
                // duckGain to the gain that was applied.
                const float g = ducker.duckGain.getSample (0, s);
                EXPECT_EQ (wet.getSample (0, s), g);
                EXPECT_EQ (wet.getSample (1, s), g);
                gains.push_back (g);
            }
        }
        return gains;
    }

    struct LevelCase
    {
        float amount, dryLevel, expectedGain;
    };

    class DuckerLevel : public ::testing::TestWithParam<LevelCase> {};
}

// The dry level is raised by 24 dB (x 15.85) and limited to 1 before it is scaled by the
// amount, so a dry level of about 0.063 or more ducks by the full amount.
TEST_P (DuckerLevel, SettlesAtOneMinusAmountTimesTheRaisedDryLevelAndStaysWithinZeroAndOne)
{
    const auto p = GetParam();
    Ducker ducker;
    setUp (ducker, p.amount, 10.0f, 300.0f);

    // One second at the level with its second half silenced, then a second second at the level.
    // gains[23999] ends the first ducked half second, and the last gain ends a full second of
    // ducking that follows the release.
    std::vector<float> dry (48000, p.dryLevel);
    for (size_t i = 24000; i < dry.size(); ++i)
        dry[i] = 0.0f;
    dry.resize (96000, p.dryLevel);

    const auto gains = run (ducker, dry);
    for (float g : gains)
    {
        ASSERT_GE (g, 0.0f);
        ASSERT_LE (g, 1.0f);
    }
    EXPECT_NEAR (gains[23999], p.expectedGain, 1.0e-3f);
    EXPECT_NEAR (gains.back(), p.expectedGain, 1.0e-3f);
}

INSTANTIATE_TEST_SUITE_P (AmountsAndLevels, DuckerLevel,
                          ::testing::Values (LevelCase { 1.0f, 0.0f, 1.0f },
                                             LevelCase { 1.0f, 0.01f, 1.0f - 0.158489f },
                                             LevelCase { 0.5f, 0.03f, 1.0f - 0.5f * 0.475468f },
                                             LevelCase { 1.0f, 0.1f, 0.0f },
                                             LevelCase { 1.0f, 20.0f, 0.0f },
                                             LevelCase { 0.25f, 1.0f, 0.75f },
                                             LevelCase { 0.0f, 1.0f, 1.0f },
                                             LevelCase { 1.0f, -0.5f, 1.0f }));

namespace
{
    struct TimesCase
    {
        float attackMs, releaseMs;
    };

    class DuckerSmoothing : public ::testing::TestWithParam<TimesCase> {};

    /** Samples until the gain has covered 1 - 1/e of its way from `from` to `to`. */
    int timeConstant (const std::vector<float>& gains, size_t start, float from, float to)
    {
        // Counts from start, inclusive, up to and including the first sample past the threshold,
        // or returns -1 if none passes it. The direction of the step picks the comparison.
        const float threshold = from + (to - from) * (1.0f - std::exp (-1.0f));
        for (size_t i = start; i < gains.size(); ++i)
            if ((to < from) ? gains[i] <= threshold : gains[i] >= threshold)
                return (int) (i - start + 1);
        return -1;
    }
}

// Attack and release are one-pole times: the envelope covers 1 - 1/e of a step in
// ms / (2 pi) milliseconds. The peak detector in front adds its own 10 ms release to the
// release, and the final 1 kHz smoothing about 0.16 ms to both.
TEST_P (DuckerSmoothing, FollowsAStepOfTheDryLevelWithTheAttackAndReleaseTimes)
{
    const auto p = GetParam();
    Ducker ducker;
    setUp (ducker, 1.0f, p.attackMs, p.releaseMs);

    constexpr float dryLevel = 0.03f; // raised to 0.4755
    const float ducked = 1.0f - 0.475468f;
    // The dry step lasts 15 attack times and is followed by 6 release times of silence, so both
    // edges settle. For example, a 10 ms attack puts the offset at 4800 + 7200 = 12000.
    const size_t onset = 4800, offset = 4800 + (size_t) (p.attackMs * 0.001f * 15.0f * sampleRate);
    std::vector<float> dry (offset + (size_t) (p.releaseMs * 0.001f * 6.0f * sampleRate), 0.0f);
    // Rounded up to whole blocks for run. An exact multiple still gains one extra silent block.
    dry.resize ((dry.size() / blockSize + 1) * blockSize, 0.0f);
    std::fill (dry.begin() + (long) onset, dry.begin() + (long) offset, dryLevel);

    const auto gains = run (ducker, dry);
    const double samplesPerMs = sampleRate * 0.001;
    const double attack = timeConstant (gains, onset, 1.0f, ducked) / samplesPerMs;
    const double release = timeConstant (gains, offset, ducked, 1.0f) / samplesPerMs;

    const double pi2 = juce::MathConstants<double>::twoPi;
    // For 10 ms and 300 ms: attack 10 / 2 pi + 0.16 = 1.75 ms, release 310 / 2 pi + 0.16 = 49.5
    // ms. The tolerance is 3 % plus 0.1 ms.
    const double expectedAttack = p.attackMs / pi2 + 0.16;
    const double expectedRelease = (p.releaseMs + 10.0) / pi2 + 0.16;
    EXPECT_NEAR (attack, expectedAttack, 0.03 * expectedAttack + 0.1);
    EXPECT_NEAR (release, expectedRelease, 0.03 * expectedRelease + 0.1);
    // The gain must have reached the fully ducked value before the dry level drops.
    EXPECT_NEAR (gains[offset - 1], ducked, 1.0e-3f);
}

// From the ducking-smooth control at 0, 50 and 100 %.
INSTANTIATE_TEST_SUITE_P (Times, DuckerSmoothing,
                          ::testing::Values (TimesCase { 10.0f, 300.0f }, TimesCase { 55.0f, 1650.0f }, TimesCase { 100.0f, 3000.0f }));

TEST (Ducker, TheSideChainIsTheMeanOfTheDryChannels)
{
    Ducker same, opposite, single;
    setUp (same, 1.0f, 10.0f, 300.0f);
    setUp (opposite, 1.0f, 10.0f, 300.0f);
    setUp (single, 1.0f, 10.0f, 300.0f);

    // Wet stays silent, since only duckGain is checked.
    juce::AudioBuffer<float> wet (2, blockSize), dry (2, blockSize);
    for (int block = 0; block < 20; ++block)
    {
        for (int s = 0; s < blockSize; ++s)
            dry.setSample (0, s, 0.02f), dry.setSample (1, s, 0.02f);
        wet.clear();
        same.process (wet, dry, 2, 2);
        // single reads only the first dry channel, which still holds +0.02 here.
        single.process (wet, dry, 1, 2);

        // Channel 1 is inverted only after same and single have run, so only opposite sees +0.02
        // and -0.02, whose mean is 0.
        dry.applyGain (1, 0, blockSize, -1.0f);
        opposite.process (wet, dry, 2, 2);
    }

    // 0.02 x 15.848932 = 0.317, so the gain is 0.683. A sum of the two channels would give 0.634
    // and a gain of 0.366.
    const float raised = 0.02f * 15.848932f;
    EXPECT_NEAR (same.duckGain.getSample (0, blockSize - 1), 1.0f - raised, 1.0e-3f) << "not the sum";
    EXPECT_NEAR (single.duckGain.getSample (0, blockSize - 1), 1.0f - raised, 1.0e-3f);
    EXPECT_EQ (opposite.duckGain.getSample (0, blockSize - 1), 1.0f) << "opposite channels cancel";
}

namespace
{
    struct MidOnlyCase
    {
        int numDryChannels;
        bool sideUntouched, midDucked;
    };

    class DuckerMidOnly : public ::testing::TestWithParam<MidOnlyCase> {};
}

TEST_P (DuckerMidOnly, DucksTheMidAndLeavesTheSide)
{
    const auto p = GetParam();
    Ducker ducker;
    setUp (ducker, 1.0f, 10.0f, 300.0f, true);

    juce::AudioBuffer<float> wet (2, blockSize), dry (p.numDryChannels, blockSize);
    for (int block = 0; block < 10; ++block)
    {
        for (int s = 0; s < blockSize; ++s)
            wet.setSample (0, s, 0.8f), wet.setSample (1, s, 0.2f); // mid 0.5, side 0.3
        for (int c = 0; c < p.numDryChannels; ++c)
            juce::FloatVectorOperations::fill (dry.getWritePointer (c), 0.02f, blockSize);

        ducker.process (wet, dry, p.numDryChannels, 2);

        for (int s = 0; s < blockSize; ++s)
        {
            const float g = ducker.duckGain.getSample (0, s);
            // Mid and side are taken from the ducked output. Only the mid may carry the gain, and
            // the side must stay at 0.3.
            const float mid = (wet.getSample (0, s) + wet.getSample (1, s)) * 0.5f;
            const float side = (wet.getSample (0, s) - wet.getSample (1, s)) * 0.5f;
            ASSERT_NEAR (side, 0.3f, 1.0e-6f);
            ASSERT_NEAR (mid, p.midDucked ? 0.5f * g : 0.5f, 1.0e-6f);
        }
    }
    // With one dry channel the mid is left alone, but duckGain still settles to 1 - 0.317.
    EXPECT_NEAR (ducker.duckGain.getSample (0, blockSize - 1), 1.0f - 0.02f * 15.848932f, 1.0e-3f) << "the gain is computed either way";
}

// With one input channel there is no stereo image to split and nothing is ducked.
INSTANTIATE_TEST_SUITE_P (InputChannels, DuckerMidOnly,
                          ::testing::Values (MidOnlyCase { 2, true, true }, MidOnlyCase { 1, true, false }));

TEST (Ducker, ALongBlockIsDuckedAsItsPiecesWithMissingDrySamplesAsSilence)
{
    // The gain buffer holds 64 gains; a block of 200 samples goes through it in pieces, and
    // the ramp of a new amount runs across them. The dry buffer ends after 150 samples.
    for (const bool midOnly : { false, true })
    {
        SCOPED_TRACE (midOnly ? "mid only" : "all channels");
        constexpr int capacity = 64, length = 200, dryLength = 150;

        Ducker whole, pieces;
        for (auto* d : { &whole, &pieces })
        {
            d->setAmount (0.3f);
            d->setTimes (2.0f, 30.0f);
            d->setMidOnly (midOnly);
            // Prepared with a capacity of 64, which is smaller than the 200-sample block.
            d->prepare (sampleRate, capacity);
            // Set after prepare, so the amount ramps from 0.3 to 0.9 through the block instead of
            // starting at 0.9.
            d->setAmount (0.9f);
        }

        juce::Random random (3);
        juce::AudioBuffer<float> wet (2, length), dry (2, dryLength);
        for (int c = 0; c < 2; ++c)
        {
            for (int s = 0; s < length; ++s)
                wet.setSample (c, s, random.nextFloat() * 2.0f - 1.0f);
            for (int s = 0; s < dryLength; ++s)
                dry.setSample (c, s, (random.nextFloat() * 2.0f - 1.0f) * 0.1f);
        }

        juce::AudioBuffer<float> expected (wet);
        std::vector<float> expectedGains (capacity);

        // The reference runs in pieces of 64, 64, 64 and 8 samples. Dry samples past 150 are left
        // at zero, so the missing dry samples count as silence.
        for (int start = 0; start < length; start += capacity)
        {
            const int n = std::min (capacity, length - start);
            juce::AudioBuffer<float> piece (2, n), dryPiece (2, n);
            dryPiece.clear();
            for (int c = 0; c < 2; ++c)
            {
                piece.copyFrom (c, 0, expected, c, start, n);
                for (int s = 0; s < n && start + s < dryLength; ++s)
                    dryPiece.setSample (c, s, dry.getSample (c, start + s));
            }

            pieces.process (piece, dryPiece, 2, 2);

            for (int c = 0; c < 2; ++c)
                expected.copyFrom (c, start, piece, c, 0, n);
            // The last piece has 8 samples, so expectedGains ends with entries 0 .. 7 from that
            // piece and 8 .. 63 from the third piece. The whole-block ducker's gain buffer must
            // hold exactly that mix.
            for (int s = 0; s < n; ++s)
                expectedGains[(size_t) s] = pieces.duckGain.getSample (0, s);
        }

        // One call with 200 wet samples but only 150 dry samples.
        whole.process (wet, dry, 2, 2);

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < length; ++s)
                ASSERT_EQ (wet.getSample (c, s), expected.getSample (c, s)) << "channel " << c << ", sample " << s;

        for (int s = 0; s < capacity; ++s)
            ASSERT_EQ (whole.duckGain.getSample (0, s), expectedGains[(size_t) s]) << "gain " << s;
    }
}

} // namespace ducker_test
