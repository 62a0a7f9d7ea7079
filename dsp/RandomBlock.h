#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace juce::tesk
{

/** Draws a run of juce::Random::nextFloat values in one inlined loop.

    The generator is the 48-bit linear congruential one of juce::Random, stepped in local
    copies of its seed, so the values, their order and the generator's final state are exactly
    those of calling nextFloat once per value, without a call per sample. Four consecutive
    states advance together by the generator's four-step jump (itself a linear congruential
    step modulo 2^48), so the four multiplications overlap instead of waiting on each other. */
struct RandomBlock
{
    static void fillWithNextFloats (juce::Random& random, float* destination, size_t numValues) noexcept
    {
        constexpr uint64_t multiplier = 0x5deece66dULL, increment = 11, mask = 0xffffffffffffULL;
        // s -> m s + c applied twice is s -> m^2 s + (m c + c); twice that is the four-step jump.
        constexpr uint64_t multiplier2 = (multiplier * multiplier) & mask;
        constexpr uint64_t increment2 = (multiplier * increment + increment) & mask;
        constexpr uint64_t multiplier4 = (multiplier2 * multiplier2) & mask;
        constexpr uint64_t increment4 = (multiplier2 * increment2 + increment2) & mask;

        const auto step = [] (uint64_t s) noexcept { return (s * multiplier + increment) & mask; };
        const auto jump = [] (uint64_t s) noexcept { return (s * multiplier4 + increment4) & mask; };
        const auto toFloat = [] (uint64_t s) noexcept
        {
            constexpr auto scale = static_cast<float> (std::numeric_limits<uint32_t>::max()) + 1.0f;
            constexpr auto belowOne = 1.0f - std::numeric_limits<float>::epsilon();
            const auto value = static_cast<float> (static_cast<uint32_t> (s >> 16)) / scale;
            return value == 1.0f ? belowOne : value;
        };

        auto seed = static_cast<uint64_t> (random.getSeed());
        size_t i = 0;

        if (numValues >= 4)
        {
            auto s0 = step (seed);
            auto s1 = step (s0);
            auto s2 = step (s1);
            auto s3 = step (s2);

            for (;;)
            {
                destination[i] = toFloat (s0);
                destination[i + 1] = toFloat (s1);
                destination[i + 2] = toFloat (s2);
                destination[i + 3] = toFloat (s3);
                seed = s3;
                i += 4;

                if (i + 4 > numValues)
                    break;

                s0 = jump (s0);
                s1 = jump (s1);
                s2 = jump (s2);
                s3 = jump (s3);
            }
        }

        for (; i < numValues; ++i)
        {
            seed = step (seed);
            destination[i] = toFloat (seed);
        }

        random.setSeed (static_cast<juce::int64> (seed));
    }
};

} // namespace juce::tesk
