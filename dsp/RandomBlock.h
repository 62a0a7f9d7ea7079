#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <limits>

namespace juce::tesk
{

/** Draws a run of juce::Random::nextFloat values in one inlined loop.

    The generator is the 48-bit linear congruential one of juce::Random, stepped in a local
    copy of its seed, so the values, their order and the generator's final state are exactly
    those of calling nextFloat once per value, without a call per sample. */
struct RandomBlock
{
    static void fillWithNextFloats (juce::Random& random, float* destination, size_t numValues) noexcept
    {
        auto seed = static_cast<uint64_t> (random.getSeed());
        constexpr auto scale = static_cast<float> (std::numeric_limits<uint32_t>::max()) + 1.0f;
        constexpr auto belowOne = 1.0f - std::numeric_limits<float>::epsilon();

        for (size_t i = 0; i < numValues; ++i)
        {
            seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
            const auto value = static_cast<float> (static_cast<uint32_t> (seed >> 16)) / scale;
            destination[i] = value == 1.0f ? belowOne : value;
        }

        random.setSeed (static_cast<juce::int64> (seed));
    }
};

} // namespace juce::tesk
