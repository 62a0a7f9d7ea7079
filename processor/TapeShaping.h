#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

/** Small shaping functions shared by the tape's modulation stages. */
struct TapeShaping
{
    /** A triangle over one turn of phase (phase in [0, 2 pi)): 0 at phase 0, 1 at phase pi. */
    static float triangle01 (float phase) noexcept
    {
        const auto t = (phase + phase) * 0.31830987f;
        return (phase < 3.1415927f ? t - 1.0f : 3.0f - t) * 0.5f + 0.5f;
    }

    /** An even function that is 0 at 0 and close to |x| for large x, without the corner. */
    static float softMagnitude (float x) noexcept
    {
        return std::sqrt (x * x + 0.1f) - 0.31622776f;
    }

    /** The next numValues values of a ramp, as its getNextValue would give them one by one.
        The ramp is stepped in a local copy, which the compiler keeps in registers. */
    template <typename RampType, typename Size>
    static void fillWithNextValues (RampType& ramp, float* destination, Size numValues) noexcept
    {
        if (! ramp.isSmoothing())
        {
            std::fill (destination, destination + numValues, ramp.getTargetValue());
            return;
        }

        auto local = ramp;

        for (Size k = 0; k < numValues; ++k)
            destination[k] = local.getNextValue();

        ramp = local;
    }

    /** Steps numPhases phases n times each, by their increments, each wrapped below 2 pi
        after every step as `while (phase >= 2 pi) phase -= 2 pi` does; each step's phases
        before it go to phases[numPhases k + i] (interleaved), and phase ends up after the
        last step.

        A phase below 2 pi with an increment of at least 0 only rises; if its last step ends
        below 2 pi, none of its steps reached 2 pi and none wrapped. So the steps first run
        without the test, and only a run in which some phase reaches 2 pi (a wrap, about once
        per turn) is stepped again from the start, with it. */
    template <int numPhases, typename Size>
    static void stepPhases (float (&phase)[numPhases], const float (&increment)[numPhases], float* phases, Size n) noexcept
    {
        constexpr auto twoPi = 6.2831855f;
        auto rising = true;
        float p[numPhases];

        for (int i = 0; i < numPhases; ++i)
        {
            p[i] = phase[i];
            rising = rising && phase[i] < twoPi && increment[i] >= 0.0f;
        }

        if (rising)
        {
            for (Size k = 0; k < n; ++k)
            {
                for (int i = 0; i < numPhases; ++i)
                {
                    phases[numPhases * k + (Size) i] = p[i];
                    p[i] += increment[i];
                }
            }

            auto wrapped = false;
            for (int i = 0; i < numPhases; ++i)
                wrapped = wrapped || ! (p[i] < twoPi);

            if (! wrapped)
            {
                std::copy (p, p + numPhases, phase);
                return;
            }
        }

        for (Size k = 0; k < n; ++k)
        {
            for (int i = 0; i < numPhases; ++i)
            {
                phases[numPhases * k + (Size) i] = phase[i];
                phase[i] += increment[i];

                while (phase[i] >= twoPi)
                    phase[i] -= twoPi;
            }
        }
    }

    /** A rational curve close to tanh (x / 2). */
    static float softClip (float x) noexcept
    {
        const auto a = std::abs (x);
        const auto p = x * x + 3.0f * a + 6.0f;
        return x * p / (a * p + 12.0f);
    }
};
