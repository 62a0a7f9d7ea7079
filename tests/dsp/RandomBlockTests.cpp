#include "dsp/RandomBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace random_block_tests
{

TEST (RandomBlock, DrawsExactlyTheValuesAndLeavesTheStateOfOneNextFloatPerValue)
{
    // Seeds with the top bits set and a negative one exercise the 48-bit mask and the
    // signed-to-unsigned steps; run lengths of 0 and 1 check the state hand-over, lengths
    // around multiples of four the hand-over between the four-at-once steps and single ones.
    for (juce::int64 seed : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 0x7fffffffffffffffLL, (juce::int64) -12345 })
    {
        SCOPED_TRACE (seed);
        juce::Random reference (seed), block (seed);

        for (size_t length : { (size_t) 0, (size_t) 1, (size_t) 3, (size_t) 4, (size_t) 5, (size_t) 7, (size_t) 8, (size_t) 1000 })
        {
            std::vector<float> values (length + 1);
            juce::tesk::RandomBlock::fillWithNextFloats (block, values.data(), length);

            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ (values[i], reference.nextFloat()) << "value " << i << " of " << length;

            ASSERT_EQ (block.getSeed(), reference.getSeed());
        }
    }
}

TEST (RandomBlock, DrawsNextToOneAreTheValuesOfNextFloat)
{
    // States whose draw is 1 - 2^-24 (the float just below 1, a value of its own), rounds to
    // it, rounds up to 1 (returned as 1 - 2^-23) or ties between the two: each placed at every
    // position of a run, so that both the four-at-once steps and the single ones meet it.
    constexpr uint64_t multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;
    uint64_t inverse = multiplier;   // multiplier^-1 modulo 2^64, by Newton's iteration

    for (int i = 0; i < 6; ++i)
        inverse *= 2 - multiplier * inverse;

    const auto stepBack = [&] (uint64_t s) { return ((s - increment) * inverse) & mask; };

    for (uint64_t drawn : { 0xffffff00ULL, 0xffffff7fULL, 0xffffff80ULL, 0xffffffffULL })
    {
        for (size_t position = 0; position < 6; ++position)
        {
            SCOPED_TRACE (::testing::Message() << std::hex << drawn << " at " << std::dec << position);
            auto seed = drawn << 16;

            for (size_t i = 0; i <= position; ++i)
                seed = stepBack (seed);

            juce::Random reference ((juce::int64) seed), block ((juce::int64) seed);
            float values[8] {};
            juce::tesk::RandomBlock::fillWithNextFloats (block, values, 8);

            for (size_t i = 0; i < 8; ++i)
                ASSERT_EQ (values[i], reference.nextFloat()) << "value " << i;
        }
    }
}

TEST (RandomBlock, StridedDrawsFillEveryOtherValueInOrderAndLeaveTheGaps)
{
    // Two channels drawn one after the other into interleaved pairs, as the modulation noise
    // draws them: the same values in the same order as one channel after the other.
    for (size_t length : { (size_t) 0, (size_t) 1, (size_t) 5, (size_t) 64, (size_t) 131 })
    {
        SCOPED_TRACE (length);
        juce::Random reference (77), block (77);
        std::vector<float> pairs (2 * length + 2, -1.0f);
        juce::tesk::RandomBlock::fillWithNextFloats<2> (block, pairs.data(), length);
        juce::tesk::RandomBlock::fillWithNextFloats<2> (block, pairs.data() + 1, length);

        for (size_t channel = 0; channel < 2; ++channel)
            for (size_t i = 0; i < length; ++i)
                ASSERT_EQ (pairs[2 * i + channel], reference.nextFloat()) << "channel " << channel << ", value " << i;

        EXPECT_EQ (pairs[2 * length], -1.0f);
        EXPECT_EQ (pairs[2 * length + 1], -1.0f);
        EXPECT_EQ (block.getSeed(), reference.getSeed());
    }
}

TEST (RandomBlock, SkippingGivesTheStateAfterThatManyDraws)
{
    for (juce::int64 seed : { (juce::int64) 0, (juce::int64) 0x7fffffffffffffffLL, (juce::int64) -12345 })
    {
        for (int numSteps : { 0, 1, 2, 3, 5, 128, 1000, 4097 })
        {
            juce::Random reference (seed);

            for (int i = 0; i < numSteps; ++i)
                reference.nextInt();

            const auto skipped = juce::tesk::RandomBlock::skip (static_cast<uint64_t> (seed), (uint64_t) numSteps);
            EXPECT_EQ ((juce::int64) skipped, numSteps == 0 ? (seed & 0xffffffffffffLL) : reference.getSeed())
                << "seed " << seed << ", " << numSteps << " steps";

            if (numSteps > 0)
            {
                juce::Random before (seed);

                for (int i = 0; i < numSteps - 1; ++i)
                    before.nextInt();

                EXPECT_EQ (juce::tesk::RandomBlock::toFloat (skipped), before.nextFloat());
            }
        }
    }
}

// The four-at-once conversion from a state's words must give toFloat's value for every kind
// of state: bits 16 to 31 with the top one set (a negative low word), values that round up to
// 1 (returned as 1 - epsilon) and to the float just below 1 (kept), low bits that must not
// count, and bits above 48 left by states not reduced modulo 2^48.
TEST (RandomBlock, FourStatesConvertFromTheirWordsToTheValuesOfToFloat)
{
    const uint64_t states[] = { 0, 0xffffULL, 0x80000000ULL, 0xffffffffffffULL, 0xffffffff0000ULL, 0xffffff800000ULL,
                                0xffffff7fffffULL, 0x7fffffff8000ULL, 0x123456789abcULL, 0xabcd000000000000ULL | 0x8000ffff0000ULL,
                                0xfedcba9876543210ULL, 0x0000800000000000ULL };
    std::vector<uint64_t> all (std::begin (states), std::end (states));
    uint64_t s = 99;

    for (int i = 0; i < 400; ++i)
        all.push_back (s = s * 0x5deece66dULL + 11);   // unreduced states, as the hiss leaves them

    while (all.size() % 4 != 0)
        all.push_back (0);

    for (size_t i = 0; i < all.size(); i += 4)
    {
        alignas (16) float values[4];
        juce::tesk::RandomBlock::toFloats (all.data() + i).storeAligned (values);

        for (size_t j = 0; j < 4; ++j)
            ASSERT_EQ (values[j], juce::tesk::RandomBlock::toFloat (all[i + j])) << std::hex << "state 0x" << all[i + j];
    }
}

} // namespace random_block_tests
