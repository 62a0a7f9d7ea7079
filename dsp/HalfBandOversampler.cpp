/*
 * Runs a cascade of half-band FIR stages that double the rate on the way up and halve it on the
 * way down. With no stages, it copies into and out of one buffer instead. processSamplesUp feeds
 * the caller's block through each stage's upsample into that stage's buffer, and the caller works
 * in place on the last stage's buffer. processSamplesDown then walks the stages in reverse: each
 * downsample writes into the previous stage's buffer, and the first writes into the caller's
 * block. Each HalfBand keeps its unfinished input tail per channel in front of the incoming block,
 * so its pair sums read one contiguous run. initProcessing must come before any block, and no
 * block may exceed the size it was given, because every history, delay line and sum array is sized
 * from it.
 */
#include "dsp/HalfBandOversampler.h"

#include <cstring>

#include "dsp/FloatQuad.h"
#include "dsp/SymmetricPairSums.h"
#include "dsp/WidePairSums.h"
#include "dsp/WideVectors.h"

namespace juce::tesk
{

void HalfBandOversampler::HalfBand::design (float normalisedTransitionWidth, float stopbandDb, size_t channels)
{
    // Example: an 11-tap design has half 5, pair taps 0, 2 and 4 (mirrored by the equal taps 10, 8
    // and 6), centre tap 5, M 6 and centreIndex 3.
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (normalisedTransitionWidth, stopbandDb);
    const auto* taps = coefficients->getRawCoefficients();
    order = (int) coefficients->getFilterOrder();
    length = (size_t) order + 1;

    // The designs have an odd number of taps with the centre tap at an odd index, so the
    // inputs that meet nonzero taps are those at even indices.
    jassert (length % 2 == 1 && (length / 2) % 2 == 1);

    const auto half = length / 2;
    pairTaps.clear();

    // Because half is odd, k stops at half - 1, the last even index below the centre.
    for (size_t k = 0; k < half; k += 2)
        pairTaps.push_back (taps[k]);

    centreTap = taps[half];
    historyLength = (length + 1) / 2;
    centreIndex = (half + 1) / 2;
    numChannels = channels;
    // Chosen once here; sumPairs reads it on every block.
    wideSums = WideVectors::available();
}

void HalfBandOversampler::HalfBand::allocate (size_t maximumInputs)
{
    // M - 1 carried-over inputs plus the largest block. load, keep and the direct writes in
    // downsample all rely on no block exceeding maximumInputs.
    capacity = historyLength - 1 + maximumInputs;
    history.assign (capacity * numChannels, 0.0f);
}

void HalfBandOversampler::HalfBand::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
}

float* HalfBandOversampler::HalfBand::load (size_t channel, const float* input, float gain, size_t n) noexcept
{
    // Each channel owns a slice of capacity floats, and new inputs land after the M - 1 kept from
    // the last block.
    auto* h = history.data() + capacity * channel;
    auto* newest = h + historyLength - 1;

    // The gain is applied as inputs enter, so the sums need no extra multiply; upsample passes 2,
    // the gain that interpolation by 2 needs to keep the input's level.
    for (size_t i = 0; i < n; ++i)
        newest[i] = gain * input[i];

    return h;
}

void HalfBandOversampler::HalfBand::sumPairs (const float* h, size_t n, float* sums) const noexcept
{
    const auto last = historyLength - 1;
    const auto numPairs = pairTaps.size();
    const auto* taps = pairTaps.data();
    size_t i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    // run returns how many outputs it finished, so the four-lane and scalar passes start where it
    // stopped.
    i = wideSums ? WidePairSums::run (h, n, last, taps, numPairs, sums) : 0;
    // What is left of a block of eight, or all with four lanes
    i += sumSymmetricPairs<FloatQuad> (h + i, n - i, last, taps, numPairs, sums + i);
   #endif

    // The scalar remainder, or the whole block when the vector paths are compiled out.
    for (; i < n; ++i)
    {
        auto out = 0.0f;

        // Symmetric taps let each pair of inputs equidistant from the centre be added first and
        // multiplied once.
        for (size_t j = 0; j < numPairs; ++j)
            out += (h[i + j] + h[i + last - j]) * taps[j];

        sums[i] = out;
    }
}

void HalfBandOversampler::HalfBand::keep (float* h, size_t n) const noexcept
{
    // Moves the newest M - 1 of the M - 1 + n values to the front. memmove is needed because the
    // ranges overlap when n < M - 1.
    std::memmove (h, h + n, (historyLength - 1) * sizeof (float));
}

float HalfBandOversampler::Stage::getLatencyInSamples() const noexcept
{
    // Each filter delays by half its order at the stage's doubled rate; e.g. orders 30 and 20 give
    // 25 samples there.
    return static_cast<float> (up.order + down.order) * 0.5f;
}

void HalfBandOversampler::Stage::upsample (const juce::dsp::AudioBlock<const float>& input) noexcept
{
    const auto numSamples = input.getNumSamples();
    const auto centreTap = up.centreTap;

    for (size_t channel = 0; channel < input.getNumChannels(); ++channel)
    {
        auto* out = buffer.getWritePointer ((int) channel);
        // Only the input's channels are run; the buffer's other channels keep what they held.
        auto* h = up.load (channel, input.getChannelPointer (channel), 2.0f, numSamples);
        const auto* centre = h + up.centreIndex;
        up.sumPairs (h, numSamples, sums.data());
        size_t i = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        // Even outputs are the pair sums, odd ones the centre tap's products, interleaved.
        const auto tap = FloatQuad::all (centreTap);

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto even = FloatQuad::load (sums.data() + i);
            const auto odd = quad::mul (FloatQuad::load (centre + i), tap);
            quad::store (out + (i << 1), quad::interleaveLow (even, odd));
            quad::store (out + (i << 1) + 4, quad::interleaveHigh (even, odd));
        }
       #endif

        for (; i < numSamples; ++i)
        {
            out[i << 1] = sums[i];
            out[(i << 1) + 1] = centre[i] * centreTap;
        }

        // Must follow the loop that reads centre, since keep overwrites the front of h.
        up.keep (h, numSamples);
    }
}

void HalfBandOversampler::Stage::downsample (juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numSamples = output.getNumSamples();
    const auto centreTap = down.centreTap;

    for (size_t channel = 0; channel < output.getNumChannels(); ++channel)
    {
        const auto* in = buffer.getReadPointer ((int) channel);
        auto* samples = output.getChannelPointer (channel);

        // The even inputs go to the filter's history, the odd ones to the centre tap's delay
        // line, whose first oddLength values are the last block's newest.
        auto* h = down.history.data() + down.capacity * channel;
        // The evens are written straight into the history rather than through load, because they
        // come from a strided split of the input.
        auto* evens = h + down.historyLength - 1;
        auto* odd = oddDelay.data() + oddCapacity * channel;
        auto* odds = odd + oddLength;
        size_t i = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        for (; i + 4 <= numSamples; i += 4)
        {
            // a and b hold inputs 2i .. 2i + 7; the even shuffle gives 2i, 2i + 2, 2i + 4 and 2i +
            // 6, the odd one the others.
            const auto a = FloatQuad::load (in + (i << 1));
            const auto b = FloatQuad::load (in + (i << 1) + 4);
            quad::store (evens + i, quad::shuffle<0, 2, 0, 2> (a, b));
            quad::store (odds + i, quad::shuffle<1, 3, 1, 3> (a, b));
        }
       #endif

        for (; i < numSamples; ++i)
        {
            evens[i] = in[i << 1];
            odds[i] = in[(i << 1) + 1];
        }

        down.sumPairs (h, numSamples, sums.data());
        i = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        const auto tap = FloatQuad::all (centreTap);

        for (; i + 4 <= numSamples; i += 4)
            quad::store (samples + i, quad::add (FloatQuad::load (sums.data() + i), quad::mul (FloatQuad::load (odd + i), tap)));
       #endif

        for (; i < numSamples; ++i)
            samples[i] = sums[i] + odd[i] * centreTap;

        down.keep (h, numSamples);
        // Keeps the newest oddLength odd inputs in front for the next block.
        std::memmove (odd, odd + numSamples, oddLength * sizeof (float));
    }
}

HalfBandOversampler::HalfBandOversampler (size_t newNumChannels, size_t numStages)
    : numChannels (newNumChannels)
{
    jassert (numChannels > 0 && numStages <= 3);
    stages.resize (numStages);

    for (size_t n = 0; n < numStages; ++n)
    {
        auto& stage = stages[n];
        // The first stage gets half the later stages' transition width (0.06 up, 0.075 down), and
        // the stopband loosens by 8 dB per stage, e.g. -70, -62, -54 dB going up.
        const auto twUp   = 0.12f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.15f * (n == 0 ? 0.5f : 1.0f);
        stage.up.design (twUp, -70.0f + 8.0f * (float) n, numChannels);
        stage.down.design (twDown, -60.0f + 8.0f * (float) n, numChannels);
        // With half odd this equals the down filter's centreIndex; e.g. 11 taps give 3 for both,
        // so the odd inputs meet the centre tap at the same offset as the evens.
        stage.oddLength = (stage.down.length / 2) / 2 + 1;
        factor *= 2;
    }
}

void HalfBandOversampler::initProcessing (size_t maximumNumberOfSamplesBeforeOversampling)
{
    auto numSamples = maximumNumberOfSamplesBeforeOversampling;
    passThrough.setSize ((int) numChannels, (int) numSamples, false, false, true);

    for (auto& stage : stages)
    {
        stage.up.allocate (numSamples);
        numSamples *= 2;
        stage.buffer.setSize ((int) numChannels, (int) numSamples, false, false, true);
        // The up filter takes numSamples inputs at the stage's input rate, and the down filter
        // makes as many outputs from twice that; sums serves both.
        stage.down.allocate (numSamples / 2);
        stage.oddCapacity = stage.oddLength + numSamples / 2;
        stage.oddDelay.assign (stage.oddCapacity * numChannels, 0.0f);
        stage.sums.assign (numSamples / 2, 0.0f);
    }

    reset();
}

void HalfBandOversampler::reset() noexcept
{
    passThrough.clear();

    for (auto& stage : stages)
    {
        stage.buffer.clear();
        stage.up.reset();
        stage.down.reset();
        std::fill (stage.oddDelay.begin(), stage.oddDelay.end(), 0.0f);
    }
}

float HalfBandOversampler::getLatencyInSamples() const noexcept
{
    auto latency = 0.0f;
    size_t order = 1;

    for (auto& stage : stages)
    {
        order *= 2;
        // order is the stage's rate relative to the base, so a stage's 25 samples at twice the
        // base rate add 12.5.
        latency += stage.getLatencyInSamples() / static_cast<float> (order);
    }

    return latency;
}

juce::dsp::AudioBlock<float> HalfBandOversampler::processSamplesUp (const juce::dsp::AudioBlock<const float>& inputBlock) noexcept
{
    const auto numSamples = inputBlock.getNumSamples();

    if (stages.empty())
    {
        auto block = juce::dsp::AudioBlock<float> (passThrough).getSubBlock (0, numSamples);
        block.copyFrom (inputBlock);
        return block;
    }

    stages.front().upsample (inputBlock);
    auto block = juce::dsp::AudioBlock<float> (stages.front().buffer).getSubBlock (0, numSamples * 2);

    for (size_t n = 1; n < stages.size(); ++n)
    {
        stages[n].upsample (block);
        // Each stage's output block is the next stage's input, and it spans all prepared channels.
        block = juce::dsp::AudioBlock<float> (stages[n].buffer).getSubBlock (0, block.getNumSamples() * 2);
    }

    return block;
}

void HalfBandOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& outputBlock) noexcept
{
    if (stages.empty())
    {
        outputBlock.copyFrom (juce::dsp::AudioBlock<float> (passThrough).getSubBlock (0, outputBlock.getNumSamples()));
        return;
    }

    // The sample count at the last stage's input rate; e.g. three stages and 64 output samples
    // start at 256.
    auto numSamples = outputBlock.getNumSamples() << (stages.size() - 1);

    // Stage n reads its own buffer and writes the halved result into stage n - 1's buffer, which
    // that stage reads next.
    for (auto n = stages.size() - 1; n > 0; --n)
    {
        auto block = juce::dsp::AudioBlock<float> (stages[n - 1].buffer).getSubBlock (0, numSamples);
        stages[n].downsample (block);
        numSamples /= 2;
    }

    stages.front().downsample (outputBlock);
}

} // namespace juce::tesk
