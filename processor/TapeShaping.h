#pragma once

#include "dsp/MultiModeStateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#include "dsp/FloatQuad.h"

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

    /** A rational curve close to tanh (x / 2). */
    static float softClip (float x) noexcept
    {
        const auto a = std::abs (x);
        const auto p = x * x + 3.0f * a + 6.0f;
        return x * p / (a * p + 12.0f);
    }
};

/** Four single-precision lanes (a juce::tesk::FloatQuad) with the few shapes the tape's stages use. Every
    operation is the same IEEE operation per lane as its scalar counterpart, so lane results
    equal scalar ones to the bit. */
struct FloatLanes
{
    juce::tesk::FloatQuad v;

    static FloatLanes set (float a, float b, float c, float d) noexcept  { return { juce::tesk::FloatQuad::of (a, b, c, d) }; }
    static FloatLanes fill (float a) noexcept                            { return { juce::tesk::FloatQuad::all (a) }; }
    static FloatLanes load (const float* p) noexcept                     { return { juce::tesk::FloatQuad::load (p) }; }
    void store (float* p) const noexcept                                 { juce::tesk::quad::store (p, v); }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept    { return { juce::tesk::quad::add (a.v, b.v) }; }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept    { return { juce::tesk::quad::sub (a.v, b.v) }; }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept    { return { juce::tesk::quad::mul (a.v, b.v) }; }
    static FloatLanes sqrt (FloatLanes a) noexcept                       { return { juce::tesk::quad::sqrt (a.v) }; }
    /** a0, a1, b0, b1 */
    static FloatLanes lowHalves (FloatLanes a, FloatLanes b) noexcept    { return { juce::tesk::quad::lowHalves (a.v, b.v) }; }
    /** a2, a3, a0, a1 */
    static FloatLanes swapHalves (FloatLanes a) noexcept                 { return { juce::tesk::quad::shuffle<2, 3, 0, 1> (a.v, a.v) }; }
    /** a0, a1, b2, b3 */
    static FloatLanes lowThenHigh (FloatLanes a, FloatLanes b) noexcept  { return { juce::tesk::quad::shuffle<0, 1, 2, 3> (a.v, b.v) }; }

    float operator[] (int lane) const noexcept
    {
        return v.lane (lane);
    }

    /** softMagnitude of every lane. */
    static FloatLanes softMagnitude (FloatLanes x) noexcept
    {
        return sqrt (x * x + fill (0.1f)) - fill (0.31622776f);
    }
};

/** Up to four state-variable filters (channel 0 of each) stepped together, one per lane,
    with their states held in registers between loadFrom and storeTo. Each lane computes
    exactly what the filter's own processSample computes; a lane without a filter runs a
    silent recursion whose results are dropped. */
struct StateVariableLanes
{
    using Filter = juce::tesk::MultiModeStateVariableFilter;

    FloatLanes g, dampingPlusG, norm, z1, z2;

    void loadFrom (const Filter* const* filters) noexcept
    {
        alignas (16) float gs[4] {}, sums[4] {}, norms[4] {}, firsts[4] {}, seconds[4] {};

        for (int j = 0; j < 4; ++j)
        {
            if (filters[j] == nullptr)
                continue;

            const auto core = filters[j]->getCore();
            gs[j] = core.g;
            sums[j] = core.dampingPlusG;
            norms[j] = core.norm;
            firsts[j] = filters[j]->getFirstState (0);
            seconds[j] = filters[j]->getSecondState (0);
        }

        g = FloatLanes::load (gs);
        dampingPlusG = FloatLanes::load (sums);
        norm = FloatLanes::load (norms);
        z1 = FloatLanes::load (firsts);
        z2 = FloatLanes::load (seconds);
    }

    void storeTo (Filter* const* filters) const noexcept
    {
        alignas (16) float firsts[4], seconds[4];
        z1.store (firsts);
        z2.store (seconds);

        for (int j = 0; j < 4; ++j)
            if (filters[j] != nullptr)
                filters[j]->setState (0, firsts[j], seconds[j]);
    }

    /** One step in the order of operations of the filters' shared recursion; returns the
        high-pass output and sets the low-pass and band-pass ones. */
    FloatLanes step (FloatLanes x, FloatLanes& lowPass, FloatLanes& bandPass) noexcept
    {
        const auto y = juce::tesk::stateVariableStep (x, g, dampingPlusG, norm, z1, z2);
        lowPass = y.lowPass;
        bandPass = y.bandPass;
        return y.highPass;
    }

    /** One step; returns the high-pass output and sets the low-pass one. */
    FloatLanes step (FloatLanes x, FloatLanes& lowPass) noexcept
    {
        FloatLanes bp;
        return step (x, lowPass, bp);
    }

    /** One step; returns the low-pass output. */
    FloatLanes stepLowPass (FloatLanes x) noexcept
    {
        FloatLanes lp;
        step (x, lp);
        return lp;
    }
};
