#include "dsp/FFTStockham.h"

#include "dsp/FloatQuad.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace juce::tesk
{

namespace stockham
{
// Four complex values in split form.
struct Quads
{
    FloatQuad re, im;
};

inline Quads operator+ (Quads a, Quads b) noexcept { return { a.re + b.re, a.im + b.im }; }
inline Quads operator- (Quads a, Quads b) noexcept { return { a.re - b.re, a.im - b.im }; }

// a + s i b and a - s i b, s = S the sign of the transform's kernel (-1 forward, +1 inverse).
template <int S>
inline Quads plusQuarterTurn (Quads a, Quads b) noexcept
{
    if constexpr (S < 0)
        return { a.re + b.im, a.im - b.re };
    else
        return { a.re - b.im, a.im + b.re };
}

template <int S>
inline Quads minusQuarterTurn (Quads a, Quads b) noexcept
{
    if constexpr (S < 0)
        return { a.re - b.im, a.im + b.re };
    else
        return { a.re + b.im, a.im - b.re };
}

// A twiddle as stored: four real parts, then four imaginary parts. The tables are vectors of
// floats, which operator new aligns to __STDCPP_DEFAULT_NEW_ALIGNMENT__, in runs of four:
// aligned loads, which SSE takes straight into its multiplications.
#if DRIFT_OWL_SIMD_SSE2
static_assert (__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);
#endif

inline Quads loadTwiddle (const float* w) noexcept { return { FloatQuad::loadAligned (w), FloatQuad::loadAligned (w + 4) }; }

// a times the forward kernel's twiddle w, or times its conjugate for the inverse.
template <int S>
inline Quads rotate (Quads a, Quads w) noexcept
{
    if constexpr (S < 0)
        return { a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re };
    else
        return { a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im };
}

inline FloatQuad reversed (FloatQuad v) noexcept { return quad::shuffle<3, 2, 1, 0> (v, v); }

// Elements of four complex values in split form: element e at re + 4e and im + 4e.
template <typename Float>
struct SplitElements
{
    Float* re;
    Float* im;

    Quads load (int e) const noexcept { return { FloatQuad::load (re + 4 * e), FloatQuad::load (im + 4 * e) }; }

    void store (int e, Quads v) const noexcept
    {
        quad::store (re + 4 * e, v.re);
        quad::store (im + 4 * e, v.im);
    }
};

// The same elements of interleaved (re, im) pairs: element e is floats 8e .. 8e + 7.
template <typename Float>
struct InterleavedElements
{
    Float* x;

    Quads load (int e) const noexcept
    {
        const FloatQuad lo = FloatQuad::load (x + 8 * e), hi = FloatQuad::load (x + 8 * e + 4);
        return { quad::shuffle<0, 2, 0, 2> (lo, hi), quad::shuffle<1, 3, 1, 3> (lo, hi) };
    }

    void store (int e, Quads v) const noexcept
    {
        quad::store (x + 8 * e, quad::interleaveLow (v.re, v.im));
        quad::store (x + 8 * e + 4, quad::interleaveHigh (v.re, v.im));
    }
};

// Floats per step of the passes' tables: three twiddles of four lanes.
constexpr int twiddleStep = 24;
// Floats per step of the real transforms' table: 0.5 cos, 0.5 sin, -0.5 cos, cos, sin.
constexpr int packingStep = 20;

// e^(-2 pi i k / n) in double precision, from the nearer end of its quadrant, so that the
// values at multiples of pi / 2 are exact.
std::pair<double, double> forwardRoot (long long k, long long n)
{
    k %= n;
    const long long quadrant = 4 * k / n, r = 4 * k - quadrant * n; // angle (pi / 2) (quadrant + r / n)
    const double halfPi = 1.57079632679489661923;
    double c, s;

    if (2 * r <= n)
    {
        c = std::cos (halfPi * (double) r / (double) n);
        s = std::sin (halfPi * (double) r / (double) n);
    }
    else
    {
        c = std::sin (halfPi * (double) (n - r) / (double) n);
        s = std::cos (halfPi * (double) (n - r) / (double) n);
    }

    switch (quadrant)
    {
        case 1:  return { -s, -c };
        case 2:  return { -c, s };
        case 3:  return { s, c };
        default: return { c, -s };
    }
}

// Butterflies q = 0 .. s-1 at p of a radix-4 Stockham pass over sequences of n = 4m elements
// at stride s: inputs p + jm, outputs 4p + j (j = 0 .. 3) of each sequence, those of 4p + 1 ..
// 4p + 3 times w^p, w^2p, w^3p (w = e^(s 2 pi i / n)) unless p = 0. With UpperHalfZero the
// inputs p + 2m and p + 3m are zero and not read.
template <int S, bool UpperHalfZero, bool Twiddled, typename Source, typename Dest>
forcedinline void radix4Butterflies (Source source, Dest dest, int m, int s, int p, [[maybe_unused]] const float* w) noexcept
{
    Quads w1 {}, w2 {}, w3 {};

    if constexpr (Twiddled)
    {
        w1 = loadTwiddle (w);
        w2 = loadTwiddle (w + 8);
        w3 = loadTwiddle (w + 16);
    }

    for (int q = 0; q < s; ++q)
    {
        const Quads a = source.load (q + s * p), b = source.load (q + s * (p + m));
        Quads apc = a, amc = a, bpd = b, bmd = b;

        if constexpr (! UpperHalfZero)
        {
            const Quads c = source.load (q + s * (p + 2 * m)), d = source.load (q + s * (p + 3 * m));
            apc = a + c;
            amc = a - c;
            bpd = b + d;
            bmd = b - d;
        }

        const int out = q + 4 * s * p;
        dest.store (out, apc + bpd);

        if constexpr (Twiddled)
        {
            dest.store (out + s, rotate<S> (plusQuarterTurn<S> (amc, bmd), w1));
            dest.store (out + 2 * s, rotate<S> (apc - bpd, w2));
            dest.store (out + 3 * s, rotate<S> (minusQuarterTurn<S> (amc, bmd), w3));
        }
        else
        {
            dest.store (out + s, plusQuarterTurn<S> (amc, bmd));
            dest.store (out + 2 * s, apc - bpd);
            dest.store (out + 3 * s, minusQuarterTurn<S> (amc, bmd));
        }
    }
}

// One Stockham pass over sequences of n elements at stride s (radix 4, or radix 2 when n = 2);
// returns the next pass's twiddles.
template <int S, bool UpperHalfZero, typename Source, typename Dest>
forcedinline const float* runPass (Source source, Dest dest, int n, int s, const float* twiddles) noexcept
{
    if (n == 2)
    {
        for (int q = 0; q < s; ++q)
        {
            const Quads a = source.load (q);

            if constexpr (UpperHalfZero)
            {
                dest.store (q, a);
                dest.store (q + s, a);
            }
            else
            {
                const Quads b = source.load (q + s);
                dest.store (q, a + b);
                dest.store (q + s, a - b);
            }
        }

        return twiddles;
    }

    const int m = n / 4;
    radix4Butterflies<S, UpperHalfZero, false> (source, dest, m, s, 0, nullptr);

    for (int p = 1; p < m; ++p)
        radix4Butterflies<S, UpperHalfZero, true> (source, dest, m, s, p, twiddles + twiddleStep * (p - 1));

    return twiddles + twiddleStep * (m - 1);
}

// The last pass of a transform of C = 16 quarter points: element k1 (of C / 4) holds in lane
// r value k1 of the transform of the inputs r, r + 4, r + 8, ...; output k1 + (C/4) k2 is
// the sum over r of w^(r (k1 + (C/4) k2)) times lane r of element k1 (w = e^(s 2 pi i / C)).
// Four elements transposed give four vectors of one lane each, for four k1 at once; their
// outputs are elements g, g + C/16, g + C/8 and g + 3C/16 of the result.
template <int S, typename Dest>
forcedinline void joinLanes (const float* re, const float* im, Dest dest, int quarter, const float* twiddles) noexcept
{
    for (int g = 0; g < quarter; ++g)
    {
        const float* const r = re + 16 * g;
        const float* const i = im + 16 * g;
        FloatQuad r0 = FloatQuad::load (r), r1 = FloatQuad::load (r + 4), r2 = FloatQuad::load (r + 8), r3 = FloatQuad::load (r + 12);
        FloatQuad i0 = FloatQuad::load (i), i1 = FloatQuad::load (i + 4), i2 = FloatQuad::load (i + 8), i3 = FloatQuad::load (i + 12);
        quad::transpose (r0, r1, r2, r3);
        quad::transpose (i0, i1, i2, i3);

        const float* const w = twiddles + twiddleStep * g;
        const Quads t0 { r0, i0 };
        const Quads t1 = rotate<S> ({ r1, i1 }, loadTwiddle (w));
        const Quads t2 = rotate<S> ({ r2, i2 }, loadTwiddle (w + 8));
        const Quads t3 = rotate<S> ({ r3, i3 }, loadTwiddle (w + 16));

        const Quads b0 = t0 + t2, b1 = t0 - t2, b2 = t1 + t3, b3 = t1 - t3;
        dest.store (g, b0 + b2);
        dest.store (g + quarter, plusQuarterTurn<S> (b1, b3));
        dest.store (g + 2 * quarter, b0 - b2);
        dest.store (g + 3 * quarter, minusQuarterTurn<S> (b1, b3));
    }
}

// The complex transform of `size` points from source to dest. The passes write two buffers of
// `size` complex values in split form by turns, so that the last of them writes `last`, which
// the joining pass reads; source may be `last` or `other` only where the first pass does not
// write it.
template <int S, bool UpperHalfZero, typename Source, typename Dest>
forcedinline void transform (int size, int numPasses, const float* twiddles, Source source, Dest dest, float* last, float* other) noexcept
{
    const auto buffer = [size] (float* b) { return SplitElements<float> { b, b + size }; };
    float* target = numPasses % 2 == 1 ? last : other;
    int n = size / 4, s = 1;

    twiddles = runPass<S, UpperHalfZero> (source, buffer (target), n, s, twiddles);

    for (int pass = 2; pass <= numPasses; ++pass)
    {
        const int radix = n == 2 ? 2 : 4;
        n /= radix;
        s *= radix;
        float* const from = target;
        target = from == last ? other : last;
        twiddles = runPass<S, false> (SplitElements<const float> { from, from + size }, buffer (target), n, s, twiddles);
    }

    joinLanes<S> (last, last + size, dest, size / 16, twiddles);
}

// The transform for any size, with copies for the half sizes of the real transforms that
// convolution runs while processing audio (128 and 256 points), whose sizes, strides and
// counts are then constants.
template <int S, bool UpperHalfZero, typename Source, typename Dest>
void transformForRealSize (int size, int numPasses, const float* twiddles, Source source, Dest dest, float* last, float* other) noexcept
{
    switch (size)
    {
        case 64:  transform<S, UpperHalfZero> (64, 2, twiddles, source, dest, last, other); return;
        case 128: transform<S, UpperHalfZero> (128, 3, twiddles, source, dest, last, other); return;
        default:  transform<S, UpperHalfZero> (size, numPasses, twiddles, source, dest, last, other); return;
    }
}

// The spectrum of N = 2M real samples from the spectrum Z of their M complex values
// z[j] = x[2j] + i x[2j+1], in place in the split layout (Z's real parts at d, imaginary parts
// at d + M): with Z[k] and Z[M-k] the even and odd samples' spectra are
// E = (Z[k] + conj Z[M-k]) / 2 and O = (Z[k] - conj Z[M-k]) / 2i, and X[k] = E + W^k O,
// X[M-k] = conj (E - W^k O), W = e^(-2 pi i / N); four k = 4v+1 .. 4v+4 at a time with their
// partners, the reversed vector M-4v-4 .. M-4v-1 (k = M/2, its own partner, gets the same
// value from both sides).
void splitRealSpectrum (float* d, int m, const float* table) noexcept
{
    float* const re = d;
    float* const im = d + m;
    const float z0r = re[0], z0i = im[0];
    const FloatQuad half = FloatQuad::all (0.5f);

    for (int v = 0; 8 * v < m; ++v)
    {
        const int k = 4 * v + 1, j = m - 4 * v - 4;
        const float* const w = table + packingStep * v;
        const FloatQuad zkr = FloatQuad::load (re + k), zki = FloatQuad::load (im + k);
        const FloatQuad zjr = reversed (FloatQuad::load (re + j)), zji = reversed (FloatQuad::load (im + j));

        // E = (er, ei) / 2; O = (pi, -pr) / 2; T = W^k O = (tr, ti)
        const FloatQuad er = half * (zkr + zjr), ei = half * (zki - zji);
        const FloatQuad pr = zkr - zjr, pi = zki + zji;
        const FloatQuad halfCos = FloatQuad::loadAligned (w), halfSin = FloatQuad::loadAligned (w + 4);
        const FloatQuad negHalfCos = FloatQuad::loadAligned (w + 8);
        const FloatQuad tr = halfCos * pi - halfSin * pr;
        const FloatQuad ti = negHalfCos * pr - halfSin * pi;

        quad::store (re + k, er + tr);
        quad::store (im + k, ei + ti);
        quad::store (re + j, reversed (er - tr));
        quad::store (im + j, reversed (ti - ei));
    }

    re[0] = z0r + z0i;
    im[0] = 0.0f;
    d[2 * m] = z0r - z0i;
}

// The inverse of splitRealSpectrum, from the split layout x to Z (twice the spectrum of the
// complex values) in split form at d: E = X[k] + conj X[M-k], O = (X[k] - conj X[M-k]) W^-k,
// Z[k] = E + i O, Z[M-k] = conj E + i conj O.
void joinRealSpectrum (const float* x, float* d, int m, const float* table) noexcept
{
    const float* const xre = x;
    const float* const xim = x + m;
    float* const re = d;
    float* const im = d + m;

    for (int v = 0; 8 * v < m; ++v)
    {
        const int k = 4 * v + 1, j = m - 4 * v - 4;
        const float* const w = table + packingStep * v + 12;
        const FloatQuad xkr = FloatQuad::load (xre + k), xki = FloatQuad::load (xim + k);
        const FloatQuad xjr = reversed (FloatQuad::load (xre + j)), xji = reversed (FloatQuad::load (xim + j));

        const FloatQuad er = xkr + xjr, ei = xki - xji;
        const FloatQuad pr = xkr - xjr, pi = xki + xji;
        const FloatQuad c = FloatQuad::loadAligned (w), s = FloatQuad::loadAligned (w + 4);
        const FloatQuad orr = pr * c - pi * s, oi = pr * s + pi * c;

        quad::store (re + k, er - oi);
        quad::store (im + k, ei + orr);
        quad::store (re + j, reversed (er + oi));
        quad::store (im + j, reversed (orr - ei));
    }

    re[0] = x[0] + x[2 * m];
    im[0] = x[0] - x[2 * m];
}
} // namespace stockham


FFTStockham::Plan::Plan (int c) : size (c), numPasses (0)
{
    const auto add = [this] (double a, double b, double cc, double d)
    {
        for (double value : { a, b, cc, d })
            twiddles.push_back ((float) value);
    };

    for (int n = c / 4; n > 1; n = n >= 4 ? n / 4 : 1)
    {
        ++numPasses;

        for (int p = 1; p < n / 4; ++p)
        {
            for (int k = 1; k <= 3; ++k)
            {
                const auto w = stockham::forwardRoot (k * p, n);
                add (w.first, w.first, w.first, w.first);
                add (w.second, w.second, w.second, w.second);
            }
        }
    }

    for (int g = 0; g < c / 16; ++g)
    {
        for (int r = 1; r <= 3; ++r)
        {
            std::pair<double, double> w[4];
            for (int lane = 0; lane < 4; ++lane)
                w[lane] = stockham::forwardRoot (r * (4 * g + lane), c);

            add (w[0].first, w[1].first, w[2].first, w[3].first);
            add (w[0].second, w[1].second, w[2].second, w[3].second);
        }
    }
}

FFTStockham::FFTStockham (int order) : size (1 << order), complexPlan (size), halfPlan (size / 2)
{
    const int m = size / 2;

    for (int v = 0; 8 * v < m; ++v)
    {
        float c[4], s[4], halfC[4], halfS[4], negHalfC[4];

        for (int lane = 0; lane < 4; ++lane)
        {
            const auto w = stockham::forwardRoot (4 * v + 1 + lane, size);
            c[lane] = (float) w.first;
            s[lane] = (float) -w.second;
            halfC[lane] = (float) (0.5 * w.first);
            halfS[lane] = (float) (-0.5 * w.second);
            negHalfC[lane] = -halfC[lane];
        }

        for (const float* run : { halfC, halfS, negHalfC, c, s })
            packing.insert (packing.end(), run, run + 4);
    }
}

FFT::Instance* FFTStockham::create (int order)
{
    return order >= minimumOrder && order <= maximumOrder ? new FFTStockham (order) : nullptr;
}

void FFTStockham::perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept
{
    alignas (16) float scratch[2 << maximumOrder];
    const auto* in = reinterpret_cast<const float*> (input);
    auto* const out = reinterpret_cast<float*> (output);

    // The passes use the output as one of their buffers: a transform in place whose first
    // pass writes there reads a copy of the input.
    if (in == out && complexPlan.numPasses % 2 == 0)
    {
        std::copy (in, in + 2 * size, scratch);
        in = scratch;
    }

    const stockham::InterleavedElements<const float> source { in };
    const stockham::InterleavedElements<float> dest { out };

    if (inverse)
    {
        stockham::transform<1, false> (size, complexPlan.numPasses, complexPlan.twiddles.data(), source, dest, scratch, out);
        juce::FloatVectorOperations::multiply (out, 1.0f / (float) size, 2 * size);
    }
    else
    {
        stockham::transform<-1, false> (size, complexPlan.numPasses, complexPlan.twiddles.data(), source, dest, scratch, out);
    }
}

void FFTStockham::performRealForwardToSplit (const float* input, float* split, float* work, int, bool upperHalfIsZero) const noexcept
{
    const int m = size / 2;
    const stockham::InterleavedElements<const float> source { input };
    const stockham::SplitElements<float> dest { split, split + m };

    if (upperHalfIsZero)
        stockham::transformForRealSize<-1, true> (m, halfPlan.numPasses, halfPlan.twiddles.data(), source, dest, work, split);
    else
        stockham::transformForRealSize<-1, false> (m, halfPlan.numPasses, halfPlan.twiddles.data(), source, dest, work, split);

    stockham::splitRealSpectrum (split, m, packing.data());
}

void FFTStockham::performRealInverseFromSplitUnscaled (const float* split, float* output, float* work, int) const noexcept
{
    const int m = size / 2;
    // The buffer that the first pass does not write.
    float* const first = halfPlan.numPasses % 2 == 0 ? work : output;
    stockham::joinRealSpectrum (split, first, m, packing.data());
    stockham::transformForRealSize<1, false> (m, halfPlan.numPasses, halfPlan.twiddles.data(),
                                              stockham::SplitElements<const float> { first, first + m },
                                              stockham::InterleavedElements<float> { output }, work, output);
}

void FFTStockham::forwardInterleaved (float* data, bool onlyCalculateNonNegativeFrequencies, bool upperHalfIsZero) const noexcept
{
    alignas (16) float scratch[(2 << maximumOrder) + 8];
    float* const split = scratch;
    float* const work = scratch + size + 4;
    performRealForwardToSplit (data, split, work, size, upperHalfIsZero);
    FFT::splitToInterleaved (split, data, size);

    if (! onlyCalculateNonNegativeFrequencies)
    {
        for (int k = size / 2 + 1; k < size; ++k)
        {
            data[2 * k] = data[2 * (size - k)];
            data[2 * k + 1] = -data[2 * (size - k) + 1];
        }
    }
}

void FFTStockham::performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    forwardInterleaved (data, onlyCalculateNonNegativeFrequencies, false);
}

void FFTStockham::performRealOnlyForwardTransformOfLowerHalf (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    forwardInterleaved (data, onlyCalculateNonNegativeFrequencies, true);
}

void FFTStockham::performRealOnlyInverseTransform (float* data) const noexcept
{
    performRealOnlyInverseTransformUnscaled (data, size);
    juce::FloatVectorOperations::multiply (data, 1.0f / (float) size, size);
}

void FFTStockham::performRealOnlyInverseTransformUnscaled (float* data, int) const noexcept
{
    alignas (16) float scratch[(2 << maximumOrder) + 8];
    float* const split = scratch;
    float* const work = scratch + size + 4;
    FFT::interleavedToSplit (data, split, size);
    performRealInverseFromSplitUnscaled (split, data, work, size);
}

} // namespace juce::tesk
