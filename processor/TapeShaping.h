#pragma once

#include "dsp/MultiModeStateVariableFilter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
#endif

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

/** Four single-precision lanes: SSE where the build has it, plain arrays elsewhere. Every
    operation is the same IEEE operation per lane as its scalar counterpart, so lane results
    equal scalar ones to the bit. */
struct FloatLanes
{
   #if JUCE_USE_SSE_INTRINSICS
    __m128 v;

    static FloatLanes set (float a, float b, float c, float d) noexcept  { return { _mm_setr_ps (a, b, c, d) }; }
    static FloatLanes fill (float a) noexcept                            { return { _mm_set1_ps (a) }; }
    static FloatLanes load (const float* p) noexcept                     { return { _mm_loadu_ps (p) }; }
    void store (float* p) const noexcept                                 { _mm_storeu_ps (p, v); }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept    { return { _mm_add_ps (a.v, b.v) }; }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept    { return { _mm_sub_ps (a.v, b.v) }; }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept    { return { _mm_mul_ps (a.v, b.v) }; }
    static FloatLanes sqrt (FloatLanes a) noexcept                       { return { _mm_sqrt_ps (a.v) }; }
    /** a0, a1, b0, b1 */
    static FloatLanes lowHalves (FloatLanes a, FloatLanes b) noexcept    { return { _mm_movelh_ps (a.v, b.v) }; }
    /** a2, a3, a0, a1 */
    static FloatLanes swapHalves (FloatLanes a) noexcept                 { return { _mm_shuffle_ps (a.v, a.v, _MM_SHUFFLE (1, 0, 3, 2)) }; }
    /** a0, a1, b2, b3 */
    static FloatLanes lowThenHigh (FloatLanes a, FloatLanes b) noexcept  { return { _mm_shuffle_ps (a.v, b.v, _MM_SHUFFLE (3, 2, 1, 0)) }; }
   #else
    float v[4];

    static FloatLanes set (float a, float b, float c, float d) noexcept  { return { { a, b, c, d } }; }
    static FloatLanes fill (float a) noexcept                            { return { { a, a, a, a } }; }
    static FloatLanes load (const float* p) noexcept                     { return { { p[0], p[1], p[2], p[3] } }; }
    void store (float* p) const noexcept                                 { for (int j = 0; j < 4; ++j) p[j] = v[j]; }

    template <typename Op>
    static FloatLanes apply (FloatLanes a, FloatLanes b, Op op) noexcept
    {
        FloatLanes r;
        for (int j = 0; j < 4; ++j)
            r.v[j] = op (a.v[j], b.v[j]);
        return r;
    }

    friend FloatLanes operator+ (FloatLanes a, FloatLanes b) noexcept    { return apply (a, b, [] (float x, float y) { return x + y; }); }
    friend FloatLanes operator- (FloatLanes a, FloatLanes b) noexcept    { return apply (a, b, [] (float x, float y) { return x - y; }); }
    friend FloatLanes operator* (FloatLanes a, FloatLanes b) noexcept    { return apply (a, b, [] (float x, float y) { return x * y; }); }
    static FloatLanes sqrt (FloatLanes a) noexcept
    {
        return { { std::sqrt (a.v[0]), std::sqrt (a.v[1]), std::sqrt (a.v[2]), std::sqrt (a.v[3]) } };
    }
    static FloatLanes lowHalves (FloatLanes a, FloatLanes b) noexcept    { return { { a.v[0], a.v[1], b.v[0], b.v[1] } }; }
    static FloatLanes swapHalves (FloatLanes a) noexcept                 { return { { a.v[2], a.v[3], a.v[0], a.v[1] } }; }
    static FloatLanes lowThenHigh (FloatLanes a, FloatLanes b) noexcept  { return { { a.v[0], a.v[1], b.v[2], b.v[3] } }; }
   #endif

    float operator[] (int lane) const noexcept
    {
        alignas (16) float values[4];
        store (values);
        return values[lane];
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
