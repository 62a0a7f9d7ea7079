// Compiled for AVX where the build has it (DRIFT_OWL_WIDE_VECTORS). It must include nothing
// beyond its own header and FloatOctet.h: see FloatOctet.h.
#include "dsp/WideSpectrumProducts.h"

#if defined (__AVX__)
 #include "dsp/FloatOctet.h"

namespace juce::tesk
{

namespace
{
// Sixteen bins: four groups, each with S1 in a register of four and (S2, S3) in one of eight.
struct SixteenBins
{
    static constexpr int groups = 4;
    static constexpr int g = WideSpectrumProducts::groupFloats;

    FloatOctetHalf s1[groups];
    FloatOctet s23[groups];

    void load (const float* sums) noexcept
    {
        for (int k = 0; k < groups; ++k)
        {
            s1[k] = FloatOctetHalf::load (sums + g * k);
            s23[k] = FloatOctet::load (sums + g * k + 4);
        }
    }

    void setProduct (const float* in, const float* ir) noexcept
    {
        for (int k = 0; k < groups; ++k)
        {
            s1[k] = octet::mul (FloatOctetHalf::load (in + g * k + 8), FloatOctetHalf::load (ir + g * k));
            s23[k] = octet::mul (FloatOctet::load (in + g * k), FloatOctet::load (ir + g * k + 4));
        }
    }

    void addProduct (const float* in, const float* ir) noexcept
    {
        for (int k = 0; k < groups; ++k)
        {
            s1[k] = octet::add (s1[k], octet::mul (FloatOctetHalf::load (in + g * k + 8), FloatOctetHalf::load (ir + g * k)));
            s23[k] = octet::add (s23[k], octet::mul (FloatOctet::load (in + g * k), FloatOctet::load (ir + g * k + 4)));
        }
    }

    void store (float* sums) const noexcept
    {
        for (int k = 0; k < groups; ++k)
        {
            octet::store (sums + g * k, s1[k]);
            octet::store (sums + g * k + 4, s23[k]);
        }
    }

    // re = S1 - S3, im = S1 + S2
    void storeSpectrum (float* re, float* im) const noexcept
    {
        for (int k = 0; k < groups; ++k)
        {
            octet::store (re + 4 * k, octet::sub (s1[k], s23[k].high()));
            octet::store (im + 4 * k, octet::add (s1[k], s23[k].low()));
        }
    }
};
} // namespace

int WideSpectrumProducts::accumulate (float* target, const float* sums, const float* const* inputs,
                                      const float* const* impulses, int numPairs, int h,
                                      bool clear, bool finish) noexcept
{
    int i = 0;

    for (; i + 16 <= h; i += 16)
    {
        const int offset = groupFloats * (i / 4);
        SixteenBins bins;
        int pair = 0;

        if (clear)
            bins.setProduct (inputs[pair++] + offset, impulses[0] + offset);
        else
            bins.load (sums + offset);

        for (; pair < numPairs; ++pair)
            bins.addProduct (inputs[pair] + offset, impulses[pair] + offset);

        if (finish)
            bins.storeSpectrum (target + i, target + h + i);
        else
            bins.store (target + offset);
    }

    return i;
}

} // namespace juce::tesk

#else

namespace juce::tesk
{
// Never called: WideVectors::available() is false where this source is not compiled for AVX.
int WideSpectrumProducts::accumulate (float*, const float*, const float* const*, const float* const*, int, int, bool, bool) noexcept
{
    return 0;
}
} // namespace juce::tesk

#endif
