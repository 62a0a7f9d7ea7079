#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "dsp/FloatQuad.h"

#include <cstdint>
#include <cstring>
#include <utility>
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
    /** The generator's step, s -> (s multiplier + increment) modulo 2^48: its states are 48 bits. */
    static constexpr uint64_t multiplier = 0x5deece66dULL, increment = 11, stateMask = 0xffffffffffffULL;

    /** Leaves random's generator in state s, as random.setSeed (s) does, but inline: setSeed is
        an out-of-line call that first compares the generator with the system's one (behind a
        function-local static), which the stages that hand their state back every chunk need not
        pay. */
    static void setState (juce::Random& random, uint64_t s) noexcept  { random = juce::Random (static_cast<juce::int64> (s)); }

    /** The generator's next state after state s (any 64-bit value; only its low 48 bits count). */
    static uint64_t step (uint64_t s) noexcept  { return stepUnmasked (s) & stateMask; }

    /** step without the masking: the low 48 bits are step's, the bits above them are left over
        (a product's low bits depend only on its factors' low bits), so a run of steps may mask
        once, at its end. */
    static uint64_t stepUnmasked (uint64_t s) noexcept  { return s * multiplier + increment; }

    /** The nextFloat value that the draw ending in state s returns. */
    static float toFloat (uint64_t s) noexcept
    {
        constexpr auto scale = static_cast<float> (std::numeric_limits<uint32_t>::max()) + 1.0f;
        constexpr auto belowOne = 1.0f - std::numeric_limits<float>::epsilon();
        const auto value = static_cast<float> (static_cast<uint32_t> (s >> 16)) / scale;
        return value == 1.0f ? belowOne : value;
    }

    /** toFloat of four states, in lanes 0..3, four at a time. The 32 bits above each state's
        low 16 are converted as their high half times 65536 plus their low half: both terms
        are exact in single precision, so the sum is rounded once, to the value the direct
        conversion gives; the scaling by 2^-32 is exact. */
    static FloatQuad toFloats (uint64_t s0, uint64_t s1, uint64_t s2, uint64_t s3) noexcept
    {
        const auto word = [] (uint64_t s, int shift) noexcept { return static_cast<int32_t> ((s >> shift) & 0xffff); };
        const auto high = IntQuad::of (word (s0, 32), word (s1, 32), word (s2, 32), word (s3, 32));
        const auto low = IntQuad::of (word (s0, 16), word (s1, 16), word (s2, 16), word (s3, 16));
        const auto whole = quad::add (quad::mul (quad::toFloats (high), FloatQuad::all (65536.0f)), quad::toFloats (low));
        const auto value = quad::mul (whole, FloatQuad::all (1.0f / 4294967296.0f));
        // As toFloat: a value rounded up to 1 is returned as 1 - epsilon.
        const auto isOne = quad::equal (value, FloatQuad::all (1.0f));
        const auto belowOne = FloatQuad::all (1.0f - std::numeric_limits<float>::epsilon());
        return quad::select (isOne, belowOne, value);
    }

    /** toFloats of the four states at states[0..3], converted from their 32-bit words in the
        lanes of two registers instead of one lane at a time: the 16 bits above 32 and the 16
        bits above 16, each converted exactly, summed with one rounding to the bits toFloats
        gives, and scaled by 2^-32 exactly. Only bits 16 to 47 of each state are read, so the
        states need not be reduced modulo 2^48. */
    static FloatQuad toFloats (const uint64_t* states) noexcept
    {
       #if JUCE_BIG_ENDIAN
        return toFloats (states[0], states[1], states[2], states[3]);
       #else
        int32_t words[8];   // low word, high word of each state
        std::memcpy (words, states, sizeof (words));
        const auto first = quad::bitsAsFloats (IntQuad::load (words));
        const auto second = quad::bitsAsFloats (IntQuad::load (words + 4));
        const auto lows = quad::floatsAsBits (quad::shuffle<0, 2, 0, 2> (first, second));
        const auto highs = quad::floatsAsBits (quad::shuffle<1, 3, 1, 3> (first, second));

        const auto high = quad::toFloats (quad::bitAnd (highs, IntQuad::all (0xffff)));
        const auto low = quad::toFloats (quad::shiftRightLogical<16> (lows));
        const auto value = quad::mul (quad::add (quad::mul (high, FloatQuad::all (65536.0f)), low),
                                      FloatQuad::all (1.0f / 4294967296.0f));
        // As toFloat: a value rounded up to 1 is returned as 1 - epsilon (which is not the
        // float just below 1, so that a minimum would not do).
        const auto isOne = quad::equal (value, FloatQuad::all (1.0f));
        return quad::select (isOne, FloatQuad::all (1.0f - std::numeric_limits<float>::epsilon()), value);
       #endif
    }

    /** The affine map of numSteps steps, s -> (s multiplier + increment) modulo 2^48, as a
        pair { multiplier, increment }. */
    static std::pair<uint64_t, uint64_t> jumpOf (uint64_t numSteps) noexcept
    {
        constexpr auto mask = stateMask;
        uint64_t power = multiplier, powerIncrement = increment;
        uint64_t totalMultiplier = 1, totalIncrement = 0;

        for (; numSteps > 0; numSteps >>= 1)
        {
            if ((numSteps & 1) != 0)
            {
                totalMultiplier = (totalMultiplier * power) & mask;
                totalIncrement = (totalIncrement * power + powerIncrement) & mask;
            }

            powerIncrement = (powerIncrement * power + powerIncrement) & mask;
            power = (power * power) & mask;
        }

        return { totalMultiplier, totalIncrement };
    }

    /** The state after numSteps draws from state s, without drawing them: the step's affine
        map modulo 2^48 composed with itself by repeated squaring. */
    static uint64_t skip (uint64_t s, uint64_t numSteps) noexcept
    {
        const auto [jumpMultiplier, jumpIncrement] = jumpOf (numSteps);
        return ((s & stateMask) * jumpMultiplier + jumpIncrement) & stateMask;
    }

    /** Writes the next numValues nextFloat values to destination[0], destination[stride], ... */
    template <size_t stride = 1>
    static void fillWithNextFloats (juce::Random& random, float* destination, size_t numValues) noexcept
    {
        // The steps run on the state shifted up by 16 bits, where the generator's arithmetic
        // modulo 2^48 is the machine's own modulo 2^64 and needs no mask: (m s + c) 2^16 is
        // m (s 2^16) + c 2^16, and its top 32 bits are the bits that nextFloat converts.
        constexpr auto mask = stateMask;
        // s -> m s + c applied twice is s -> m^2 s + (m c + c); twice that is the four-step jump.
        constexpr uint64_t multiplier2 = (multiplier * multiplier) & mask;
        constexpr uint64_t increment2 = (multiplier * increment + increment) & mask;
        constexpr uint64_t multiplier4 = (multiplier2 * multiplier2) & mask;
        constexpr uint64_t increment4 = (multiplier2 * increment2 + increment2) & mask;

        const auto step = [] (uint64_t shifted) noexcept { return shifted * multiplier + (increment << 16); };
        const auto jump = [] (uint64_t shifted) noexcept { return shifted * multiplier4 + (increment4 << 16); };

        if (numValues == 0)
            return;

        auto seed = (static_cast<uint64_t> (random.getSeed()) & mask) << 16;
        size_t i = 0;

        if (numValues >= 4)
        {
            auto s0 = step (seed);
            auto s1 = step (s0);
            auto s2 = step (s1);
            auto s3 = step (s2);

            for (;;)
            {
                destination[i * stride] = toFloat (s0 >> 16);
                destination[(i + 1) * stride] = toFloat (s1 >> 16);
                destination[(i + 2) * stride] = toFloat (s2 >> 16);
                destination[(i + 3) * stride] = toFloat (s3 >> 16);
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
            destination[i * stride] = toFloat (seed >> 16);
        }

        setState (random, seed >> 16);
    }
};

} // namespace juce::tesk
