#pragma once

#include "dsp/FloatQuad.h"

// Inlined wherever it is used, so that a loop keeps its constants in registers instead of
// broadcasting them again on every call.
#if defined (__GNUC__)
 #define DRIFT_OWL_DECIBELS_INLINE inline __attribute__ ((always_inline))
#else
 #define DRIFT_OWL_DECIBELS_INLINE inline
#endif

namespace juce::tesk::quad
{

/** 20 log10 x in each lane, for positive normal x (a zero, a subnormal, a negative, an
    infinity or a NaN gives a meaningless value: callers keep such levels away, or clamp the
    result below -758 dB, where every subnormal lies).

    x = m 2^e with m in [sqrt 0.5, sqrt 2); ln x = e ln 2 + ln m, with ln (1 + t) for
    t = m - 1 as t - t^2 / 2 + t^3 P(t), P the degree-8 polynomial of the classic
    single-precision logarithm (within about one unit in the last place of ln x), and ln 2
    split into a short head and a small tail so that e ln 2 adds no rounding of its own.
    Only lane-wise IEEE operations: every lane, and every implementation of FloatQuad, gives
    the same bits, so a single value computed in lane 0 equals the same value in a vector. */
DRIFT_OWL_DECIBELS_INLINE FloatQuad decibels (FloatQuad x) noexcept
{
    const auto c = [] (float value) noexcept { return FloatQuad::all (value); };
    const auto bits = floatsAsBits (x);

    // The biased exponent as an exact float (e + 127) 2^23, and the mantissa as 1.f.
    auto e = toFloats (bitAnd (bits, IntQuad::all (0x7f800000))) * c (1.0f / 8388608.0f) - c (127.0f);
    auto m = bitsAsFloats (bitOr (bitAnd (bits, IntQuad::all (0x007fffff)), IntQuad::all (0x3f800000)));

    const auto high = greaterThan (m, c (1.41421356237f));
    m = select (high, m * c (0.5f), m);
    e = select (high, e + c (1.0f), e);

    const auto t = m - c (1.0f);
    const auto t2 = t * t;

    // ln (1 + t) = t - t^2 / 2 + t^3 P(t)
    auto p = c (7.0376836292e-2f);
    p = p * t + c (-1.1514610310e-1f);
    p = p * t + c (1.1676998740e-1f);
    p = p * t + c (-1.2420140846e-1f);
    p = p * t + c (1.4249322787e-1f);
    p = p * t + c (-1.6668057665e-1f);
    p = p * t + c (2.0000714765e-1f);
    p = p * t + c (-2.4999993993e-1f);
    p = p * t + c (3.3333331174e-1f);

    const auto y = p * t * t2 + e * c (-2.12194440e-4f) - c (0.5f) * t2;
    const auto naturalLog = (t + y) + e * c (0.693359375f);

    // 20 / ln 10
    return naturalLog * c (8.68588963806504f);
}

/** decibels on one value (lane 0): the same bits as the value gives in any lane of a vector. */
inline float decibels (float x) noexcept
{
    return firstLane (decibels (FloatQuad::first (x)));
}

} // namespace juce::tesk::quad
