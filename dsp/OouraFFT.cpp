#include "dsp/OouraFFT.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace juce::tesk
{

namespace
{
constexpr float twoPi = 6.28318530717958647692f;
constexpr int complexRun = 32; // twiddle steps between re-seeds in the complex stages
constexpr int realRun = 64;    // twiddle steps between re-seeds in the real-transform packing

// One split-radix stage on n complex values followed by its sub-transforms. Leaves the
// spectrum in bit-reversed order.
//   y[j]         = x[j] + x[j + n/2]                            -> half-size transform (even bins)
//   z1[j]        = ((a - c) + s i (b - d)) w^j                  -> quarter-size transform (bins 4k+1)
//   z3[j]        = ((a - c) - s i (b - d)) w^3j                 -> quarter-size transform (bins 4k+3)
// with a, b, c, d = x[j], x[j + n/4], x[j + n/2], x[j + 3n/4] and w = e^(s 2 pi i / n).
void splitRadix (float* x, int n, float s) noexcept
{
    if (n == 1)
        return;

    if (n == 2)
    {
        const float ar = x[0], ai = x[1];
        x[0] = ar + x[2]; x[1] = ai + x[3];
        x[2] = ar - x[2]; x[3] = ai - x[3];
        return;
    }

    if (n == 4)
    {
        const float ar = x[0], ai = x[1], br = x[2], bi = x[3];
        const float cr = x[4], ci = x[5], dr = x[6], di = x[7];
        const float t0r = ar + cr, t0i = ai + ci, t1r = ar - cr, t1i = ai - ci;
        const float t2r = br + dr, t2i = bi + di, t3r = br - dr, t3i = bi - di;
        // s i (b - d) = (-s t3i, s t3r)
        x[0] = t0r + t2r;       x[1] = t0i + t2i;
        x[2] = t0r - t2r;       x[3] = t0i - t2i;
        x[4] = t1r - s * t3i;   x[5] = t1i + s * t3r;
        x[6] = t1r + s * t3i;   x[7] = t1i - s * t3r;
        return;
    }

    const int q = n / 4;
    float* const xa = x;
    float* const xb = x + 2 * q;
    float* const xc = x + 4 * q;
    float* const xd = x + 6 * q;

    const float theta = s * twoPi / (float) n;
    float step1r, step1i, step3r, step3i;

    if (n == 8)
    {
        // e^(s i pi/4) and e^(3 s i pi/4), without evaluating them
        constexpr float c = 0.70710678f;
        step1r = c;  step1i = s * c;
        step3r = -c; step3i = s * c;
    }
    else
    {
        step1r = std::cos (theta); step1i = std::sin (theta);
        step3r = std::cos (3.0f * theta); step3i = std::sin (3.0f * theta);
    }

    for (int j0 = 0; j0 < q; j0 += complexRun)
    {
        // Each run of twiddles starts from a freshly evaluated value (1 at the first run).
        float w1r = 1.0f, w1i = 0.0f, w3r = 1.0f, w3i = 0.0f;
        if (j0 > 0)
        {
            const float angle = theta * (float) j0;
            w1r = std::cos (angle); w1i = std::sin (angle);
            w3r = std::cos (3.0f * angle); w3i = std::sin (3.0f * angle);
        }
        const int end = std::min (j0 + complexRun, q);

        for (int j = j0; j < end; ++j)
        {
            const int k = 2 * j;
            const float ar = xa[k], ai = xa[k + 1], br = xb[k], bi = xb[k + 1];
            const float cr = xc[k], ci = xc[k + 1], dr = xd[k], di = xd[k + 1];

            xa[k] = ar + cr; xa[k + 1] = ai + ci;
            xb[k] = br + dr; xb[k + 1] = bi + di;

            const float t1r = ar - cr, t1i = ai - ci;
            const float t3r = br - dr, t3i = bi - di;
            const float u1r = t1r - s * t3i, u1i = t1i + s * t3r;
            const float u3r = t1r + s * t3i, u3i = t1i - s * t3r;

            xc[k] = u1r * w1r - u1i * w1i; xc[k + 1] = u1r * w1i + u1i * w1r;
            xd[k] = u3r * w3r - u3i * w3i; xd[k + 1] = u3r * w3i + u3i * w3r;

            const float n1r = w1r * step1r - w1i * step1i;
            w1i = w1r * step1i + w1i * step1r;
            w1r = n1r;
            const float n3r = w3r * step3r - w3i * step3i;
            w3i = w3r * step3i + w3i * step3r;
            w3r = n3r;
        }
    }

    splitRadix (xa, 2 * q, s);
    splitRadix (xc, q, s);
    splitRadix (xd, q, s);
}

void bitReverse (float* x, int n) noexcept
{
    for (int i = 0, j = 0; i < n; ++i)
    {
        if (i < j)
        {
            std::swap (x[2 * i], x[2 * j]);
            std::swap (x[2 * i + 1], x[2 * j + 1]);
        }

        int bit = n >> 1;
        while (bit > 0 && (j & bit) != 0)
        {
            j ^= bit;
            bit >>= 1;
        }
        j |= bit;
    }
}
} // namespace

OouraFFT::OouraFFT (int o) noexcept : order (o) {}

FFT::Instance* OouraFFT::create (int o) { return new OouraFFT (o); }

void OouraFFT::complexTransform (float* data, int n, int sign) noexcept
{
    if (n < 2)
        return;

    splitRadix (data, n, (float) sign);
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

// Real forward: the N samples are N/2 complex values z[j] = x[2j] + i x[2j+1]; with
// Z = DFT(z), E[k] = (Z[k] + conj Z[M-k]) / 2 and O[k] = (Z[k] - conj Z[M-k]) / 2i
// (M = N/2) are the spectra of the even and odd samples, and X[k] = E[k] + W^k O[k],
// X[M-k] = conj(E[k] - W^k O[k]) with W = e^(-2 pi i / N).
void OouraFFT::performRealOnlyForwardTransform (float* d, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    if (order == 0)
        return;

    const int n = 1 << order;
    const int m = n / 2;

    complexTransform (d, m, -1);

    const float z0r = d[0], z0i = d[1];

    if (m >= 2)
    {
        const int quarter = m / 2; // k = quarter pairs with itself: X = conj Z
        const float theta = -twoPi / (float) n;
        const float stepr = std::cos (theta), stepi = std::sin (theta);

        for (int k0 = 1; k0 < quarter; k0 += realRun)
        {
            const float angle = theta * (float) k0;
            float wr = k0 == 1 ? stepr : std::cos (angle), wi = k0 == 1 ? stepi : std::sin (angle);
            const int end = std::min (k0 + realRun, quarter);

            for (int k = k0; k < end; ++k)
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

                const float nr = wr * stepr - wi * stepi;
                wi = wr * stepi + wi * stepr;
                wr = nr;
            }
        }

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
// samples. The factors of 1/2 and 1/M give the overall 1/N.
void OouraFFT::performRealOnlyInverseTransform (float* d) const noexcept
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
        const float theta = twoPi / (float) n; // 1 / W^k = e^(+2 pi i k / N)
        const float stepr = std::cos (theta), stepi = std::sin (theta);

        for (int k0 = 1; k0 < quarter; k0 += realRun)
        {
            const float angle = theta * (float) k0;
            float wr = k0 == 1 ? stepr : std::cos (angle), wi = k0 == 1 ? stepi : std::sin (angle);
            const int end = std::min (k0 + realRun, quarter);

            for (int k = k0; k < end; ++k)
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

                const float nr = wr * stepr - wi * stepi;
                wi = wr * stepi + wi * stepr;
                wr = nr;
            }
        }

        // k = M/2: X[k] pairs with itself; Z = 2 conj X[k]
        d[2 * quarter] = 2.0f * d[2 * quarter];
        d[2 * quarter + 1] = -2.0f * d[2 * quarter + 1];
    }

    complexTransform (d, m, 1);

    const float scale = 1.0f / (float) n;
    juce::FloatVectorOperations::multiply (d, scale, n);
}

} // namespace juce::tesk
