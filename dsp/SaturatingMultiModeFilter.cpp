#include "dsp/SaturatingMultiModeFilter.h"

#include "dsp/FilterCutoff.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/FloatQuad.h"

namespace juce::tesk
{

SaturatingMultiModeFilter::SaturatingMultiModeFilter() noexcept
{
    updateCoefficients();
}

void SaturatingMultiModeFilter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;

    const auto channels = juce::jmax (0, numChannels);
    s1.resize (static_cast<size_t> (channels));
    s2.resize (static_cast<size_t> (channels));

    if (channels != mixLow.size())
    {
        mixLow.clear();
        mixBand.clear();
        mixHigh.clear();

        for (int ch = 0; ch < channels; ++ch)
        {
            mixLow.add (new SmoothedGain());
            mixBand.add (new SmoothedGain());
            mixHigh.add (new SmoothedGain());
        }
    }

    updateCoefficients();
    reset();
}

void SaturatingMultiModeFilter::reset() noexcept
{
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);

    for (auto* mixes : { &mixLow, &mixBand, &mixHigh })
        for (auto* mix : *mixes)
            mix->reset (sampleRate, 0.05);
}

void SaturatingMultiModeFilter::setType (int newType) noexcept
{
    type = newType;
    biquadMode = false;
    updateCoefficients();
}

void SaturatingMultiModeFilter::setFrequency (float hz) noexcept
{
    frequency = hz;
    biquadMode = false;
    updateCoefficients();
}

void SaturatingMultiModeFilter::setQ (float newQ) noexcept
{
    q = newQ;
    biquadMode = false;
    updateCoefficients();
}

void SaturatingMultiModeFilter::setGain (float linearGain) noexcept
{
    gain = linearGain;
    biquadMode = false;
    updateCoefficients();
}

void SaturatingMultiModeFilter::setBiquadCoefficients (float newB0, float newB1, float newB2,
                                                       float newA1, float newA2) noexcept
{
    b0 = newB0;
    b1 = newB1;
    b2 = newB2;
    a1 = newA1;
    a2 = newA2;
    biquadMode = true;
    updateCoefficients();
}

SaturatingMultiModeFilter::Coefficients SaturatingMultiModeFilter::computeCoefficients (int responseType, float hz, float quality,
                                                                                        float linearGain, double rate) noexcept
{
    return coefficientsForWarp (responseType, FilterCutoff::warp (hz, rate), quality, linearGain);
}

forcedinline SaturatingMultiModeFilter::Coefficients SaturatingMultiModeFilter::coefficientsForWarp (int responseType, float t, float quality,
                                                                                        float linearGain) noexcept
{
    const auto A = linearGain > 0.0f ? std::sqrt (linearGain) : 0.0f;
    const auto invQ = 1.0f / quality;

    Coefficients c;
    c.g = t;
    c.k = invQ;

    switch (responseType)
    {
        case lowPass:   c.low = 1.0f;         c.band = 0.0f;           c.high = 0.0f;  break;
        case bandPass:  c.low = 0.0f;         c.band = invQ;           c.high = 0.0f;  break;
        case highPass:  c.low = 0.0f;         c.band = 0.0f;           c.high = 1.0f;  break;
        case bell:
            c.k = 1.0f / (A * quality);
            c.low = 1.0f;  c.band = A * A * c.k;  c.high = 1.0f;
            break;
        case lowShelf:
            c.g = t / std::sqrt (A);
            c.low = A * A;  c.band = invQ * A;  c.high = 1.0f;
            break;
        case highShelf:
            c.g = t * std::sqrt (A);
            c.low = 1.0f;  c.band = invQ * A;  c.high = A * A;
            break;
        case notch:     c.low = 1.0f;         c.band = 0.0f;           c.high = 1.0f;  break;
        case allPass:   c.low = 1.0f;         c.band = -invQ;          c.high = 1.0f;  break;
        case tilt:
            c.g = t * A;
            c.low = (1.0f / A) / A;  c.band = invQ;  c.high = A * A;
            break;
        default:
            // Not a response type: pass the low-pass signal.
            break;
    }

    c.h = 1.0f / (c.g * c.k + 1.0f + c.g * c.g);
    return c;
}

void SaturatingMultiModeFilter::updateCoefficients() noexcept
{
    Coefficients c;

    if (! biquadMode)
    {
        // Gain, Q and type changes (a shelf following an envelope) keep the frequency: its
        // warp, a tan, is then the one already computed.
        if (! (frequency == warpedFrequency && sampleRate == warpedRate))
        {
            warp = FilterCutoff::warp (frequency, sampleRate);
            warpedFrequency = frequency;
            warpedRate = sampleRate;
        }

        c = coefficientsForWarp (type, warp, q, gain);
    }
    else
    {
        // Match the biquad's poles with the core's g and k, then its zeros with the three
        // mix weights: the low weight is the gain at DC, the high weight the gain at half
        // the sample rate.
        const auto P = 1.0f + a1 + a2;
        const auto N = 1.0f - a1 + a2;

        if ((-P >= 0.0f && -N >= 0.0f) || (P > 0.0f && N > 0.0f))
        {
            const auto negative = P <= 0.0f;
            const auto r = std::sqrt (negative ? -P : P);
            const auto s = std::sqrt (negative ? -N : N);
            c.g = r / s;
            c.k = negative ? 2.0f * (a2 - 1.0f) / (r * s) : 2.0f * (1.0f - a2) / (r * s);
            c.band = negative ? -2.0f * (b0 - b2) / (r * s) : 2.0f * (b0 - b2) / (r * s);
            c.h = 1.0f / (1.0f + c.g * c.k + c.g * c.g);
            c.low = (b0 + b1 + b2) / P;
            c.high = (b0 - b1 + b2) / N;
        }
        else
        {
            c.g = 0.0f;
            c.k = 1.0f;
            c.h = 1.0f;
            c.low = 1.0f;
            c.band = 0.0f;
            c.high = 0.0f;
        }
    }

    g = c.g;
    k = c.k;
    h = c.h;
    setMixTargets (c.low, c.band, c.high);
    gPlusK = g + k;
    twoSampleLanesValid = false;
}

void SaturatingMultiModeFilter::setMixTargets (float low, float band, float high) noexcept
{
    mixTargets = { low, band, high };

    for (int ch = 0; ch < mixLow.size(); ++ch)
    {
        mixLow.getUnchecked (ch)->setTargetValue (low);
        mixBand.getUnchecked (ch)->setTargetValue (band);
        mixHigh.getUnchecked (ch)->setTargetValue (high);
    }
}

void SaturatingMultiModeFilter::copyCoefficientsFrom (const SaturatingMultiModeFilter& other) noexcept
{
    // The coefficients depend on the rate; at another rate they would not be this filter's.
    jassert (sampleRate == other.sampleRate);

    type = other.type;
    frequency = other.frequency;
    q = other.q;
    gain = other.gain;
    biquadMode = other.biquadMode;
    b0 = other.b0;
    b1 = other.b1;
    b2 = other.b2;
    a1 = other.a1;
    a2 = other.a2;
    warp = other.warp;
    warpedFrequency = other.warpedFrequency;
    warpedRate = other.warpedRate;

    g = other.g;
    k = other.k;
    h = other.h;
    setMixTargets (other.mixTargets.low, other.mixTargets.band, other.mixTargets.high);
    gPlusK = other.gPlusK;
    twoSampleLanesValid = false;
}

void SaturatingMultiModeFilter::processChannel (float* data, size_t numSamples, size_t ch) noexcept
{
    const auto gain1 = g, sum = gPlusK, norm = h;
    const auto saturating = saturate;

    auto z1 = s1[ch];
    auto z2 = s2[ch];
    auto& low = *mixLow.getUnchecked (static_cast<int> (ch));
    auto& band = *mixBand.getUnchecked (static_cast<int> (ch));
    auto& high = *mixHigh.getUnchecked (static_cast<int> (ch));

    const auto step = [&] (float x, float& lp, float& bp, float& hp) noexcept
    {
        const auto y = stateVariableStep (x, gain1, sum, norm, z1, z2);
        lp = y.lowPass;
        bp = y.bandPass;
        hp = y.highPass;

        if (saturating)
        {
            z1 = std::tanh (z1);
            z2 = std::tanh (z2);
        }
    };

    if (! isMixSmoothing (ch))
    {
        const auto wl = low.getNextValue(), wb = band.getNextValue(), wh = high.getNextValue();

        for (size_t i = 0; i < numSamples; ++i)
        {
            float lp, bp, hp;
            step (data[i], lp, bp, hp);
            data[i] = wl * lp + wb * bp + wh * hp;
        }
    }
    else
    {
        for (size_t i = 0; i < numSamples; ++i)
        {
            float lp, bp, hp;
            step (data[i], lp, bp, hp);
            const auto wl = low.getNextValue();
            const auto wb = band.getNextValue();
            const auto wh = high.getNextValue();
            data[i] = wl * lp + wb * bp + wh * hp;
        }
    }

    settleStates (z1, z2);
    s1[ch] = z1;
    s2[ch] = z2;
}

void SaturatingMultiModeFilter::processPair (SaturatingMultiModeFilter& a, size_t channelA, float* dataA,
                                             SaturatingMultiModeFilter& b, size_t channelB, float* dataB,
                                             size_t numSamples) noexcept
{
    jassert (channelA < a.s1.size() && channelB < b.s1.size());
    jassert (&a != &b || channelA != channelB);

    if (a.isMixSmoothing (channelA) || b.isMixSmoothing (channelB) || a.saturate || b.saturate)
    {
        a.processChannel (dataA, numSamples, channelA);
        b.processChannel (dataB, numSamples, channelB);
        return;
    }

    // The same steps as processChannel with steady mix weights, with the two independent
    // recursions interleaved so that the processor overlaps their latencies.
    const auto ga = a.g, sumA = a.gPlusK, normA = a.h;
    const auto gb = b.g, sumB = b.gPlusK, normB = b.h;
    const auto la = a.mixLow.getUnchecked ((int) channelA)->getTargetValue();
    const auto ba = a.mixBand.getUnchecked ((int) channelA)->getTargetValue();
    const auto ha = a.mixHigh.getUnchecked ((int) channelA)->getTargetValue();
    const auto lb = b.mixLow.getUnchecked ((int) channelB)->getTargetValue();
    const auto bb = b.mixBand.getUnchecked ((int) channelB)->getTargetValue();
    const auto hb = b.mixHigh.getUnchecked ((int) channelB)->getTargetValue();
    auto a1 = a.s1[channelA], a2 = a.s2[channelA];
    auto b1 = b.s1[channelB], b2 = b.s2[channelB];

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto ya = stateVariableStep (dataA[i], ga, sumA, normA, a1, a2);
        const auto yb = stateVariableStep (dataB[i], gb, sumB, normB, b1, b2);

        dataA[i] = la * ya.lowPass + ba * ya.bandPass + ha * ya.highPass;
        dataB[i] = lb * yb.lowPass + bb * yb.bandPass + hb * yb.highPass;
    }

    settleStates (a1, a2);
    settleStates (b1, b2);
    a.s1[channelA] = a1;
    a.s2[channelA] = a2;
    b.s1[channelB] = b1;
    b.s2[channelB] = b2;
}

namespace
{
/** Rows of twoSampleLanes. The step takes the states z = (z1, z2) and the input x to
    z' = A z + u x, and two steps to A^2 z + A u x n + u x n+1. At a low cutoff A is close to
    the identity, and its entries rounded to single precision would move the filter's poles
    (a 10 Hz low pass would settle 1e-4 off its level), so the rows keep the change instead:
    z' = z + (A - I) z + u x, with A - I and A^2 - I made in double precision. Lanes 0 and 1
    are sample n of the two signals, lanes 2 and 3 sample n + 1. */
enum TwoSampleRow
{
    gRow, dampingPlusGRow, normRow,
    // (z n, z n + 1) - (z n, z n) from z n and x n: 0 in lanes 0 and 1, one step in lanes 2 and 3
    outZ1FromZ1, outZ1FromZ2, outZ1FromX, outZ2FromZ1, outZ2FromZ2, outZ2FromX,
    // z n + 2 - z n from z n, x n and x n + 1
    twiceZ1FromZ1, twiceZ1FromZ2, twiceZ2FromZ1, twiceZ2FromZ2,
    z1FromFirstX, z1FromSecondX, z2FromFirstX, z2FromSecondX,
    numRows
};


/** The values of the rows for a core, made in double precision and rounded once: the
    out rows hold lanes 2 and 3 (lanes 0 and 1 are 0), the others every lane. */
struct TwoSampleMatrix
{
    float g, sum, norm;
    float out11, out12, out1x, out21, out22, out2x;
    float twice11, twice12, twice21, twice22, first1, second1, first2, second2;
};

forcedinline TwoSampleMatrix twoSampleMatrix (float g, float gPlusK, float h) noexcept
{
    // stateVariableStep as a linear map: hp = h (x - d z1 - z2), z1' = z1 + 2 g hp and
    // z2' = z2 + 2 g (g hp + z1); m = A - I, and A^2 - I = 2 m + m^2.
    const auto gd = (double) g, d = (double) gPlusK, hd = (double) h;
    const auto gh = gd * hd;
    const auto m11 = -2.0 * gh * d, m12 = -2.0 * gh, u1 = 2.0 * gh;
    const auto m21 = 2.0 * gd * (1.0 - gh * d), m22 = -2.0 * gd * gh, u2 = 2.0 * gd * gh;
    const auto a11 = 1.0 + m11, a12 = m12, a21 = m21, a22 = 1.0 + m22;

    return { (float) gd, (float) d, (float) hd,
             (float) m11, (float) m12, (float) u1, (float) m21, (float) m22, (float) u2,
             (float) (2.0 * m11 + m11 * m11 + m12 * m21), (float) (2.0 * m12 + m11 * m12 + m12 * m22),
             (float) (2.0 * m21 + m21 * m11 + m22 * m21), (float) (2.0 * m22 + m21 * m12 + m22 * m22),
             (float) (a11 * u1 + a12 * u2), (float) u1, (float) (a21 * u1 + a22 * u2), (float) u2 };
}
} // namespace

void SaturatingMultiModeFilter::updateTwoSampleLanes() noexcept
{
    static_assert (numRows == numTwoSampleRows);

    if (twoSampleLanesValid)
        return;

    const auto m = twoSampleMatrix (g, gPlusK, h);
    const auto set = [this] (int row, float lanes01, float lanes23) noexcept
    {
        auto* lanes = twoSampleLanes[row];
        lanes[0] = lanes[1] = lanes01;
        lanes[2] = lanes[3] = lanes23;
    };
    const auto both = [&set] (int row, float value) noexcept { set (row, value, value); };

    both (gRow, m.g);
    both (dampingPlusGRow, m.sum);
    both (normRow, m.norm);
    set (outZ1FromZ1, 0.0f, m.out11);
    set (outZ1FromZ2, 0.0f, m.out12);
    set (outZ1FromX, 0.0f, m.out1x);
    set (outZ2FromZ1, 0.0f, m.out21);
    set (outZ2FromZ2, 0.0f, m.out22);
    set (outZ2FromX, 0.0f, m.out2x);
    both (twiceZ1FromZ1, m.twice11);
    both (twiceZ1FromZ2, m.twice12);
    both (twiceZ2FromZ1, m.twice21);
    both (twiceZ2FromZ2, m.twice22);
    both (z1FromFirstX, m.first1);
    both (z1FromSecondX, m.second1);
    both (z2FromFirstX, m.first2);
    both (z2FromSecondX, m.second2);

    twoSampleLanesValid = true;
}

void SaturatingMultiModeFilter::processChannelSampleBySample (float* data, size_t numSamples, size_t channel) noexcept
{
    const auto c = (int) channel;
    auto& low = *mixLow.getUnchecked (c);
    auto& band = *mixBand.getUnchecked (c);
    auto& high = *mixHigh.getUnchecked (c);
    auto z1 = s1[channel], z2 = s2[channel];

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto y = stateVariableStep (data[i], g, gPlusK, h, z1, z2);

        if (saturate)
        {
            z1 = std::tanh (z1);
            z2 = std::tanh (z2);
        }

        settleStates (z1, z2);

        const auto wl = low.getNextValue();
        const auto wb = band.getNextValue();
        const auto wh = high.getNextValue();
        data[i] = wl * y.lowPass + wb * y.bandPass + wh * y.highPass;
    }

    s1[channel] = z1;
    s2[channel] = z2;
}

#if DRIFT_OWL_SIMD_VECTOR
namespace
{
/** The two-sample step of two signals in registers: lanes 0 and 1 are sample n of the two
    signals, lanes 2 and 3 sample n + 1; the states of sample n are in lanes 0 and 1. */
struct TwoSampleStep
{
    explicit TwoSampleStep (const float (*rows)[4]) noexcept
    {
        const auto row = [rows] (int index) noexcept { return FloatQuad::loadAligned (rows[index]); };
        g = row (gRow);  sum = row (dampingPlusGRow);  norm = row (normRow);
        out11 = row (outZ1FromZ1);  out12 = row (outZ1FromZ2);  out1x = row (outZ1FromX);
        out21 = row (outZ2FromZ1);  out22 = row (outZ2FromZ2);  out2x = row (outZ2FromX);
        twice11 = row (twiceZ1FromZ1);  twice12 = row (twiceZ1FromZ2);
        twice21 = row (twiceZ2FromZ1);  twice22 = row (twiceZ2FromZ2);
        first1 = row (z1FromFirstX);  second1 = row (z1FromSecondX);
        first2 = row (z2FromFirstX);  second2 = row (z2FromSecondX);
    }

    explicit TwoSampleStep (const TwoSampleMatrix& m) noexcept
    {
        const auto late = [] (float value) noexcept { return FloatQuad::of (0.0f, 0.0f, value, value); };
        g = FloatQuad::all (m.g);  sum = FloatQuad::all (m.sum);  norm = FloatQuad::all (m.norm);
        out11 = late (m.out11);  out12 = late (m.out12);  out1x = late (m.out1x);
        out21 = late (m.out21);  out22 = late (m.out22);  out2x = late (m.out2x);
        twice11 = FloatQuad::all (m.twice11);  twice12 = FloatQuad::all (m.twice12);
        twice21 = FloatQuad::all (m.twice21);  twice22 = FloatQuad::all (m.twice22);
        first1 = FloatQuad::all (m.first1);  second1 = FloatQuad::all (m.second1);
        first2 = FloatQuad::all (m.first2);  second2 = FloatQuad::all (m.second2);
    }

    /** x = (a n, b n, a n+1, b n+1): the low-, band- and high-pass outputs of both samples;
        the states move on two samples. */
    StateVariableOutputsOf<FloatQuad> step (FloatQuad x, FloatQuad& s1, FloatQuad& s2) const noexcept
    {
        const FloatQuad xFirstUp = quad::lowHalves (FloatQuad::zero(), x);  // (0, 0, a n, b n)
        const FloatQuad xSecond = quad::highHalves (x, x);                  // (a n+1, b n+1, ...)

        // The states of samples n and n + 1, from those of sample n.
        const FloatQuad d1 = quad::lowHalves (s1, s1), d2 = quad::lowHalves (s2, s2);
        const FloatQuad z1 = d1 + ((out11 * d1 + out12 * d2) + out1x * xFirstUp);
        const FloatQuad z2 = d2 + ((out21 * d1 + out22 * d2) + out2x * xFirstUp);

        // The states of sample n + 2, from those of sample n by the squared matrix.
        const FloatQuad n1 = s1 + ((twice11 * s1 + twice12 * s2) + (first1 * x + second1 * xSecond));
        const FloatQuad n2 = s2 + ((twice21 * s1 + twice22 * s2) + (first2 * x + second2 * xSecond));
        s1 = n1;
        s2 = n2;

        // The three outputs as stateVariableStep computes them from the states.
        const FloatQuad hp = ((x - z1 * sum) - z2) * norm;
        const FloatQuad bp = g * hp + z1;
        const FloatQuad lp = g * bp + z2;
        return { lp, bp, hp };
    }

    /** Writes the rows that the first constructor would read this step from. */
    void storeRows (float (*rows)[4]) const noexcept
    {
        const auto row = [rows] (int index, FloatQuad value) noexcept { quad::storeAligned (rows[index], value); };
        row (gRow, g);  row (dampingPlusGRow, sum);  row (normRow, norm);
        row (outZ1FromZ1, out11);  row (outZ1FromZ2, out12);  row (outZ1FromX, out1x);
        row (outZ2FromZ1, out21);  row (outZ2FromZ2, out22);  row (outZ2FromX, out2x);
        row (twiceZ1FromZ1, twice11);  row (twiceZ1FromZ2, twice12);
        row (twiceZ2FromZ1, twice21);  row (twiceZ2FromZ2, twice22);
        row (z1FromFirstX, first1);  row (z1FromSecondX, second1);
        row (z2FromFirstX, first2);  row (z2FromSecondX, second2);
    }

    FloatQuad g, sum, norm, out11, out12, out1x, out21, out22, out2x;
    FloatQuad twice11, twice12, twice21, twice22, first1, second1, first2, second2;
};

/** The three mix weights of two signals, one step per sample and signal as processSample takes
    them; weights that stand still are read once. Lanes as in TwoSampleStep. A weight whose two
    ramps both last through the pairs of samples to come steps in lanes, held in a register:
    each lane adds its ramp's step once per sample, exactly as getNextValue does, and the ramps
    take the last values back before any single sample. Only a ramp that ends within the run
    steps itself, sample by sample. */
struct PairMixRamps
{
    PairMixRamps (SmoothedGain* low0, SmoothedGain* low1, SmoothedGain* band0, SmoothedGain* band1,
                  SmoothedGain* high0, SmoothedGain* high1, size_t numPairs) noexcept
        : owners { { low0, low1 }, { band0, band1 }, { high0, high1 } },
          samplesInLanes ((int) juce::jmin (numPairs * 2, (size_t) std::numeric_limits<int>::max()))
    {
        for (int w = 0; w < 3; ++w)
        {
            const auto& a = ramp (w, 0);
            const auto& b = ramp (w, 1);
            gliding[w] = a.isSmoothing() || b.isSmoothing();
            inLanes[w] = a.getSamplesLeft() >= samplesInLanes && b.getSamplesLeft() >= samplesInLanes && samplesInLanes > 0;

            if (inLanes[w])
            {
                // (., ., a, b): the ramps' present values where the next pair takes them from.
                mix[w] = FloatQuad::of (0.0f, 0.0f, a.getCurrentValue(), b.getCurrentValue());
                steps[w] = FloatQuad::of (a.getStep(), b.getStep(), a.getStep(), b.getStep());
            }
            else
            {
                const auto ta = a.getTargetValue(), tb = b.getTargetValue();
                mix[w] = FloatQuad::of (ta, tb, ta, tb);
            }
        }
    }

    /** The weights of two samples of both signals, mixed into one output. */
    FloatQuad mixTwo (const StateVariableOutputsOf<FloatQuad>& y) noexcept
    {
        for (int w = 0; w < 3; ++w)
        {
            if (inLanes[w])
            {
                const auto first = quad::highHalves (mix[w], mix[w]) + steps[w];
                mix[w] = quad::lowHalves (first, first + steps[w]);
            }
            else if (gliding[w])
            {
                const auto firstA = ramp (w, 0).getNextValue();
                const auto firstB = ramp (w, 1).getNextValue();
                const auto secondA = ramp (w, 0).getNextValue();
                const auto secondB = ramp (w, 1).getNextValue();
                mix[w] = FloatQuad::of (firstA, firstB, secondA, secondB);
            }
        }

        return (mix[0] * y.lowPass + mix[1] * y.bandPass) + mix[2] * y.highPass;
    }

    /** After the pairs: the ramps stepped in lanes take their last values back. */
    void endPairs() noexcept
    {
        for (int w = 0; w < 3; ++w)
        {
            if (inLanes[w])
            {
                ramp (w, 0).advance (samplesInLanes, mix[w].lane (2));
                ramp (w, 1).advance (samplesInLanes, mix[w].lane (3));
                inLanes[w] = false;
            }
        }
    }

    /** The same for one sample of both signals. */
    FloatPair mixOne (const StateVariableOutputsOf<FloatPair>& y) noexcept
    {
        FloatPair weights[3];

        for (int w = 0; w < 3; ++w)
        {
            const auto wa = ramp (w, 0).getNextValue();
            weights[w] = FloatPair::of (wa, ramp (w, 1).getNextValue());
        }

        return weights[0] * y.lowPass + weights[1] * y.bandPass + weights[2] * y.highPass;
    }

    SmoothedGain& ramp (int weight, int signal) const noexcept  { return *owners[weight][signal]; }

    SmoothedGain* owners[3][2];
    int samplesInLanes;
    bool gliding[3], inLanes[3];
    FloatQuad mix[3], steps[3];
};
} // namespace
#endif

void SaturatingMultiModeFilter::processPairInTwoSampleSteps (SaturatingMultiModeFilter& a, size_t channelA, float* dataA,
                                                             SaturatingMultiModeFilter& b, size_t channelB, float* dataB,
                                                             size_t numSamples) noexcept
{
    jassert (channelA < a.s1.size() && channelB < b.s1.size());
    jassert (&a != &b || channelA != channelB);

   #if DRIFT_OWL_SIMD_VECTOR
    if (a.saturate || b.saturate)
   #endif
    {
        a.processChannelSampleBySample (dataA, numSamples, channelA);
        b.processChannelSampleBySample (dataB, numSamples, channelB);
        return;
    }

   #if DRIFT_OWL_SIMD_VECTOR
    // The rows for both signals: one filter's own when the two cores are the same (a stereo
    // stage's two channels), else lanes 0 and 2 from a and lanes 1 and 3 from b.
    const float (*rows)[4] = a.currentTwoSampleLanes();
    alignas (16) float mixedRows[numRows][4];

    if (! (a.g == b.g && a.gPlusK == b.gPlusK && a.h == b.h))
    {
        b.updateTwoSampleLanes();
        const auto firstSignal = quad::bitsAsFloats (IntQuad::of (-1, 0, -1, 0));

        for (int r = 0; r < numRows; ++r)
            quad::storeAligned (mixedRows[r], quad::select (firstSignal, FloatQuad::loadAligned (a.twoSampleLanes[r]),
                                                            FloatQuad::loadAligned (b.twoSampleLanes[r])));

        rows = mixedRows;
    }

    const TwoSampleStep twoSamples (rows);
    const auto ca = (int) channelA, cb = (int) channelB;
    PairMixRamps ramps (a.mixLow.getUnchecked (ca), b.mixLow.getUnchecked (cb), a.mixBand.getUnchecked (ca),
                        b.mixBand.getUnchecked (cb), a.mixHigh.getUnchecked (ca), b.mixHigh.getUnchecked (cb),
                        numSamples / 2);

    // States in lanes 0 (a) and 1 (b).
    FloatQuad s1 = FloatQuad::of (a.s1[channelA], b.s1[channelB], 0.0f, 0.0f);
    FloatQuad s2 = FloatQuad::of (a.s2[channelA], b.s2[channelB], 0.0f, 0.0f);
    size_t i = 0;

    for (; i + 1 < numSamples; i += 2)
    {
        const FloatQuad x = quad::interleaveLow (FloatPair::load (dataA + i).v, FloatPair::load (dataB + i).v);
        const FloatQuad y = ramps.mixTwo (twoSamples.step (x, s1, s2));
        const FloatQuad bySignal = quad::shuffle<0, 2, 1, 3> (y, y); // (a n, a n+1, b n, b n+1)
        quad::storeLowPair (dataA + i, bySignal);
        quad::storeHighPair (dataB + i, bySignal);
    }

    ramps.endPairs();
    auto z1 = FloatPair { s1 }, z2 = FloatPair { s2 };

    if (i < numSamples)
    {
        // The last sample of an odd count by the step itself.
        const auto y = stateVariableStep (FloatPair::of (dataA[i], dataB[i]), FloatPair { twoSamples.g },
                                          FloatPair { twoSamples.sum }, FloatPair { twoSamples.norm }, z1, z2);
        const auto out = ramps.mixOne (y);
        dataA[i] = out.first();
        dataB[i] = out.second();
    }


    // The states settle at the end of the run, as in every form.
    auto endA1 = z1.first(), endA2 = z2.first(), endB1 = z1.second(), endB2 = z2.second();
    settleStates (endA1, endA2);
    settleStates (endB1, endB2);
    a.s1[channelA] = endA1;
    a.s2[channelA] = endA2;
    b.s1[channelB] = endB1;
    b.s2[channelB] = endB2;
   #endif
}

SmoothedGain& SaturatingMultiModeFilter::mixRamp (int weight, size_t channel) const noexcept
{
    const auto& ramps = weight == 0 ? mixLow : (weight == 1 ? mixBand : mixHigh);
    return *ramps.getUnchecked ((int) channel);
}

void SaturatingMultiModeFilter::takeGain (float linearGain, const Coefficients& c) noexcept
{
    gain = linearGain;
    g = c.g;
    k = c.k;
    h = c.h;
    mixTargets = { c.low, c.band, c.high };
    gPlusK = g + k;
    twoSampleLanesValid = false;
}

#if DRIFT_OWL_SIMD_VECTOR
/** processPairFollowingGain's state in vector lanes: the two signals' states and mix weights
    as processPairInTwoSampleSteps keeps them within a call, here kept from run to run, and
    the two filters' ramps retargeted in lanes, with setTargetValue's arithmetic. */
struct SaturatingMultiModeFilter::LanesFollowingGain
{
    LanesFollowingGain (SaturatingMultiModeFilter& filterA, size_t a, SaturatingMultiModeFilter& filterB, size_t b) noexcept
        : first (filterA), second (filterB), channelA (a), channelB (b),
          twoSamples (filterA.currentTwoSampleLanes()),
          s1 (FloatQuad::of (filterA.s1[a], filterB.s1[b], 0.0f, 0.0f)),
          s2 (FloatQuad::of (filterA.s2[a], filterB.s2[b], 0.0f, 0.0f))
    {
        for (int w = 0; w < 3; ++w)
        {
            const auto rampA = filterA.mixRamp (w, a).getRamp(), rampB = filterB.mixRamp (w, b).getRamp();
            values[w] = FloatQuad::of (0.0f, 0.0f, rampA.current, rampB.current);
            steps[w] = FloatQuad::of (rampA.step, rampB.step, rampA.step, rampB.step);
            targets[w] = rampA.target;
            samplesLeft[w] = rampA.samplesLeft;
            rampLength = filterA.mixRamp (w, a).getRampLengthInSamples();
        }
    }

    struct Weights
    {
        FloatQuad low, band, high;
    };

    /** A run between two updates, as one call of processPairInTwoSampleSteps runs it. */
    void run (float* dataA, float* dataB, size_t numSamples) noexcept
    {
        if (numSamples == 0)
            return;

        // A weight that stands still adds a step of 0 to its target (the caller checked that
        // this gives the target's bits).
        const auto weight = [this] (int w) noexcept { return samplesLeft[w] > 0 ? values[w] : FloatQuad::all (targets[w]); };
        const auto stepOf = [this] (int w) noexcept { return samplesLeft[w] > 0 ? steps[w] : FloatQuad::zero(); };
        Weights mix { weight (0), weight (1), weight (2) };
        const Weights rampSteps { stepOf (0), stepOf (1), stepOf (2) };
        FloatQuad z1 = quad::lowHalves (s1, FloatQuad::zero()), z2 = quad::lowHalves (s2, FloatQuad::zero());

        // A low weight that stands at 1 (most types) passes the low-pass signal as it is.
        const auto i = samplesLeft[0] <= 0 && targets[0] == 1.0f
                           ? runPairs<true> (dataA, dataB, numSamples, z1, z2, mix, rampSteps)
                           : runPairs<false> (dataA, dataB, numSamples, z1, z2, mix, rampSteps);

        if (i < numSamples)
            runLastSample (dataA + i, dataB + i, twoSamples, z1, z2, mix, rampSteps);

        // settleStates on both signals at the end of the run.
        settleLaneStates (z1, z2);
        s1 = z1;
        s2 = z2;
        const FloatQuad ends[3] = { mix.low, mix.band, mix.high };

        for (int w = 0; w < 3; ++w)
        {
            if (samplesLeft[w] > 0)
            {
                values[w] = ends[w];
                samplesLeft[w] -= (int32_t) numSamples;
            }
        }
    }

    /** The pairs of samples of a run; returns the samples they took. */
    template <bool lowAtOne>
    size_t runPairs (float* dataA, float* dataB, size_t numSamples, FloatQuad& z1, FloatQuad& z2,
                     Weights& mix, const Weights& rampSteps) const noexcept
    {
        const auto& step = twoSamples;
        auto low = mix.low, band = mix.band, high = mix.high;
        const auto lowStep = rampSteps.low, bandStep = rampSteps.band, highStep = rampSteps.high;
        size_t i = 0;

        const auto advance = [] (FloatQuad& weight, FloatQuad rampStep) noexcept
        {
            const auto next = quad::highHalves (weight, weight) + rampStep;
            weight = quad::lowHalves (next, next + rampStep);
        };

        for (; i + 1 < numSamples; i += 2)
        {
            const FloatQuad x = quad::interleaveLow (FloatPair::load (dataA + i).v, FloatPair::load (dataB + i).v);
            const auto y = step.step (x, z1, z2);

            if constexpr (! lowAtOne)
                advance (low, lowStep);

            advance (band, bandStep);
            advance (high, highStep);

            const FloatQuad lowPart = lowAtOne ? y.lowPass : low * y.lowPass;
            const FloatQuad out = (lowPart + band * y.bandPass) + high * y.highPass;
            const FloatQuad bySignal = quad::shuffle<0, 2, 1, 3> (out, out);
            quad::storeLowPair (dataA + i, bySignal);
            quad::storeHighPair (dataB + i, bySignal);
        }

        mix = { low, band, high };
        return i;
    }

    /** The last sample of an odd run by the step itself; the weights take one step. */
    static void runLastSample (float* a, float* b, const TwoSampleStep& step, FloatQuad& z1, FloatQuad& z2,
                               Weights& mix, const Weights& rampSteps) noexcept
    {
        auto pair1 = FloatPair { z1 }, pair2 = FloatPair { z2 };
        const auto y = stateVariableStep (FloatPair::of (*a, *b), FloatPair { step.g }, FloatPair { step.sum },
                                          FloatPair { step.norm }, pair1, pair2);
        const auto next = [] (FloatQuad& m, FloatQuad rampStep) noexcept
        {
            const auto value = quad::highHalves (m, m) + rampStep;
            m = quad::lowHalves (value, value);
            return FloatPair { value };
        };
        const auto wl = next (mix.low, rampSteps.low);
        const auto wb = next (mix.band, rampSteps.band);
        const auto wh = next (mix.high, rampSteps.high);
        const auto out = wl * y.lowPass + wb * y.bandPass + wh * y.highPass;
        *a = out.first();
        *b = out.second();
        z1 = pair1.v;
        z2 = pair2.v;
    }

    /** Both filters take the gain, as setGain and copyCoefficientsFrom give it to them. */
    void retarget (float linearGain) noexcept
    {
        const auto c = coefficientsForWarp (first.type, first.warp, first.q, linearGain);
        first.takeGain (linearGain, c);
        second.takeGain (linearGain, c);
        twoSamples = TwoSampleStep (twoSampleMatrix (first.g, first.gPlusK, first.h));

        const float newTargets[3] = { c.low, c.band, c.high };

        for (int w = 0; w < 3; ++w)
        {
            if (newTargets[w] != targets[w])
            {
                targets[w] = newTargets[w];
                samplesLeft[w] = rampLength;
                steps[w] = (FloatQuad::all (newTargets[w]) - quad::highHalves (values[w], values[w]))
                         / FloatQuad::all ((float) rampLength);
            }
        }
    }

    /** Hands the states and the ramps back to the filters, and the step of the first's core
        as its two-sample rows where a retarget left them to be made again: the next call
        then loads them instead of deriving the step from the core once more. */
    void finish() noexcept
    {
        if (! first.twoSampleLanesValid)
        {
            twoSamples.storeRows (first.twoSampleLanes);
            first.twoSampleLanesValid = true;
        }

        first.s1[channelA] = s1.lane (0);
        first.s2[channelA] = s2.lane (0);
        second.s1[channelB] = s1.lane (1);
        second.s2[channelB] = s2.lane (1);

        for (int w = 0; w < 3; ++w)
        {
            first.mixRamp (w, channelA).setRamp ({ values[w].lane (2), targets[w], steps[w].lane (0), samplesLeft[w] });
            second.mixRamp (w, channelB).setRamp ({ values[w].lane (3), targets[w], steps[w].lane (1), samplesLeft[w] });
        }
    }

    SaturatingMultiModeFilter& first;
    SaturatingMultiModeFilter& second;
    size_t channelA, channelB;
    TwoSampleStep twoSamples;
    FloatQuad s1, s2;
    /** Per mix weight: the ramps' present values in lanes 2 and 3 and their steps in lanes
        (a, b, a, b), their common target and samples left. */
    FloatQuad values[3], steps[3];
    float targets[3];
    int32_t samplesLeft[3];
    int32_t rampLength = 0;
};
#endif

bool SaturatingMultiModeFilter::canFollowGainInLanes (const SaturatingMultiModeFilter& a, size_t channelA,
                                                      const SaturatingMultiModeFilter& b, size_t channelB,
                                                      size_t numSamples) noexcept
{
    const auto same = a.type == b.type && a.frequency == b.frequency && a.q == b.q && a.gain == b.gain
                   && a.sampleRate == b.sampleRate && a.warp == b.warp && a.g == b.g && a.gPlusK == b.gPlusK && a.h == b.h;
    const auto plain = ! (a.saturate || b.saturate || a.biquadMode || b.biquadMode)
                    && a.frequency == a.warpedFrequency && a.sampleRate == a.warpedRate;

    if (! (same && plain) || numSamples > (size_t) std::numeric_limits<int32_t>::max())
        return false;

    const auto samples = (int32_t) numSamples;
    const auto length = a.mixRamp (0, channelA).getRampLengthInSamples();

    // Every ramp glides through the call or stands still at a target that adding a step of
    // 0 keeps; a retarget starts a glide that lasts through the call.
    for (int w = 0; w < 3; ++w)
    {
        const auto rampA = a.mixRamp (w, channelA).getRamp(), rampB = b.mixRamp (w, channelB).getRamp();
        const auto still = rampA.samplesLeft <= 0;
        const auto kept = rampA.target + 0.0f;

        if (a.mixRamp (w, channelA).getRampLengthInSamples() != length
            || b.mixRamp (w, channelB).getRampLengthInSamples() != length || length < samples || length <= 0
            || rampA.samplesLeft != rampB.samplesLeft || ! (rampA.target == rampB.target)
            || ! (still || rampA.samplesLeft >= samples)
            || (still && std::memcmp (&kept, &rampA.target, sizeof (float)) != 0))
            return false;
    }

    return true;
}

void SaturatingMultiModeFilter::followGainRunByRun (SaturatingMultiModeFilter& a, size_t channelA, float* dataA,
                                                    SaturatingMultiModeFilter& b, size_t channelB, float* dataB,
                                                    size_t numSamples, const float* gains, size_t firstUpdate,
                                                    size_t interval) noexcept
{
    size_t runStart = 0;
    const auto runTo = [&] (size_t end) noexcept
    {
        if (end > runStart)
            processPairInTwoSampleSteps (a, channelA, dataA + runStart, b, channelB, dataB + runStart, end - runStart);

        runStart = end;
    };
    const auto needs = [] (const SaturatingMultiModeFilter& f, float linearGain) noexcept
    {
        return linearGain != f.gain || f.biquadMode;
    };

    for (size_t i = firstUpdate, u = 0; i < numSamples; i += interval, ++u)
    {
        // An update to the gain both filters already have changes nothing, and the run goes
        // on through it.
        if (needs (a, gains[u]) || needs (b, gains[u]))
        {
            runTo (i);

            if (needs (a, gains[u]))
                a.setGain (gains[u]);

            if (needs (b, gains[u]))
                b.copyCoefficientsFrom (a);
        }
    }

    runTo (numSamples);
}

void SaturatingMultiModeFilter::processPairFollowingGain (SaturatingMultiModeFilter& a, size_t channelA, float* dataA,
                                                          SaturatingMultiModeFilter& b, size_t channelB, float* dataB,
                                                          size_t numSamples, const float* gains, size_t firstUpdate,
                                                          size_t interval) noexcept
{
    jassert (interval > 0);
    jassert (channelA < a.s1.size() && channelB < b.s1.size());
    jassert (&a != &b || channelA != channelB);

   #if DRIFT_OWL_SIMD_VECTOR
    if (canFollowGainInLanes (a, channelA, b, channelB, numSamples))
    {
        LanesFollowingGain lanes (a, channelA, b, channelB);
        size_t runStart = 0;

        for (size_t i = firstUpdate, u = 0; i < numSamples; i += interval, ++u)
        {
            if (gains[u] != a.gain)
            {
                lanes.run (dataA + runStart, dataB + runStart, i - runStart);
                runStart = i;
                lanes.retarget (gains[u]);
            }
        }

        lanes.run (dataA + runStart, dataB + runStart, numSamples - runStart);
        lanes.finish();
        return;
    }
   #endif

    followGainRunByRun (a, channelA, dataA, b, channelB, dataB, numSamples, gains, firstUpdate, interval);
}

void SaturatingMultiModeFilter::processCascadePair (SaturatingMultiModeFilter* const* leftStages,
                                                    SaturatingMultiModeFilter* const* rightStages,
                                                    int numStages, float* left, float* right, size_t numSamples) noexcept
{
    constexpr int maximumStages = 8;
    auto steady = numStages <= maximumStages;

    for (int st = 0; st < numStages && steady; ++st)
        steady = ! (leftStages[st]->isMixSmoothing (0) || rightStages[st]->isMixSmoothing (0)
                    || leftStages[st]->saturate || rightStages[st]->saturate);

    if (! steady)
    {
        for (int st = 0; st < numStages; ++st)
            processPair (*leftStages[st], 0, left, *rightStages[st], 0, right, numSamples);

        return;
    }

    // Lane 0 is the left signal, lane 1 the right; every lane computes exactly the steps of
    // processPair, and all the stages' recursions advance together sample by sample.
    FloatPair g[maximumStages], sum[maximumStages], norm[maximumStages];
    FloatPair wl[maximumStages], wb[maximumStages], wh[maximumStages];
    FloatPair z1[maximumStages], z2[maximumStages];

    for (int st = 0; st < numStages; ++st)
    {
        auto& a = *leftStages[st];
        auto& b = *rightStages[st];
        const auto mixA = a.getMixTargets (0), mixB = b.getMixTargets (0);
        g[st] = FloatPair::of (a.g, b.g);
        sum[st] = FloatPair::of (a.gPlusK, b.gPlusK);
        norm[st] = FloatPair::of (a.h, b.h);
        wl[st] = FloatPair::of (mixA.low, mixB.low);
        wb[st] = FloatPair::of (mixA.band, mixB.band);
        wh[st] = FloatPair::of (mixA.high, mixB.high);
        z1[st] = FloatPair::of (a.s1[0], b.s1[0]);
        z2[st] = FloatPair::of (a.s2[0], b.s2[0]);
    }

    for (size_t i = 0; i < numSamples; ++i)
    {
        auto x = FloatPair::of (left[i], right[i]);

        for (int st = 0; st < numStages; ++st)
        {
            const auto y = stateVariableStep (x, g[st], sum[st], norm[st], z1[st], z2[st]);
            x = wl[st] * y.lowPass + wb[st] * y.bandPass + wh[st] * y.highPass;
        }

        left[i] = x.first();
        right[i] = x.second();
    }

    // The end of a run, as processPair ends it.
    for (int st = 0; st < numStages; ++st)
    {
        auto left1 = z1[st].first(), left2 = z2[st].first(), right1 = z1[st].second(), right2 = z2[st].second();
        settleStates (left1, left2);
        settleStates (right1, right2);
        leftStages[st]->s1[0] = left1;
        leftStages[st]->s2[0] = left2;
        rightStages[st]->s1[0] = right1;
        rightStages[st]->s2[0] = right2;
    }
}

void SaturatingMultiModeFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    jassert (numChannels <= s1.size() && static_cast<int> (numChannels) <= mixLow.size());

    if (numChannels == 2)
    {
        processPair (*this, 0, block.getChannelPointer (0), *this, 1, block.getChannelPointer (1), numSamples);
        return;
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
        processChannel (block.getChannelPointer (ch), numSamples, ch);
}

} // namespace juce::tesk
