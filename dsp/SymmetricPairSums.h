#pragma once

#include <cstddef>

namespace juce::tesk
{

/** The half-band filters' sums over symmetric tap pairs, in vectors of w floats: FloatQuad, or
    FloatOctet in a source compiled for AVX (WidePairSums). For i below the largest multiple of
    w not above n:
        sums[i] = sum over j < numPairs of (h[i + j] + h[i + last - j]) * taps[j],
    each lane adding its products in the order of increasing j, as the plain loop does.
    Returns that multiple; the outputs from it on are left to the caller. Vector needs zero,
    all, load, store and the operators + and *. This header includes nothing else, so that the
    AVX sources may include it. */
template <typename Vector>
std::size_t sumSymmetricPairs (const float* h, std::size_t n, std::size_t last,
                               const float* taps, std::size_t numPairs, float* sums) noexcept
{
    constexpr std::size_t w = sizeof (Vector) / sizeof (float);
    std::size_t i = 0;

    // Four vectors of outputs at a time, so that four independent chains of sums hide the
    // adder's latency.
    for (; i + 4 * w <= n; i += 4 * w)
    {
        Vector a = Vector::zero(), b = Vector::zero(), c = Vector::zero(), d = Vector::zero();
        const auto* low = h + i;
        const auto* high = h + i + last;

        for (std::size_t j = 0; j < numPairs; ++j)
        {
            const auto tap = Vector::all (taps[j]);
            a = a + (Vector::load (low + j) + Vector::load (high - j)) * tap;
            b = b + (Vector::load (low + j + w) + Vector::load (high - j + w)) * tap;
            c = c + (Vector::load (low + j + 2 * w) + Vector::load (high - j + 2 * w)) * tap;
            d = d + (Vector::load (low + j + 3 * w) + Vector::load (high - j + 3 * w)) * tap;
        }

        a.store (sums + i);
        b.store (sums + i + w);
        c.store (sums + i + 2 * w);
        d.store (sums + i + 3 * w);
    }

    for (; i + w <= n; i += w)
    {
        auto a = Vector::zero();
        const auto* low = h + i;
        const auto* high = h + i + last;

        for (std::size_t j = 0; j < numPairs; ++j)
            a = a + (Vector::load (low + j) + Vector::load (high - j)) * Vector::all (taps[j]);

        a.store (sums + i);
    }

    return i;
}

} // namespace juce::tesk
