#include "dsp/RandomBlock.h"

#include <gtest/gtest.h>

#include <vector>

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
