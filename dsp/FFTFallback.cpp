/*
 * Implements the fallback engine as a recursive mixed-radix complex FFT, with one configuration
 * for the forward direction and one for the inverse, each holding its own twiddle table and factor
 * list. FFTConfig::transform splits the input by the first factor, transforms each strided part
 * into consecutive output sections and combines the sections with a butterfly. perform takes
 * processLock and runs performUnlocked, which copies the input aside for in-place calls and scales
 * the inverse by 1/N. The real-only transforms go through perform on a complex scratch array,
 * which is placed on the stack when small and on the heap otherwise.
 */
#include "dsp/FFTFallback.h"

#if defined (_WIN32)
 #include <malloc.h> // alloca: Windows' C runtime declares it here and has no alloca.h
#else
 #include <alloca.h>
#endif
#include <cmath>

namespace juce::tesk
{

using Complex = juce::dsp::Complex<float>;

struct FFTFallback::FFTConfig
{
    FFTConfig (int n, bool isInverse) : fftSize (n), inverse (isInverse), twiddles ((size_t) n)
    {
        // twiddles[k] is e^(sign 2 pi i k/n). Above n = 4, only the first quarter is computed with
        // cos and sin, and the rest follows by symmetry, so twiddles[n/4] comes out as exactly (0,
        // -1) in the forward direction.
        const double sign = inverse ? 1.0 : -1.0;
        auto exact = [n, sign] (int k)
        {
            const double phase = 2.0 * juce::MathConstants<double>::pi * (double) k / (double) n;
            return Complex ((float) std::cos (phase), (float) (sign * std::sin (phase)));
        };

        if (n <= 4)
        {
            for (int k = 0; k < n; ++k)
                twiddles[(size_t) k] = exact (k);
        }
        else
        {
            const int quarter = n / 4, half = n / 2;

            for (int k = 0; k < quarter; ++k)
                twiddles[(size_t) k] = exact (k);

            for (int k = quarter; k < half; ++k)
            {
                // Each entry of the second quarter is the entry a quarter earlier turned by a
                // quarter turn: forward it is multiplied by -i, so (a, b) becomes (b, -a), and
                // inverse it is multiplied by +i, so (a, b) becomes (-b, a).
                const auto t = twiddles[(size_t) (k - quarter)];
                twiddles[(size_t) k] = inverse ? Complex (-t.imag(), t.real()) : Complex (t.imag(), -t.real());
            }

            twiddles[(size_t) half] = Complex (-1.0f, 0.0f);

            // The upper half mirrors the lower half: the entry at k is the conjugate of the entry
            // at n - k.
            for (int k = half + 1; k < n; ++k)
                twiddles[(size_t) k] = std::conj (twiddles[(size_t) (n - k)]);
        }

        // Factorisation: radix 4 while possible, then 2, then odd divisors up to sqrt(n).
        const int root = (int) std::sqrt ((double) n);
        int divisor = 4, remaining = n;

        // Each slot holds (radix, remaining length). Once remaining reaches 1, the search ends at
        // divisor 1 and the later slots read (1, 1), which transform never reaches because it
        // stops at length 1. For n = 8 the slots are (4, 2), (2, 1), then (1, 1).
        for (int slot = 0; slot < 32; ++slot)
        {
            while (remaining % divisor != 0)
            {
                switch (divisor)
                {
                    case 4:  divisor = 2; break;
                    case 2:  divisor = 3; break;
                    default: divisor += 2; break;
                }

                if (divisor > root)
                    divisor = remaining;
            }

            remaining /= divisor;
            factors[2 * slot] = divisor;
            factors[2 * slot + 1] = remaining;
        }
    }

    void transform (Complex* out, const Complex* in, int stride, int inStride, const int* f) const noexcept
    {
        const int radix = f[0], length = f[1];
        const Complex* const outEnd = out + radix * length;

        if (length == 1)
        {
            for (auto* o = out; o != outEnd; ++o, in += stride * inStride)
                *o = *in;
        }
        else
        {
            // Sub-transform q reads every radix-th input starting at offset q and fills the q-th
            // output section. The stride grows by the radix at each level, and it is also the step
            // through the full-size twiddle table, since stride * radix * length is always n.
            for (auto* o = out; o != outEnd; o += length, in += stride * inStride)
                transform (o, in, stride * radix, inStride, f + 2);
        }

        switch (radix)
        {
            case 1:  break;
            case 2:  butterfly2 (out, stride, length); break;
            case 4:  butterfly4 (out, stride, length); break;
            default: butterflyGeneric (out, stride, length, radix); break;
        }
    }

    void butterfly2 (Complex* out, int stride, int length) const noexcept
    {
        const Complex* tw = twiddles.data();
        Complex* second = out + length;

        // X[k] = A[k] + w B[k] and X[k + length] = A[k] - w B[k], where w is the twiddle at k *
        // stride.
        for (int k = 0; k < length; ++k, tw += stride)
        {
            const auto t = second[k] * *tw;
            second[k] = out[k] - t;
            out[k] += t;
        }
    }

    void butterfly4 (Complex* out, int stride, int length) const noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            const auto a0 = out[k];
            const auto a1 = out[k + length] * twiddles[(size_t) (k * stride)];
            const auto a2 = out[k + 2 * length] * twiddles[(size_t) (2 * k * stride)];
            const auto a3 = out[k + 3 * length] * twiddles[(size_t) (3 * k * stride)];

            const auto sum02 = a0 + a2, diff02 = a0 - a2;
            const auto sum13 = a1 + a3, diff13 = a1 - a3;
            // rotation of diff13 by the quarter turn of the direction: +i inverse, -i forward
            const auto rotated = inverse ? Complex (-diff13.imag(), diff13.real())
                                         : Complex (diff13.imag(), -diff13.real());

            // In the forward direction, out[k + length] is a0 - i a1 - a2 + i a3; the rotation of
            // diff13 by -i supplies the odd terms.
            out[k] = sum02 + sum13;
            out[k + 2 * length] = sum02 - sum13;
            out[k + length] = diff02 + rotated;
            out[k + 3 * length] = diff02 - rotated;
        }
    }

    void butterflyGeneric (Complex* out, int stride, int length, int radix) const noexcept
    {
        auto* scratch = static_cast<Complex*> (alloca (sizeof (Complex) * (size_t) radix));

        for (int k = 0; k < length; ++k)
        {
            for (int q = 0; q < radix; ++q)
                scratch[q] = out[k + q * length];

            for (int q2 = 0; q2 < radix; ++q2)
            {
                const int index = k + q2 * length;
                Complex sum = scratch[0];

                for (int q = 1; q < radix; ++q)
                {
                    const auto twiddleIndex = ((int64_t) stride * index * q) % fftSize;
                    sum += scratch[q] * twiddles[(size_t) twiddleIndex];
                }

                out[index] = sum;
            }
        }
    }

    const int fftSize;
    const bool inverse;
    int factors[64] {};
    std::vector<Complex> twiddles;
};

FFTFallback::FFTFallback (int order)
    : configForward (std::make_unique<FFTConfig> (1 << order, false)),
      configInverse (std::make_unique<FFTConfig> (1 << order, true)),
      size (1 << order)
{
}

FFTFallback::~FFTFallback() = default;

FFT::Instance* FFTFallback::create (int order) { return new FFTFallback (order); }

void FFTFallback::performUnlocked (const Complex* input, Complex* output, bool inverse) const noexcept
{
    if (size == 1)
    {
        output[0] = input[0];
        return;
    }

    const auto& config = inverse ? *configInverse : *configForward;

    if (input == output)
    {
        // The recursion reads its input after writing parts of its output.
        auto* copy = static_cast<Complex*> ((size_t) size * sizeof (Complex) + 16 < maximumStackScratch
                                                ? alloca ((size_t) size * sizeof (Complex))
                                                : nullptr);
        // heapCopy stays empty unless the size is too large for the stack, and it must outlive the
        // transform because copy may point into it.
        std::vector<Complex> heapCopy;
        if (copy == nullptr)
        {
            heapCopy.resize ((size_t) size);
            copy = heapCopy.data();
        }
        std::copy (input, input + size, copy);
        config.transform (output, copy, 1, 1, config.factors);
    }
    else
    {
        config.transform (output, input, 1, 1, config.factors);
    }

    if (inverse)
    {
        const float scale = 1.0f / (float) size;
        for (int i = 0; i < size; ++i)
            output[i] *= scale;
    }
}

void FFTFallback::perform (const Complex* input, Complex* output, bool inverse) const noexcept
{
    // Every call on one instance is serialised by processLock, including the real-only transforms,
    // which come through here.
    const juce::SpinLock::ScopedLockType lock (processLock);
    performUnlocked (input, output, inverse);
}

void FFTFallback::performRealOnlyForwardTransform (float* data, bool) const noexcept
{
    const bool onStack = 16 + sizeof (Complex) * (size_t) size < maximumStackScratch;
    std::vector<Complex> heap;
    auto* scratch = onStack ? static_cast<Complex*> (alloca (sizeof (Complex) * (size_t) size))
                            : (heap.resize ((size_t) size), heap.data());

    // All N samples are read into scratch before perform writes N complex bins over data's 2N
    // floats. The full spectrum, mirror included, is written whatever the flag says.
    for (int i = 0; i < size; ++i)
        scratch[i] = Complex (data[i], 0.0f);

    perform (scratch, reinterpret_cast<Complex*> (data), false);
}

void FFTFallback::performRealOnlyInverseTransform (float* data) const noexcept
{
    const bool onStack = 16 + sizeof (Complex) * (size_t) size < maximumStackScratch;
    std::vector<Complex> heap;
    auto* scratch = onStack ? static_cast<Complex*> (alloca (sizeof (Complex) * (size_t) size))
                            : (heap.resize ((size_t) size), heap.data());

    auto* bins = reinterpret_cast<Complex*> (data);
    // Each bin above N/2 becomes the conjugate of its mirror, so the complex inverse sees a
    // Hermitian spectrum and gives real samples up to rounding. For N = 8, bins 5, 6 and 7 come
    // from bins 3, 2 and 1. The test k != 0 leaves the single bin alone when N = 1.
    for (int k = size / 2; k < size; ++k)
        if (k != 0)
            bins[k] = std::conj (bins[size - k]);

    perform (bins, scratch, true);

    // perform has already scaled the result by 1/N. The real parts become the samples, and the
    // imaginary parts are written to data[N .. 2N - 1].
    for (int i = 0; i < size; ++i)
    {
        data[i] = scratch[i].real();
        data[size + i] = scratch[i].imag();
    }
}

} // namespace juce::tesk
