#include "dsp/OouraFFT.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <utility>

#include "dsp/FloatQuad.h"

namespace juce::tesk
{

namespace
{
constexpr float twoPi = 6.28318530717958647692f;
constexpr int complexRun = 32; // twiddle steps between re-seeds in the complex stages
constexpr int realRun = 64;    // twiddle steps between re-seeds in the real-transform packing

// Twiddle factors of the transforms that run while processing audio, computed once per process
// in double precision and rounded: exact to the last bit instead of accumulating the error
// of a recurrence, and loaded instead of computed. Complex stages of n = 64 .. maxTabledStage
// points keep cos and sin of 2 pi j / n and of 2 pi 3j / n for j < n/4 (four runs of n/4
// values from offset n - 64); real transforms of N = 8 .. 2 maxTabledStage points keep cos and
// sin of 2 pi k / N for k < N/4 (two runs of N/4 values from offset (N - 8) / 2). Larger
// transforms use the recurrence.
constexpr int maxTabledStage = 4096;

struct TwiddleTables
{
    TwiddleTables()
    {
        const double twoPiDouble = 6.283185307179586476925286766559;

        for (int n = 64; n <= maxTabledStage; n *= 2)
        {
            const int q = n / 4;
            float* const t = stages + (n - 64);

            for (int j = 0; j < q; ++j)
            {
                const double a1 = twoPiDouble * (double) j / (double) n;
                const double a3 = twoPiDouble * (double) ((3 * j) % n) / (double) n;
                t[j] = (float) std::cos (a1);
                t[q + j] = (float) std::sin (a1);
                t[2 * q + j] = (float) std::cos (a3);
                t[3 * q + j] = (float) std::sin (a3);
            }
        }

        for (int n = 8; n <= 2 * maxTabledStage; n *= 2)
        {
            const int quarter = n / 4;
            float* const t = real + (n - 8) / 2;

            for (int k = 0; k < quarter; ++k)
            {
                const double a = twoPiDouble * (double) k / (double) n;
                t[k] = (float) std::cos (a);
                t[quarter + k] = (float) std::sin (a);
            }
        }
    }

    /** cos w^j, sin w^j, cos w^3j, sin w^3j (runs of n/4) of a stage of n points, or null. */
    const float* stage (int n) const noexcept { return n >= 64 && n <= maxTabledStage ? stages + (n - 64) : nullptr; }

    /** cos and sin of 2 pi k / N (runs of N/4) of a real transform of N points, or null. */
    const float* realPacking (int n) const noexcept { return n >= 8 && n <= 2 * maxTabledStage ? real + (n - 8) / 2 : nullptr; }

    float stages[2 * maxTabledStage];
    float real[2 * maxTabledStage];
};

const TwiddleTables& twiddleTables() noexcept
{
    static const TwiddleTables tables;
    return tables;
}

// Cosine and sine of k pi / 16, the twiddle factors of the transforms of up to 32 points,
// which run as straight-line code.
constexpr float cosPi16[17] = { 1.0f,         0.98078528f, 0.92387953f, 0.83146961f, 0.70710678f,
                                0.55557023f,  0.38268343f, 0.19509032f, 0.0f,        -0.19509032f,
                                -0.38268343f, -0.55557023f, -0.70710678f, -0.83146961f, -0.92387953f,
                                -0.98078528f, -1.0f };

constexpr float cosOfPi16 (int k) noexcept
{
    k = ((k % 32) + 32) % 32;
    return k <= 16 ? cosPi16[k] : cosPi16[32 - k];
}

constexpr float sinOfPi16 (int k) noexcept { return cosOfPi16 (k - 8); }

// One split-radix butterfly (DIF): with a, b, c, d the values at xa, xb, xc, xd,
//   xa = a + c, xb = b + d, xc = ((a - c) + s i (b - d)) w1, xd = ((a - c) - s i (b - d)) w3
// where s = S = -1 or +1 is the sign of the transform's kernel.
template <int S>
inline void butterfly (float* xa, float* xb, float* xc, float* xd, float w1r, float w1i, float w3r, float w3i) noexcept
{
    const float ar = xa[0], ai = xa[1], br = xb[0], bi = xb[1];
    const float cr = xc[0], ci = xc[1], dr = xd[0], di = xd[1];

    xa[0] = ar + cr; xa[1] = ai + ci;
    xb[0] = br + dr; xb[1] = bi + di;

    const float t1r = ar - cr, t1i = ai - ci;
    const float t3r = br - dr, t3i = bi - di;
    // s i (b - d) = (-s t3i, s t3r)
    const float u1r = S < 0 ? t1r + t3i : t1r - t3i, u1i = S < 0 ? t1i - t3r : t1i + t3r;
    const float u3r = S < 0 ? t1r - t3i : t1r + t3i, u3i = S < 0 ? t1i + t3r : t1i - t3r;

    xc[0] = u1r * w1r - u1i * w1i; xc[1] = u1r * w1i + u1i * w1r;
    xd[0] = u3r * w3r - u3i * w3i; xd[1] = u3r * w3i + u3i * w3r;
}

// The same butterfly with both twiddles 1.
template <int S>
inline void butterflyUnit (float* xa, float* xb, float* xc, float* xd) noexcept
{
    const float ar = xa[0], ai = xa[1], br = xb[0], bi = xb[1];
    const float cr = xc[0], ci = xc[1], dr = xd[0], di = xd[1];

    xa[0] = ar + cr; xa[1] = ai + ci;
    xb[0] = br + dr; xb[1] = bi + di;

    const float t1r = ar - cr, t1i = ai - ci;
    const float t3r = br - dr, t3i = bi - di;
    xc[0] = S < 0 ? t1r + t3i : t1r - t3i; xc[1] = S < 0 ? t1i - t3r : t1i + t3r;
    xd[0] = S < 0 ? t1r - t3i : t1r + t3i; xd[1] = S < 0 ? t1i + t3r : t1i - t3r;
}

// Butterfly j of a stage of n points (q = n / 4), twiddles w^j and w^3j with w = e^(s 2 pi i / n)
// for n = 16 or 32, as constants.
template <int S, int N, int J>
inline void constantButterfly (float* x) noexcept
{
    constexpr int q = N / 4;
    constexpr int k = 32 / N; // multiples of pi / 16 per step
    float* const xa = x + 2 * J;

    if constexpr (J == 0)
        butterflyUnit<S> (xa, xa + 2 * q, xa + 4 * q, xa + 6 * q);
    else
        butterfly<S> (xa, xa + 2 * q, xa + 4 * q, xa + 6 * q,
                      cosOfPi16 (k * J), (float) S * sinOfPi16 (k * J),
                      cosOfPi16 (3 * k * J), (float) S * sinOfPi16 (3 * k * J));
}

#if DRIFT_OWL_SIMD_VECTOR
// The small transforms on SSE2 vectors of two complex values. Every lane computes exactly
// what the scalar form below does.

inline FloatQuad negateLanes (FloatQuad v, bool n0, bool n1, bool n2, bool n3) noexcept
{
    const auto bit = [] (bool n) { return n ? (int) 0x80000000 : 0; };
    return quad::bitXor (v, quad::bitsAsFloats (IntQuad::of (bit (n0), bit (n1), bit (n2), bit (n3))));
}

// s i z for both complex values of z: (-s zi, s zr)
template <int S>
inline FloatQuad timesSignedI (FloatQuad z) noexcept
{
    const FloatQuad swapped = quad::shuffle<1, 0, 3, 2> (z, z);
    return S < 0 ? negateLanes (swapped, false, true, false, true) : negateLanes (swapped, true, false, true, false);
}

// Products of both complex values of u with twiddles w0 and w1, given as (w0r, w0r, w1r, w1r)
// and (-w0i, w0i, -w1i, w1i).
inline FloatQuad multiplyTwiddles (FloatQuad u, FloatQuad wRe, FloatQuad wImSigned) noexcept
{
    const FloatQuad swapped = quad::shuffle<1, 0, 3, 2> (u, u);
    return quad::add (quad::mul (u, wRe), quad::mul (swapped, wImSigned));
}

// Butterflies j = J and J + 1 of a stage of N = 8, 16 or 32 points with constant twiddles.
template <int S, int N, int J>
inline void constantButterflyPair (float* x) noexcept
{
    constexpr int q = N / 4;
    constexpr int k = 32 / N; // multiples of pi / 16 per step
    float* const xa = x + 2 * J;
    float* const xb = xa + 2 * q;
    float* const xc = xa + 4 * q;
    float* const xd = xa + 6 * q;

    const FloatQuad a = FloatQuad::load (xa), b = FloatQuad::load (xb), c = FloatQuad::load (xc), d = FloatQuad::load (xd);
    quad::store (xa, quad::add (a, c));
    quad::store (xb, quad::add (b, d));

    const FloatQuad t1 = quad::sub (a, c);
    const FloatQuad r = timesSignedI<S> (quad::sub (b, d));
    const FloatQuad u1 = quad::add (t1, r);
    const FloatQuad u3 = quad::sub (t1, r);

    constexpr float s = (float) S;
    constexpr float w1r0 = cosOfPi16 (k * J), w1i0 = s * sinOfPi16 (k * J);
    constexpr float w1r1 = cosOfPi16 (k * (J + 1)), w1i1 = s * sinOfPi16 (k * (J + 1));
    constexpr float w3r0 = cosOfPi16 (3 * k * J), w3i0 = s * sinOfPi16 (3 * k * J);
    constexpr float w3r1 = cosOfPi16 (3 * k * (J + 1)), w3i1 = s * sinOfPi16 (3 * k * (J + 1));

    quad::store (xc, multiplyTwiddles (u1, FloatQuad::of (w1r0, w1r0, w1r1, w1r1), FloatQuad::of (-w1i0, w1i0, -w1i1, w1i1)));
    quad::store (xd, multiplyTwiddles (u3, FloatQuad::of (w3r0, w3r0, w3r1, w3r1), FloatQuad::of (-w3i0, w3i0, -w3i1, w3i1)));
}

template <int S>
inline void transform2 (float* x) noexcept
{
    const FloatQuad v = FloatQuad::load (x);
    const FloatQuad a = quad::lowHalves (v, v);
    const FloatQuad b = negateLanes (quad::highHalves (v, v), false, false, true, true);
    quad::store (x, quad::add (a, b));
}

template <int S>
inline void transform4 (float* x) noexcept
{
    const FloatQuad ab = FloatQuad::load (x), cd = FloatQuad::load (x + 4);
    const FloatQuad sum = quad::add (ab, cd);  // (t0, t2)
    const FloatQuad diff = quad::sub (ab, cd); // (t1, t3)
    const FloatQuad t01 = quad::lowHalves (sum, diff);
    const FloatQuad t23 = quad::highHalves (sum, diff);
    // (t2, s i t3)
    const FloatQuad swapped = quad::shuffle<0, 1, 3, 2> (t23, t23);
    const FloatQuad rotated = S < 0 ? negateLanes (swapped, false, false, false, true) : negateLanes (swapped, false, false, true, false);
    const FloatQuad even = quad::add (t01, rotated); // (x0, x2)
    const FloatQuad odd = quad::sub (t01, rotated);  // (x1, x3)
    quad::store (x, quad::lowHalves (even, odd));
    quad::store (x + 4, quad::highHalves (even, odd));
}

template <int S>
inline void transform8 (float* x) noexcept
{
    constantButterflyPair<S, 8, 0> (x);
    transform4<S> (x);
    transform2<S> (x + 8);
    transform2<S> (x + 12);
}

// The butterflies of a whole stage of N = 16 or 32 points, two at a time.
template <int S, int N, int... J>
inline void constantStage (float* x, std::integer_sequence<int, J...>) noexcept
{
    (constantButterflyPair<S, N, 2 * J> (x), ...);
}

template <int S, int N>
inline void constantStage (float* x) noexcept
{
    constantStage<S, N> (x, std::make_integer_sequence<int, N / 8>());
}

#else
template <int S>
inline void transform2 (float* x) noexcept
{
    const float ar = x[0], ai = x[1];
    x[0] = ar + x[2]; x[1] = ai + x[3];
    x[2] = ar - x[2]; x[3] = ai - x[3];
}

template <int S>
inline void transform4 (float* x) noexcept
{
    const float ar = x[0], ai = x[1], br = x[2], bi = x[3];
    const float cr = x[4], ci = x[5], dr = x[6], di = x[7];
    const float t0r = ar + cr, t0i = ai + ci, t1r = ar - cr, t1i = ai - ci;
    const float t2r = br + dr, t2i = bi + di, t3r = br - dr, t3i = bi - di;
    x[0] = t0r + t2r; x[1] = t0i + t2i;
    x[2] = t0r - t2r; x[3] = t0i - t2i;
    x[4] = S < 0 ? t1r + t3i : t1r - t3i; x[5] = S < 0 ? t1i - t3r : t1i + t3r;
    x[6] = S < 0 ? t1r - t3i : t1r + t3i; x[7] = S < 0 ? t1i + t3r : t1i - t3r;
}

template <int S>
inline void transform8 (float* x) noexcept
{
    butterflyUnit<S> (x, x + 4, x + 8, x + 12);
    // e^(s i pi/4) and e^(3 s i pi/4)
    constexpr float c = 0.70710678f;
    butterfly<S> (x + 2, x + 6, x + 10, x + 14, c, (float) S * c, -c, (float) S * c);
    transform4<S> (x);
    transform2<S> (x + 8);
    transform2<S> (x + 12);
}

// The butterflies of a whole stage of N = 16 or 32 points, one at a time.
template <int S, int N, int... J>
inline void constantStage (float* x, std::integer_sequence<int, J...>) noexcept
{
    (constantButterfly<S, N, J> (x), ...);
}

template <int S, int N>
inline void constantStage (float* x) noexcept
{
    constantStage<S, N> (x, std::make_integer_sequence<int, N / 4>());
}

#endif

// Split radix with constant twiddles: one stage of butterflies, then a transform of the
// first half and of each of the two quarters.
template <int S>
inline void transform16 (float* x) noexcept
{
    constantStage<S, 16> (x);
    transform8<S> (x);
    transform4<S> (x + 16);
    transform4<S> (x + 24);
}

template <int S>
void transform32 (float* x) noexcept
{
    constantStage<S, 32> (x);
    transform16<S> (x);
    transform8<S> (x + 32);
    transform8<S> (x + 48);
}

// One split-radix stage on n complex values (64 <= n <= maxTabledStage) with the tabled
// twiddles; on SSE2 two butterflies per iteration, each lane as in the scalar form.
// With upperHalfZero the values' upper half (c and d of every butterfly) is taken as zero
// without being read: the same results (a + 0 = a, a - 0 = a) without loading, adding or
// storing the zeros.
template <int S, bool upperHalfZero = false>
void splitRadixStageTabled (float* x, int n, const float* table) noexcept
{
    const int q = n / 4;
    float* const xa = x;
    float* const xb = x + 2 * q;
    float* const xc = x + 4 * q;
    float* const xd = x + 6 * q;
    const float* const cos1 = table;
    const float* const sin1 = table + q;
    const float* const cos3 = table + 2 * q;
    const float* const sin3 = table + 3 * q;

   #if DRIFT_OWL_SIMD_VECTOR
    // (c0, c0, c1, c1) from two consecutive table entries
    const auto duplicated = [] (const float* t) noexcept
    {
        const FloatQuad v = quad::loadLowPair (FloatQuad::zero(), t);
        return quad::interleaveLow (v, v);
    };
    // (-s s0, s s0, -s s1, s s1) from (s0, s0, s1, s1): the imaginary parts as multiplyTwiddles takes them
    const FloatQuad imaginarySigns = S < 0 ? quad::bitsAsFloats (IntQuad::of (0, (int) 0x80000000, 0, (int) 0x80000000))
                                        : quad::bitsAsFloats (IntQuad::of ((int) 0x80000000, 0, (int) 0x80000000, 0));

    for (int j = 0; j < q; j += 2)
    {
        const int k = 2 * j;
        FloatQuad u1, u3;

        if constexpr (upperHalfZero)
        {
            const FloatQuad a = FloatQuad::load (xa + k);
            const FloatQuad r = timesSignedI<S> (FloatQuad::load (xb + k));
            u1 = quad::add (a, r);
            u3 = quad::sub (a, r);
        }
        else
        {
            const FloatQuad a = FloatQuad::load (xa + k), b = FloatQuad::load (xb + k), c = FloatQuad::load (xc + k), d = FloatQuad::load (xd + k);
            quad::store (xa + k, quad::add (a, c));
            quad::store (xb + k, quad::add (b, d));

            const FloatQuad t1 = quad::sub (a, c);
            const FloatQuad r = timesSignedI<S> (quad::sub (b, d));
            u1 = quad::add (t1, r);
            u3 = quad::sub (t1, r);
        }

        quad::store (xc + k, multiplyTwiddles (u1, duplicated (cos1 + j), quad::bitXor (duplicated (sin1 + j), imaginarySigns)));
        quad::store (xd + k, multiplyTwiddles (u3, duplicated (cos3 + j), quad::bitXor (duplicated (sin3 + j), imaginarySigns)));
    }
   #else
    constexpr float s = (float) S;

    for (int j = 0; j < q; ++j)
    {
        const int k = 2 * j;

        if constexpr (upperHalfZero)
        {
            const float ar = xa[k], ai = xa[k + 1], br = xb[k], bi = xb[k + 1];
            // s i b = (-s bi, s br)
            const float u1r = ar - s * bi, u1i = ai + s * br;
            const float u3r = ar + s * bi, u3i = ai - s * br;
            const float w1r = cos1[j], w1i = s * sin1[j], w3r = cos3[j], w3i = s * sin3[j];
            xc[k] = u1r * w1r - u1i * w1i; xc[k + 1] = u1r * w1i + u1i * w1r;
            xd[k] = u3r * w3r - u3i * w3i; xd[k + 1] = u3r * w3i + u3i * w3r;
        }
        else
        {
            butterfly<S> (xa + k, xb + k, xc + k, xd + k, cos1[j], s * sin1[j], cos3[j], s * sin3[j]);
        }
    }
   #endif
}

// One split-radix stage on n >= 64 complex values: the butterflies of every j < n/4, with
// twiddles from a rotation recurrence re-seeded from cosine and sine every complexRun steps.
template <int S>
void splitRadixStage (float* x, int n) noexcept
{
    const int q = n / 4;
    float* const xa = x;
    float* const xb = x + 2 * q;
    float* const xc = x + 4 * q;
    float* const xd = x + 6 * q;

    const float theta = (float) S * twoPi / (float) n;
    const float step1r = std::cos (theta), step1i = std::sin (theta);
    const float step3r = std::cos (3.0f * theta), step3i = std::sin (3.0f * theta);

   #if DRIFT_OWL_SIMD_VECTOR
    // Each butterfly packs (a, b) and (c, d) into one register each, and both twiddles into
    // one register (w1r, w1i, w3r, w3i), so that the two complex products of the butterfly
    // and the two of the recurrence each take one vector multiply-add. Every lane computes
    // exactly what the scalar form does.
    const FloatQuad negateEven = quad::bitsAsFloats (IntQuad::of ((int) 0x80000000, 0, (int) 0x80000000, 0));
    // s i (b - d) from (t3i, t3r, t3i, t3r): lanes of u1 add it, lanes of u3 subtract it
    const FloatQuad rotateSigns = S < 0 ? quad::bitsAsFloats (IntQuad::of (0, (int) 0x80000000, (int) 0x80000000, 0))
                                     : quad::bitsAsFloats (IntQuad::of ((int) 0x80000000, 0, 0, (int) 0x80000000));
    const FloatQuad step = FloatQuad::of (step1r, step1i, step3r, step3i);
    const FloatQuad stepSwapped = quad::shuffle<1, 0, 3, 2> (step, step);

    auto rotate = [negateEven] (FloatQuad u, FloatQuad w, FloatQuad wSwapped) noexcept
    {
        const FloatQuad re = quad::shuffle<0, 0, 2, 2> (u, u);
        const FloatQuad im = quad::shuffle<1, 1, 3, 3> (u, u);
        return quad::add (quad::mul (re, w), quad::bitXor (quad::mul (im, wSwapped), negateEven));
    };
   #endif

    for (int j0 = 0; j0 < q; j0 += complexRun)
    {
        const int end = std::min (j0 + complexRun, q);
        int j = j0;
        float w1r, w1i, w3r, w3i;

        if (j0 == 0)
        {
            // w^0 = 1: no products; the recurrence continues from the step itself.
            butterflyUnit<S> (xa, xb, xc, xd);
            w1r = step1r; w1i = step1i; w3r = step3r; w3i = step3i;
            j = 1;
        }
        else
        {
            const float angle = theta * (float) j0;
            w1r = std::cos (angle); w1i = std::sin (angle);
            w3r = std::cos (3.0f * angle); w3i = std::sin (3.0f * angle);
        }

       #if DRIFT_OWL_SIMD_VECTOR
        FloatQuad w = FloatQuad::of (w1r, w1i, w3r, w3i);

        for (; j < end; ++j)
        {
            const int k = 2 * j;
            const FloatQuad ab = quad::loadHighPair (quad::loadLowPair (FloatQuad::zero(), xa + k), xb + k);
            const FloatQuad cd = quad::loadHighPair (quad::loadLowPair (FloatQuad::zero(), xc + k), xd + k);
            const FloatQuad sum = quad::add (ab, cd);
            quad::storeLowPair (xa + k, sum);
            quad::storeHighPair (xb + k, sum);

            const FloatQuad t = quad::sub (ab, cd); // (t1r, t1i, t3r, t3i)
            const FloatQuad t1 = quad::shuffle<0, 1, 0, 1> (t, t);
            const FloatQuad t3 = quad::bitXor (quad::shuffle<3, 2, 3, 2> (t, t), rotateSigns);
            const FloatQuad u = quad::add (t1, t3); // (u1r, u1i, u3r, u3i)

            const FloatQuad wSwapped = quad::shuffle<1, 0, 3, 2> (w, w);
            const FloatQuad out = rotate (u, w, wSwapped);
            quad::storeLowPair (xc + k, out);
            quad::storeHighPair (xd + k, out);

            w = rotate (w, step, stepSwapped);
        }
       #else
        for (; j < end; ++j)
        {
            const int k = 2 * j;
            butterfly<S> (xa + k, xb + k, xc + k, xd + k, w1r, w1i, w3r, w3i);

            const float n1r = w1r * step1r - w1i * step1i;
            w1i = w1r * step1i + w1i * step1r;
            w1r = n1r;
            const float n3r = w3r * step3r - w3i * step3i;
            w3i = w3r * step3i + w3i * step3r;
            w3r = n3r;
        }
       #endif
    }
}

// The split-radix recursion: one half-size and two quarter-size transforms per stage; leaves
// the spectrum in bit-reversed order.
template <int S>
void splitRadix (float* x, int n) noexcept
{
    switch (n)
    {
        case 1:  return;
        case 2:  transform2<S> (x); return;
        case 4:  transform4<S> (x); return;
        case 8:  transform8<S> (x); return;
        case 16: transform16<S> (x); return;
        case 32: transform32<S> (x); return;
        default: break;
    }

    if (const auto* table = twiddleTables().stage (n))
        splitRadixStageTabled<S> (x, n, table);
    else
        splitRadixStage<S> (x, n);

    splitRadix<S> (x, n / 2);
    splitRadix<S> (x + n, n / 4);
    splitRadix<S> (x + n + n / 2, n / 4);
}

// splitRadix for values whose upper half is zero.
template <int S>
void splitRadixLowerHalf (float* x, int n) noexcept
{
    const auto* table = twiddleTables().stage (n);

    if (table == nullptr)
    {
        splitRadix<S> (x, n);
        return;
    }

    splitRadixStageTabled<S, true> (x, n, table);
    splitRadix<S> (x, n / 2);
    splitRadix<S> (x + n, n / 4);
    splitRadix<S> (x + n + n / 2, n / 4);
}

// Exchanges complex values i and j, each moved as one 8-byte word.
inline void swapComplex (float* x, int i, int j) noexcept
{
    uint64_t a, b;
    std::memcpy (&a, x + 2 * i, sizeof (a));
    std::memcpy (&b, x + 2 * j, sizeof (b));
    std::memcpy (x + 2 * i, &b, sizeof (b));
    std::memcpy (x + 2 * j, &a, sizeof (a));
}

inline uint32_t reverseBits (uint32_t v, int bits) noexcept
{
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0f0f0f0fu) | ((v & 0x0f0f0f0fu) << 4);
    v = ((v >> 8) & 0x00ff00ffu) | ((v & 0x00ff00ffu) << 8);
    v = (v >> 16) | (v << 16);
    return bits > 0 ? v >> (32 - bits) : 0;
}

// The swaps of the bit-reversal permutation of 2^M values, worked out by the compiler, for
// the small transforms that run while processing audio: the permutation becomes a run of
// swaps with constant indices.
template <int M>
struct BitReversalSwaps
{
    static constexpr int reverse (int v) noexcept
    {
        int r = 0;
        for (int b = 0; b < M; ++b)
            r |= ((v >> b) & 1) << (M - 1 - b);
        return r;
    }

    static constexpr int countSwaps() noexcept
    {
        int c = 0;
        for (int i = 0; i < (1 << M); ++i)
            c += i < reverse (i) ? 1 : 0;
        return c;
    }

    static constexpr int count = countSwaps();

    struct Swaps
    {
        int first[count > 0 ? count : 1] {};
        int second[count > 0 ? count : 1] {};
    };

    static constexpr Swaps make() noexcept
    {
        Swaps s {};
        int c = 0;
        for (int i = 0; i < (1 << M); ++i)
        {
            if (i < reverse (i))
            {
                s.first[c] = i;
                s.second[c] = reverse (i);
                ++c;
            }
        }
        return s;
    }

    template <std::size_t... K>
    static void apply (float* x, std::index_sequence<K...>) noexcept
    {
        constexpr Swaps swaps = make();
        (swapComplex (x, swaps.first[K], swaps.second[K]), ...);
    }

    static void apply (float* x) noexcept { apply (x, std::make_index_sequence<(std::size_t) count>()); }
};

#if DRIFT_OWL_SIMD_VECTOR
// The bit-reversal permutation of 2^M complex values (M >= 3) as moves of vectors of two:
// with V_m = (x[2m], x[2m+1]) and q = 2^M / 4, the reversed order has at vectors t and t + q,
// t = the (M-2)-bit reversal of m, the low and the high halves of V_m and V_{m+q}. Each step
// reads two vectors and writes two (four and four for a pair m, t), with no partial overlaps
// between the loads and the transform's full-vector stores.
template <int M>
struct VectorBitReversal
{
    static constexpr int q = 1 << (M - 2);

    static constexpr int reverse (int v) noexcept
    {
        int r = 0;
        for (int b = 0; b < M - 2; ++b)
            r |= ((v >> b) & 1) << (M - 3 - b);
        return r;
    }

    template <int m>
    static void step (float* x) noexcept
    {
        constexpr int t = reverse (m);

        if constexpr (t >= m)
        {
            const FloatQuad a = FloatQuad::load (x + 4 * m), b = FloatQuad::load (x + 4 * (m + q));

            if constexpr (t != m)
            {
                const FloatQuad c = FloatQuad::load (x + 4 * t), d = FloatQuad::load (x + 4 * (t + q));
                quad::store (x + 4 * m, quad::lowHalves (c, d));
                quad::store (x + 4 * (m + q), quad::highHalves (c, d));
            }

            quad::store (x + 4 * t, quad::lowHalves (a, b));
            quad::store (x + 4 * (t + q), quad::highHalves (a, b));
        }
    }

    template <std::size_t... m>
    static void apply (float* x, std::index_sequence<m...>) noexcept
    {
        (step<(int) m> (x), ...);
    }

    static void apply (float* x) noexcept { apply (x, std::make_index_sequence<(std::size_t) q>()); }
};
#endif

// Bit-reversal permutation of n = 2^m complex values. The index is split into a high part
// of h bits, an optional middle bit and a low part of h bits; reversing it reverses and
// exchanges the two parts, so i < reverse(i) exactly when high < reverse(low), and the
// pairs to swap are enumerated without testing every index.
void bitReverse (float* x, int n) noexcept
{
    switch (n)
    {
       #if DRIFT_OWL_SIMD_VECTOR
        case 32:  VectorBitReversal<5>::apply (x); return;
        case 64:  VectorBitReversal<6>::apply (x); return;
        case 128: VectorBitReversal<7>::apply (x); return;
        case 256: VectorBitReversal<8>::apply (x); return;
       #else
        case 32:  BitReversalSwaps<5>::apply (x); return;
        case 64:  BitReversalSwaps<6>::apply (x); return;
        case 128: BitReversalSwaps<7>::apply (x); return;
        case 256: BitReversalSwaps<8>::apply (x); return;
       #endif
        default:  break;
    }

    int m = 0;
    while ((1 << m) < n)
        ++m;

    const int h = m / 2;
    const int middleCount = 1 << (m - 2 * h);
    const int highShift = m - h;
    const int partCount = 1 << h;

    // The reversals of all h-bit numbers, on the stack for the transform sizes that run
    // while processing audio; larger transforms reverse each part as they go.
    constexpr int maxListed = 256;
    int reversed[maxListed];
    const bool listed = partCount <= maxListed;

    if (listed)
    {
        reversed[0] = 0;
        for (int bit = 0; bit < h; ++bit)
            for (int t = 0; t < (1 << bit); ++t)
                reversed[(1 << bit) + t] = reversed[t] | (1 << (h - 1 - bit));
    }

    for (int low = 0; low < partCount; ++low)
    {
        const int reversedLow = listed ? reversed[low] : (int) reverseBits ((uint32_t) low, h);

        for (int middle = 0; middle < middleCount; ++middle)
        {
            const int base = (middle << h) | low;
            const int reversedBase = (reversedLow << highShift) | (middle << h);

            if (listed)
            {
                for (int high = 0; high < reversedLow; ++high)
                    swapComplex (x, (high << highShift) | base, reversedBase | reversed[high]);
            }
            else
            {
                for (int high = 0; high < reversedLow; ++high)
                    swapComplex (x, (high << highShift) | base, reversedBase | (int) reverseBits ((uint32_t) high, h));
            }
        }
    }
}

} // namespace

OouraFFT::OouraFFT (int o) noexcept : order (o) {}

FFT::Instance* OouraFFT::create (int o) { return new OouraFFT (o); }

void OouraFFT::complexTransform (float* data, int n, int sign) noexcept
{
    if (n < 2)
        return;

    if (sign < 0)
        splitRadix<-1> (data, n);
    else
        splitRadix<1> (data, n);

    bitReverse (data, n);
}

void OouraFFT::perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept
{
    const int n = 1 << order;

    if (input != output)
        std::copy (input, input + n, output);

    if (n == 1)
        return;

    auto* d = reinterpret_cast<float*> (output);
    complexTransform (d, n, inverse ? 1 : -1);

    if (inverse)
    {
        const float scale = 1.0f / (float) n;
        juce::FloatVectorOperations::multiply (d, scale, 2 * n);
    }
}

namespace
{
#if DRIFT_OWL_SIMD_VECTOR
// Four floats loaded as two 8-byte halves.
inline FloatQuad loadHalves (const float* p) noexcept
{
    return quad::loadHighPair (quad::loadLowPair (FloatQuad::zero(), p), p + 2);
}
#endif

// The twiddles W^k = cos + i sign sin (2 pi k / N) of the real transforms' packing for
// k = 1 .. N/4 - 1, handed to body (k, wr, wi) one at a time and, with SSE2, to
// pairBody (k, cosines, sines) for k and k + 1 at once as (c_k, c_k, c_k+1, c_k+1) and
// (s_k, s_k, s_k+1, s_k+1) with the sign still to apply. From the table when the size has
// one, else from a rotation recurrence re-seeded every realRun steps.
template <int Sign, typename Body, typename PairBody>
void forEachPackingTwiddle (int n, Body&& body, [[maybe_unused]] PairBody&& pairBody) noexcept
{
    const int quarter = n / 4;
    constexpr float s = (float) Sign;

    if (const auto* table = twiddleTables().realPacking (n))
    {
        const float* const cosines = table;
        const float* const sines = table + quarter;
        int k = 1;

       #if DRIFT_OWL_SIMD_VECTOR
        const auto duplicated = [] (const float* t) noexcept
        {
            const FloatQuad v = quad::loadLowPair (FloatQuad::zero(), t);
            return quad::interleaveLow (v, v);
        };

        for (; k + 1 < quarter; k += 2)
            pairBody (k, duplicated (cosines + k), duplicated (sines + k));
       #endif

        for (; k < quarter; ++k)
            body (k, cosines[k], s * sines[k]);

        return;
    }

    const float theta = s * twoPi / (float) n;
    const float stepr = std::cos (theta), stepi = std::sin (theta);

    for (int k0 = 1; k0 < quarter; k0 += realRun)
    {
        const float angle = theta * (float) k0;
        float wr = k0 == 1 ? stepr : std::cos (angle), wi = k0 == 1 ? stepi : std::sin (angle);
        const int end = std::min (k0 + realRun, quarter);

        for (int k = k0; k < end; ++k)
        {
            body (k, wr, wi);

            const float nr = wr * stepr - wi * stepi;
            wi = wr * stepi + wi * stepr;
            wr = nr;
        }
    }
}
} // namespace

// Real forward: the N samples are N/2 complex values z[j] = x[2j] + i x[2j+1]; with
// Z = DFT(z), E[k] = (Z[k] + conj Z[M-k]) / 2 and O[k] = (Z[k] - conj Z[M-k]) / 2i
// (M = N/2) are the spectra of the even and odd samples, and X[k] = E[k] + W^k O[k],
// X[M-k] = conj(E[k] - W^k O[k]) with W = e^(-2 pi i / N).
void OouraFFT::performRealOnlyForwardTransform (float* d, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    forwardReal (d, onlyCalculateNonNegativeFrequencies, false);
}

void OouraFFT::performRealOnlyForwardTransformOfLowerHalf (float* d, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    forwardReal (d, onlyCalculateNonNegativeFrequencies, true);
}

void OouraFFT::forwardReal (float* d, bool onlyCalculateNonNegativeFrequencies, bool upperHalfIsZero) const noexcept
{
    if (order == 0)
        return;

    const int n = 1 << order;
    const int m = n / 2;

    if (upperHalfIsZero && m >= 2)
    {
        splitRadixLowerHalf<-1> (d, m);
        bitReverse (d, m);
    }
    else
    {
        complexTransform (d, m, -1);
    }

    const float z0r = d[0], z0i = d[1];

    if (m >= 2)
    {
        const int quarter = m / 2; // k = quarter pairs with itself: X = conj Z

        forEachPackingTwiddle<-1> (
            n,
            [d, m] (int k, float wr, float wi) noexcept
            {
                float* const a = d + 2 * k;
                float* const b = d + 2 * (m - k);
                const float ar = a[0], ai = a[1], br = b[0], bi = b[1];

                // 2E = Z[k] + conj Z[M-k];  2O = (Z[k] - conj Z[M-k]) / i
                const float er = ar + br, ei = ai - bi;
                const float pr = ar - br, pi = ai + bi; // Z[k] - conj Z[M-k]
                const float orr = pi, oi = -pr;         // divided by i
                const float tr = wr * orr - wi * oi, ti = wr * oi + wi * orr;

                a[0] = 0.5f * (er + tr); a[1] = 0.5f * (ei + ti);
                b[0] = 0.5f * (er - tr); b[1] = -0.5f * (ei - ti);
            },
            [d, m] ([[maybe_unused]] int k, [[maybe_unused]] auto cosines, [[maybe_unused]] auto sines) noexcept
            {
               #if DRIFT_OWL_SIMD_VECTOR
                // Bins k and k + 1 (with M-k and M-k-1), each lane as in the scalar body, with
                // wr = c and wi = -s.
                float* const a = d + 2 * k;
                float* const b = d + 2 * (m - k - 1);
                // a starts half way into a vector that the previous pass stored whole: two
                // 8-byte loads, each inside one of those stores, are forwarded from them.
                const FloatQuad za = loadHalves (a);
                const FloatQuad zb = FloatQuad::load (b);
                const FloatQuad zbConj = negateLanes (quad::shuffle<2, 3, 0, 1> (zb, zb), false, true, false, true);
                const FloatQuad e = quad::add (za, zbConj); // 2E
                const FloatQuad p = quad::sub (za, zbConj); // Z[k] - conj Z[M-k]

                // W^k 2O = W^k p / i, as (wr pi + wi pr, wi pi - wr pr)
                const FloatQuad pSwapped = quad::shuffle<1, 0, 3, 2> (p, p);
                const FloatQuad t = quad::add (quad::mul (pSwapped, negateLanes (cosines, false, true, false, true)), quad::mul (p, negateLanes (sines, true, true, true, true)));

                quad::store (a, quad::mul (quad::add (e, t), FloatQuad::all (0.5f)));
                const FloatQuad outB = quad::mul (quad::sub (e, t), FloatQuad::of (0.5f, -0.5f, 0.5f, -0.5f));
                quad::store (b, quad::shuffle<2, 3, 0, 1> (outB, outB));
               #endif
            });

        d[2 * quarter + 1] = -d[2 * quarter + 1];
    }

    d[0] = z0r + z0i;
    d[1] = 0.0f;
    d[n] = z0r - z0i;
    d[n + 1] = 0.0f;

    if (! onlyCalculateNonNegativeFrequencies)
    {
        for (int k = m + 1; k < n; ++k)
        {
            d[2 * k] = d[2 * (n - k)];
            d[2 * k + 1] = -d[2 * (n - k) + 1];
        }
    }
}

// Real inverse: E[k] = (X[k] + conj X[M-k]) / 2 and O[k] = (X[k] - conj X[M-k]) / (2 W^k);
// Z[k] = E[k] + i O[k]; the inverse half-size transform of Z interleaves the even and odd
// samples. The factors of 1/2 and 1/M give the overall 1/N, applied by the scaled form.
void OouraFFT::performRealOnlyInverseTransform (float* d) const noexcept
{
    performRealOnlyInverseTransformUnscaled (d, 1 << order);

    if (order > 0)
    {
        const float scale = 1.0f / (float) (1 << order);
        juce::FloatVectorOperations::multiply (d, scale, 1 << order);
    }
}

void OouraFFT::performRealOnlyInverseTransformUnscaled (float* d, int) const noexcept
{
    if (order == 0)
        return;

    const int n = 1 << order;
    const int m = n / 2;

    {
        const float x0 = d[0], xm = d[n];
        // 2E[0] = X0 + XM, 2O[0] = X0 - XM
        d[0] = x0 + xm;
        d[1] = x0 - xm;
    }

    if (m >= 2)
    {
        const int quarter = m / 2;

        // 1 / W^k = e^(+2 pi i k / N)
        forEachPackingTwiddle<1> (
            n,
            [d, m] (int k, float wr, float wi) noexcept
            {
                float* const a = d + 2 * k;
                float* const b = d + 2 * (m - k);
                const float ar = a[0], ai = a[1], br = b[0], bi = b[1];

                const float er = ar + br, ei = ai - bi;   // 2E[k]
                const float pr = ar - br, pi = ai + bi;   // X[k] - conj X[M-k]
                const float orr = pr * wr - pi * wi, oi = pr * wi + pi * wr; // 2O[k]
                // Z[k] = 2E + i 2O; Z[M-k] = conj(2E) + i conj(2O), as E and O are spectra of real sequences
                a[0] = er - oi; a[1] = ei + orr;
                b[0] = er + oi; b[1] = orr - ei;
            },
            [d, m] ([[maybe_unused]] int k, [[maybe_unused]] auto cosines, [[maybe_unused]] auto sines) noexcept
            {
               #if DRIFT_OWL_SIMD_VECTOR
                // Bins k and k + 1 (with M-k and M-k-1), each lane as in the scalar body, with
                // wr = c and wi = s.
                float* const a = d + 2 * k;
                float* const b = d + 2 * (m - k - 1);
                const FloatQuad xa = loadHalves (a); // see the forward transform
                const FloatQuad xb = FloatQuad::load (b);
                const FloatQuad xbConj = negateLanes (quad::shuffle<2, 3, 0, 1> (xb, xb), false, true, false, true);
                const FloatQuad e = quad::add (xa, xbConj); // 2E[k]
                const FloatQuad p = quad::sub (xa, xbConj); // X[k] - conj X[M-k]

                // 2O[k] = p w
                const FloatQuad pSwapped = quad::shuffle<1, 0, 3, 2> (p, p);
                const FloatQuad o = quad::add (quad::mul (p, cosines), quad::mul (pSwapped, negateLanes (sines, true, false, true, false)));
                const FloatQuad oSwapped = quad::shuffle<1, 0, 3, 2> (o, o); // (oi, or)

                // Z[k] = 2E + i 2O; Z[M-k] = conj(2E) + i conj(2O)
                quad::store (a, quad::add (e, negateLanes (oSwapped, true, false, true, false)));
                const FloatQuad outB = quad::add (negateLanes (e, false, true, false, true), oSwapped);
                quad::store (b, quad::shuffle<2, 3, 0, 1> (outB, outB));
               #endif
            });

        // k = M/2: X[k] pairs with itself; Z = 2 conj X[k]
        d[2 * quarter] = 2.0f * d[2 * quarter];
        d[2 * quarter + 1] = -2.0f * d[2 * quarter + 1];
    }

    complexTransform (d, m, 1);
}

} // namespace juce::tesk
