// The library's FFT: the engine that runs, the transforms against a direct DFT in double
// precision, and round trips.
#include "dsp/FFT.h"
#include "dsp/FFTStockham.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

namespace fft_test
{

using juce::tesk::FFT;
using juce::tesk::FFTStockham;
using Complex = juce::dsp::Complex<float>;

namespace
{
// Builds the reference spectrum in double precision by direct summation, with O(n²) cost, using
// X[k] = Σ x[j]·e^(∓2πi·jk/n). The n roots of unity are tabled once and looked up at index (j·k)
// mod n, so no phase ever grows past 2π.
std::vector<std::complex<double>> directDft (const std::vector<std::complex<double>>& x, bool inverse)
{
    const auto n = x.size();
    std::vector<std::complex<double>> y (n);
    // A negative exponent gives the forward transform and a positive one the inverse.
    const double sign = inverse ? 1.0 : -1.0;
    std::vector<std::complex<double>> roots (n);
    for (size_t j = 0; j < n; ++j)
    {
        const double phase = sign * 2.0 * M_PI * (double) j / (double) n;
        roots[j] = { std::cos (phase), std::sin (phase) };
    }

    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        // The index steps by k modulo n, so it stays equal to (j·k) mod n without forming the
        // product. For n = 8 and k = 3 it visits 0, 3, 6, 1, 4, 7, 2, 5.
        for (size_t j = 0, index = 0; j < n; ++j, index = (index + k) % n)
            sum += x[j] * roots[index];
        // The inverse is divided by n, so each engine's inverse is expected to come back already
        // scaled.
        y[k] = inverse ? sum / (double) n : sum;
    }
    return y;
}

// Gives uniform samples in [-1, 1) that depend only on the seed, so every run and every engine
// sees the same input.
std::vector<float> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> v (n);
    for (auto& s : v)
        s = dist (rng);
    return v;
}

// Float transforms of unit-range signals: the error grows with log N; compare relative to
// the spectrum's scale (sqrt N for random input).
double tolerance (int n) { return 2e-6 * std::sqrt ((double) n) * (1.0 + std::log2 ((double) n)); }

// Parameterised by the transform order; the size is 1 << order.
class FFTSizes : public ::testing::TestWithParam<int> {};
} // namespace

TEST (FFTEngines, TheStockhamEngineServesTheConvolutionSizesAndTheSplitRadixEngineTheRest)
{
    // Order 0 is a one-point transform, so the front end must handle sizes from 1 up to 2^20.
    for (int order = 0; order <= 20; ++order)
    {
        FFT fft (order);
        ASSERT_NE (fft.getInstance(), nullptr) << "order " << order;
        // The expected engine depends only on whether the order lies in the Stockham engine's
        // declared range.
        const bool stockham = order >= FFTStockham::minimumOrder && order <= FFTStockham::maximumOrder;
        EXPECT_STREQ (fft.getInstance()->getEngineName(), stockham ? "Stockham" : "Ooura") << "order " << order;
        EXPECT_EQ (fft.getSize(), 1 << order);
    }

    // The engines are expected to be listed from highest to lowest priority, with at least three
    // of them, from 3 down to -1.
    const auto& engines = FFT::getEngines();
    ASSERT_GE (engines.size(), 3);
    for (int i = 1; i < engines.size(); ++i)
        EXPECT_GE (engines[i - 1]->enginePriority, engines[i]->enginePriority);
    EXPECT_EQ (engines.getFirst()->enginePriority, 3);
    EXPECT_EQ (engines.getLast()->enginePriority, -1);
}

TEST_P (FFTSizes, EveryEngineMatchesADirectDftInBothDirectionsAndInPlace)
{
    const int order = GetParam();
    const int n = 1 << order;
    // The seeds differ per order and between the real and imaginary parts, so the two parts are
    // independent.
    const auto re = randomSignal ((size_t) n, 11u + (unsigned) order);
    const auto im = randomSignal ((size_t) n, 97u + (unsigned) order);

    std::vector<std::complex<double>> reference (re.size());
    std::vector<Complex> input ((size_t) n);
    for (size_t i = 0; i < re.size(); ++i)
    {
        reference[i] = { re[i], im[i] };
        input[i] = { re[i], im[i] };
    }

    // Every built-in engine is tested directly, not only the one the front end would pick for this
    // size.
    FFT::registerBuiltInEngines();
    for (auto* engine : FFT::getEngines())
    {
        // A null result means the engine does not handle this order. The unique_ptr owns the
        // instance for this loop turn.
        std::unique_ptr<FFT::Instance> instance (engine->create (order));
        if (instance == nullptr)
            continue; // an engine that leaves this order to the others
        SCOPED_TRACE (instance->getEngineName());

        for (bool inverse : { false, true })
        {
            const auto expected = directDft (reference, inverse);
            // The inverse output is divided by n, so its error bound is divided likewise. For n =
            // 1024 the forward bound is 2e-6·32·11 ≈ 7.0e-4, and the inverse bound is about
            // 6.9e-7.
            const double tol = inverse ? tolerance (n) / n : tolerance (n);

            std::vector<Complex> output ((size_t) n);
            instance->perform (input.data(), output.data(), inverse);
            // The in-place run works on a copy, because the out-of-place run must still see the
            // original input.
            auto inPlace = input;
            instance->perform (inPlace.data(), inPlace.data(), inverse);

            for (size_t k = 0; k < (size_t) n; ++k)
            {
                ASSERT_NEAR (output[k].real(), expected[k].real(), tol) << "bin " << k << (inverse ? " inverse" : " forward");
                ASSERT_NEAR (output[k].imag(), expected[k].imag(), tol) << "bin " << k << (inverse ? " inverse" : " forward");
                // In-place must match out-of-place bit for bit, not just within tolerance.
                ASSERT_EQ (inPlace[k], output[k]) << "bin " << k;
            }
        }
    }
}

// With the flag false, the real forward transform fills all 2N floats as interleaved bins 0..N-1,
// with bin k at [2k] and [2k+1].
TEST_P (FFTSizes, RealForwardTransformGivesTheDftBinsAndTheirMirrorAndTheInverseRestoresTheSignal)
{
    const int order = GetParam();
    const int n = 1 << order;
    const auto signal = randomSignal ((size_t) n, 5u + (unsigned) order);

    std::vector<std::complex<double>> reference (signal.begin(), signal.end());
    const auto expected = directDft (reference, false);

    FFT::registerBuiltInEngines();
    for (auto* engine : FFT::getEngines())
    {
        std::unique_ptr<FFT::Instance> instance (engine->create (order));
        if (instance == nullptr)
            continue;
        SCOPED_TRACE (instance->getEngineName());

        // Pre-filling with 123 shows that the upper N floats, which hold no input, are all
        // overwritten by the transform.
        std::vector<float> data (2 * (size_t) n, 123.0f);
        std::copy (signal.begin(), signal.end(), data.begin());
        instance->performRealOnlyForwardTransform (data.data(), false);

        // At N = 1 only the single sample is checked, as bin 0 equals it.
        if (n == 1)
        {
            EXPECT_EQ (data[0], signal[0]);
            continue;
        }

        for (int k = 0; k < n; ++k)
        {
            ASSERT_NEAR (data[2 * (size_t) k], expected[(size_t) k].real(), tolerance (n)) << "bin " << k;
            ASSERT_NEAR (data[2 * (size_t) k + 1], expected[(size_t) k].imag(), tolerance (n)) << "bin " << k;
        }
        // The imaginary parts of bin 0 and of bin N/2 (at float N+1) must come out as exact zeros,
        // since both bins of a real signal are real.
        EXPECT_EQ (data[1], 0.0f);
        EXPECT_EQ (data[(size_t) n + 1], 0.0f);

        // Only the non-negative half: the same bins 0..N/2.
        std::vector<float> half (2 * (size_t) n, 0.0f);
        std::copy (signal.begin(), signal.end(), half.begin());
        // With the flag true, only the first N+2 floats, bins 0..N/2, are compared with the full
        // run.
        instance->performRealOnlyForwardTransform (half.data(), true);
        for (int i = 0; i <= n + 1; ++i)
            ASSERT_EQ (half[(size_t) i], data[(size_t) i]) << "float " << i;

        // The inverse only needs bins 0..N/2 and returns the signal.
        for (size_t i = (size_t) n + 2; i < half.size(); ++i)
            half[i] = 9.0f;
        // Floats from N+2 on hold 9.0 here, so any read of them would spoil the inverse. The bound
        // grows with order: 4.4e-6 at order 10.
        instance->performRealOnlyInverseTransform (half.data());
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (half[(size_t) i], signal[(size_t) i], 4e-7 * (1.0 + order)) << "sample " << i;
    }
}

// The split layout keeps the real parts of bins 0..N/2-1 in floats 0..N/2-1 and the imaginary part
// of bin 0 in float N/2. Bins 1..N/2-1 have their imaginary parts in floats N/2+1..N-1, and bin
// N/2 has its real part in float N. For N = 8: real parts of bins 0–3 in 0–3, zero in 4, imaginary
// parts of bins 1–3 in 5–7, real part of bin 4 in 8.
TEST_P (FFTSizes, EveryEngineTransformsIntoAndOutOfTheSplitLayoutWithinItsArrays)
{
    const int order = GetParam();
    const int n = 1 << order, h = n / 2;
    // Order 0 is skipped here.
    if (n < 2)
        return; // the layout needs a bin N/2

    FFT::registerBuiltInEngines();
    for (auto* engine : FFT::getEngines())
    {
        std::unique_ptr<FFT::Instance> instance (engine->create (order));
        if (instance == nullptr)
            continue;

        for (const bool upperHalfIsZero : { false, true })
        {
            SCOPED_TRACE (std::string (instance->getEngineName()) + (upperHalfIsZero ? " zero-padded" : ""));
            // The zero-padded case zeroes the upper half of the reference signal only; the
            // engine's input gets -5 there instead.
            auto signal = randomSignal ((size_t) n, 71u + (unsigned) order);
            if (upperHalfIsZero)
                std::fill (signal.begin() + h, signal.end(), 0.0f);
            const auto expected = directDft (std::vector<std::complex<double>> (signal.begin(), signal.end()), false);

            // Each array a little longer than the transform may use, to catch writes past it;
            // the input beyond N/2 is garbage that a zero-padded transform must not read.
            constexpr float sentinel = 777.0f;
            auto input = signal;
            if (upperHalfIsZero)
                std::fill (input.begin() + h, input.end(), -5.0f);
            // The split array holds N+8 floats and the others 2N+8. The trailing sentinels show
            // whether the transform writes past N+1 or 2N floats.
            std::vector<float> split ((size_t) n + 8, sentinel), work (2 * (size_t) n + 8, sentinel), output (2 * (size_t) n + 8, sentinel);
            instance->performRealForwardToSplit (input.data(), split.data(), work.data(), n, upperHalfIsZero);

            for (int k = 0; k < h; ++k)
            {
                ASSERT_NEAR (split[(size_t) k], expected[(size_t) k].real(), tolerance (n)) << "bin " << k;
                if (k > 0)
                {
                    ASSERT_NEAR (split[(size_t) (h + k)], expected[(size_t) k].imag(), tolerance (n)) << "bin " << k;
                }
            }
            EXPECT_EQ (split[(size_t) h], 0.0f);
            // Bin N/2's real part sits in float N, the only float the layout uses past N-1.
            EXPECT_NEAR (split[(size_t) n], expected[(size_t) h].real(), tolerance (n));

            split[(size_t) h] = 123.0f; // the inverse ignores bin 0's imaginary slot
            // The unscaled inverse returns N times the signal, hence the division by N in the
            // check.
            instance->performRealInverseFromSplitUnscaled (split.data(), output.data(), work.data(), n);
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR (output[(size_t) i] / (float) n, signal[(size_t) i], 4e-7 * (1.0 + order)) << "sample " << i;

            for (size_t i = 0; i < 8; ++i)
            {
                ASSERT_EQ (work[2 * (size_t) n + i], sentinel) << "work " << i;
                ASSERT_EQ (output[2 * (size_t) n + i], sentinel) << "output " << i;
                // The index i % 7 walks floats N+1..N+7, wrapping back to N+1 on the eighth pass.
                ASSERT_EQ (split[(size_t) n + 1 + i % 7], sentinel) << "split " << i;
            }
        }
    }
}

// Checks two shortcuts against the plain calls for every engine: the lower-half forward transform
// and the unscaled inverse.
TEST (FFTFrontEnd, TheForwardTransformOfAZeroPaddedSignalAndTheUnscaledInverseAgreeWithThePlainOnes)
{
    // Up to order 14, past the sizes whose twiddles are tabled.
    const auto check = [] (int order, const FFT::Engine& engine)
    {
        const int n = 1 << order;
        auto signal = randomSignal ((size_t) n, 31u + (unsigned) order);
        // The upper half is truly zero, which is what the lower-half transform assumes.
        std::fill (signal.begin() + n / 2, signal.end(), 0.0f);

        std::unique_ptr<FFT::Instance> instance (engine.create (order));
        if (instance == nullptr)
            return;
        SCOPED_TRACE (std::string (instance->getEngineName()) + " order " + std::to_string (order));

        for (const bool onlyNonNegative : { false, true })
        {
            std::vector<float> plain (2 * (size_t) n, 0.0f), padded (2 * (size_t) n, 0.0f);
            std::copy (signal.begin(), signal.end(), plain.begin());
            std::copy (signal.begin(), signal.end(), padded.begin());
            instance->performRealOnlyForwardTransform (plain.data(), onlyNonNegative);
            // The results must equal the plain transform float for float, in both output layouts.
            instance->performRealOnlyForwardTransformOfLowerHalf (padded.data(), onlyNonNegative);
            EXPECT_EQ (padded, plain);
        }

        // Unscaled: N times the scaled inverse, exactly, as N is a power of two.
        std::vector<float> scaled (2 * (size_t) n, 0.0f);
        std::copy (signal.begin(), signal.end(), scaled.begin());
        // The forward output of bins 0..N/2 feeds both inverses, so they start from identical
        // spectra.
        instance->performRealOnlyForwardTransform (scaled.data(), true);
        auto unscaled = scaled;
        instance->performRealOnlyInverseTransform (scaled.data());
        // The size N is passed explicitly to the unscaled inverse.
        instance->performRealOnlyInverseTransformUnscaled (unscaled.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (unscaled[(size_t) i], scaled[(size_t) i] * (float) n) << "sample " << i;
    };

    // Every built-in engine is checked at each order from 0 to 14.
    FFT::registerBuiltInEngines();
    for (int order = 0; order <= 14; ++order)
        for (auto* engine : FFT::getEngines())
            check (order, *engine);
}

// Orders 0 to 13 give sizes 1 to 8192. The direct DFT is quadratic, which makes it costly beyond
// that.
INSTANTIATE_TEST_SUITE_P (PowersOfTwo, FFTSizes, ::testing::Values (0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13));

// At N = 2 the bins are 3+1 = 4 and 3-1 = 2. They are interleaved with zero imaginary parts, and
// the two trailing 7s are overwritten. The inverse of that spectrum is 3, 1.
TEST (FFTFrontEnd, SmallSizesFollowTheirClosedForms)
{
    FFT two (1);
    float d2[4] = { 3.0f, 1.0f, 7.0f, 7.0f };
    two.performRealOnlyForwardTransform (d2);
    EXPECT_EQ (d2[0], 4.0f);
    EXPECT_EQ (d2[1], 0.0f);
    EXPECT_EQ (d2[2], 2.0f);
    EXPECT_EQ (d2[3], 0.0f);
    two.performRealOnlyInverseTransform (d2);
    EXPECT_EQ (d2[0], 3.0f);
    EXPECT_EQ (d2[1], 1.0f);

    // A one-point transform is the identity both ways. After a real round trip the test expects
    // the second float to still hold 8.
    FFT one (0);
    Complex in { 2.5f, -1.0f }, out;
    one.perform (&in, &out, true);
    EXPECT_EQ (out, in);
    float d1[2] = { 0.25f, 8.0f };
    one.performRealOnlyForwardTransform (d1);
    one.performRealOnlyInverseTransform (d1);
    EXPECT_EQ (d1[0], 0.25f);
    EXPECT_EQ (d1[1], 8.0f);
}

// At order 18, n = 262144. The random values are drawn from the real parts, and the inverse runs
// in place on the output buffer.
TEST (FFTFrontEnd, ComplexRoundTripOfALargeTransformReturnsTheSignal)
{
    const int order = 18;
    const int n = 1 << order;
    FFT fft (order);
    const auto re = randomSignal ((size_t) n, 3u);
    std::vector<Complex> x ((size_t) n), y ((size_t) n);
    // Since 7 is odd and n is a power of two, i → 7i mod n is a bijection. The imaginary parts are
    // therefore a shuffle of the real ones rather than copies.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = { re[i], re[(i * 7) % x.size()] };

    fft.perform (x.data(), y.data(), false);
    fft.perform (y.data(), y.data(), true);

    double worst = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        worst = std::max (worst, (double) std::abs (y[i] - x[i]));
    EXPECT_LT (worst, 1e-5);
}

TEST (FFTFrontEnd, LargeTransformsOfComplexExponentialsPutThemInTheirOwnBins)
{
    // Beyond the sizes compared with a direct DFT: a tone exactly on bin b must land on bin b
    // alone, which checks the output order and the twiddles of every stage at these sizes.
    for (int order : { 17, 19 })
    {
        const int n = 1 << order;
        FFT fft (order);

        // The bins include both ends of the spectrum and one offset from the quarter point.
        for (int bin : { 1, 3, n / 4 + 5, n - 7 })
        {
            std::vector<Complex> x ((size_t) n);
            for (int j = 0; j < n; ++j)
            {
                // The product is formed in 64 bits: at order 19, bin n-7 times j reaches about
                // 2.7e11, past the int range. Reducing modulo n keeps the phase in [0, 2π).
                const double phase = 2.0 * M_PI * (double) (((int64_t) bin * j) % n) / (double) n;
                x[(size_t) j] = { (float) std::cos (phase), (float) std::sin (phase) };
            }

            fft.perform (x.data(), x.data(), false);

            double worstElsewhere = 0.0;
            for (int k = 0; k < n; ++k)
                if (k != bin)
                    worstElsewhere = std::max (worstElsewhere, (double) std::abs (x[(size_t) k]));

            // A unit tone on bin b sums coherently to n in that bin's real part. The allowed error
            // and leakage are 1e-3·n, about 524 at order 19.
            EXPECT_NEAR (x[(size_t) bin].real(), (double) n, 1e-3 * n) << "order " << order << " bin " << bin;
            EXPECT_LT (worstElsewhere, 1e-3 * n) << "order " << order << " bin " << bin;
        }
    }
}

} // namespace fft_test
