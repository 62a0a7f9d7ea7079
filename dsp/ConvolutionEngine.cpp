#include "dsp/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <utility>

#include "dsp/FloatQuad.h"
#include "dsp/WideSpectrumProducts.h"
#include "dsp/WideVectors.h"

namespace juce::tesk
{

namespace
{
int nextPowerOfTwoAtLeast (int n) { return juce::nextPowerOfTwo (juce::jmax (1, n)); }

int chooseFftSize (int blockSize, int impulseLength)
{
    // Long impulses with short blocks: a larger transform per partition means fewer partitions.
    return (blockSize <= 128 && impulseLength >= 8192) ? 4 * blockSize : 2 * blockSize;
}

// Products of up to this many spectrum pairs are summed in one pass over the bins.
constexpr int maxPairsPerPass = 16;

// The product layout of the spectra that are multiplied, with h = N/2 bins: per group of four
// bins three vectors side by side, A, B and C (12 floats), and after the groups the real part
// of bin N/2 (its imaginary part is 0). An input spectrum a + ib keeps (a, b, a + b), an
// impulse spectrum c + id keeps (c, d - c, c + d), and sums of products keep (S1, S2, S3): a
// product then takes three multiplications, k1 = c (a + b), k2 = a (d - c), k3 = b (c + d),
// with re = k1 - k3 and im = k1 + k2, each summed on its own. A pair of spectra is read at
// fixed offsets from one place per group, with no address arithmetic per vector.
constexpr int groupFloats = 12;
static_assert (groupFloats == WideSpectrumProducts::groupFloats);
constexpr int lastBinOffset (int h) noexcept { return groupFloats * ((h + 3) / 4); }
constexpr int productLayoutSize (int h) noexcept { return lastBinOffset (h) + 4; }
// The offset of bin b's A (B and C follow at 4 and 8).
constexpr int binOffset (int b) noexcept { return groupFloats * (b / 4) + b % 4; }

// The groups are loaded as aligned vectors (which SSE, unlike NEON, requires): the layouts live
// in vectors of floats, whose storage operator new aligns to __STDCPP_DEFAULT_NEW_ALIGNMENT__.
#if DRIFT_OWL_SIMD_SSE2
static_assert (__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);
#endif

// The three running sums of a product's parts (FloatQuad or float).
template <typename Value>
struct ProductSums
{
    Value s1, s2, s3;
};

template <typename Value, typename Load>
inline ProductSums<Value> product (const float* in, const float* ir, Load&& load) noexcept
{
    return { load (in + 8) * load (ir), load (in) * load (ir + 4), load (in + 4) * load (ir + 8) };
}

template <typename Value, typename Load>
inline void accumulateProduct (ProductSums<Value>& sums, const float* in, const float* ir, Load&& load) noexcept
{
    sums.s1 = sums.s1 + load (in + 8) * load (ir);
    sums.s2 = sums.s2 + load (in) * load (ir + 4);
    sums.s3 = sums.s3 + load (in + 4) * load (ir + 8);
}

// Bins i .. i + Width - 1 of multiplyAccumulatePairs (Width 1, or 4 or 16 as vectors).
template <bool Clear, bool Finish, int Width>
forcedinline void accumulateBins (float* target, const float* sums, const float* const* inputs, const float* const* impulses,
                                  int numPairs, int h, int i) noexcept
{
    constexpr int vectors = Width >= 4 ? Width / 4 : 1;
    constexpr int stride = Width >= 4 ? groupFloats : 0;
    using Value = std::conditional_t<Width >= 4, FloatQuad, float>;
    const auto load = [] (const float* p) noexcept
    {
        if constexpr (Width >= 4)
            return FloatQuad::loadAligned (p);
        else
            return *p;
    };
    const auto store = [] (float* p, Value v) noexcept
    {
        if constexpr (Width >= 4)
            quad::store (p, v);
        else
            *p = v;
    };

    const int offset = binOffset (i);
    ProductSums<Value> part[vectors];
    int pair = 0;

    for (int v = 0; v < vectors; ++v)
    {
        const int o = offset + stride * v;

        if constexpr (Clear)
            part[v] = product<Value> (inputs[0] + o, impulses[0] + o, load);
        else
            part[v] = { load (sums + o), load (sums + o + 4), load (sums + o + 8) };
    }

    if constexpr (Clear)
        pair = 1;

    for (; pair < numPairs; ++pair)
    {
        const float* const in = inputs[pair] + offset;
        const float* const ir = impulses[pair] + offset;

        for (int v = 0; v < vectors; ++v)
            accumulateProduct (part[v], in + stride * v, ir + stride * v, load);
    }

    for (int v = 0; v < vectors; ++v)
    {
        if constexpr (Finish)
        {
            store (target + i + 4 * v, part[v].s1 - part[v].s3);
            store (target + h + i + 4 * v, part[v].s1 + part[v].s2);
        }
        else
        {
            const int o = offset + stride * v;
            store (target + o, part[v].s1);
            store (target + o + 4, part[v].s2);
            store (target + o + 8, part[v].s3);
        }
    }
}

// target = sums + the products of the pairs of input and impulse spectra (product layout,
// h = N/2): as sums in the product layout, or with Finish as the spectrum in the FFT's split
// layout (N + 1 floats). target may be sums. For every bin the pairs are added one after
// another in the given order, so that the result does not depend on how many pairs a pass
// takes; keeping the running sums in registers across the pairs saves loading and storing
// them for each. With Clear there are no sums: they start from the first product.
template <bool Clear, bool Finish>
forcedinline void accumulateLastBin (float* target, const float* sums, const float* const* inputs, const float* const* impulses,
                                     int numPairs, int h) noexcept
{
    const int last = lastBinOffset (h);
    float sum = Clear ? 0.0f : sums[last];
    for (int pair = 0; pair < numPairs; ++pair)
        sum += inputs[pair][last] * impulses[pair][last];
    target[Finish ? 2 * h : last] = sum;
}

#if DRIFT_OWL_SIMD_VECTOR
// multiplyAccumulatePairs for H bins as a constant, its blocks of 16 written out, so that
// every group is read at a fixed offset from the spectra's starts.
template <bool Clear, bool Finish, int H, std::size_t... Block>
void multiplyAccumulatePairsOfSize (float* target, const float* sums, const float* const* inputs, const float* const* impulses,
                                    int numPairs, std::index_sequence<Block...>) noexcept
{
    (accumulateBins<Clear, Finish, 16> (target, sums, inputs, impulses, numPairs, H, 16 * (int) Block), ...);
    accumulateLastBin<Clear, Finish> (target, sums, inputs, impulses, numPairs, H);
}
#endif

template <bool Clear, bool Finish>
void multiplyAccumulatePairs (float* target, const float* sums, const float* const* inputs, const float* const* impulses,
                              int numPairs, int h, [[maybe_unused]] bool wide) noexcept
{
    int i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    // With wide, the bins in blocks of 16 go through WideSpectrumProducts. Without it, the
    // head response's partitions (transforms of 128 and 256 points) take copies of the loops
    // with their sizes as constants.
    if (wide)
        i = WideSpectrumProducts::accumulate (target, sums, inputs, impulses, numPairs, h, Clear, Finish);
    else if (h == 64)
        return multiplyAccumulatePairsOfSize<Clear, Finish, 64> (target, sums, inputs, impulses, numPairs, std::make_index_sequence<4>());
    else if (h == 128)
        return multiplyAccumulatePairsOfSize<Clear, Finish, 128> (target, sums, inputs, impulses, numPairs, std::make_index_sequence<8>());

    for (; i + 16 <= h; i += 16)
        accumulateBins<Clear, Finish, 16> (target, sums, inputs, impulses, numPairs, h, i);

    for (; i + 4 <= h; i += 4)
        accumulateBins<Clear, Finish, 4> (target, sums, inputs, impulses, numPairs, h, i);
   #endif

    for (; i < h; ++i)
        accumulateBins<Clear, Finish, 1> (target, sums, inputs, impulses, numPairs, h, i);

    accumulateLastBin<Clear, Finish> (target, sums, inputs, impulses, numPairs, h);
}

// A spectrum in the FFT's split layout (N + 1 floats) into the product layout, with the third
// vector of each group from the first two as (a, b, a + b) for an input, or as
// (c, d - c, c + d) for an impulse.
template <bool Impulse>
void toProductLayout (const float* split, float* layout, int h) noexcept
{
    int i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    for (float* group = layout; i + 4 <= h; i += 4, group += groupFloats)
    {
        const FloatQuad re = FloatQuad::load (split + i), im = FloatQuad::load (split + h + i);
        quad::store (group, re);
        quad::store (group + 4, Impulse ? im - re : im);
        quad::store (group + 8, re + im);
    }
   #endif

    for (; i < h; ++i)
    {
        const float re = split[i], im = split[h + i];
        float* const bin = layout + binOffset (i);
        bin[0] = re;
        bin[4] = Impulse ? im - re : im;
        bin[8] = re + im;
    }

    layout[lastBinOffset (h)] = split[2 * h];
}
} // namespace

ConvolutionEngine::ConvolutionEngine (const float* samples, int numSamples, int maxBlockSize, bool timeSliced)
    : blockSize (nextPowerOfTwoAtLeast (maxBlockSize)),
      fftSize (chooseFftSize (blockSize, numSamples)),
      fftObject (std::make_unique<FFT> (juce::roundToInt (std::log2 ((double) fftSize)))),
      numSegments (juce::jmax (0, numSamples) / (fftSize - blockSize) + 1),
      numInputSegments (fftSize == 4 * blockSize ? 3 * numSegments : numSegments),
      wideProducts (WideVectors::available())
{
    const auto n = (size_t) fftSize;
    const auto layoutSize = (size_t) productLayoutSize (fftSize / 2);
    bufferInput.assign (n, 0.0f);
    bufferOutput.assign (2 * n, 0.0f);
    bufferTempOutput.assign (layoutSize, 0.0f);
    bufferOverlap.assign (n, 0.0f);
    bufferSpectrum.assign (n + 2, 0.0f);
    bufferWork.assign (2 * n, 0.0f);

    if (timeSliced)
    {
        sliceInput.assign ((size_t) blockSize / 2, 0.0f);
        sliceWork.assign ((size_t) blockSize / 2, 0.0f);
        sliceOutput.assign ((size_t) blockSize, 0.0f);
    }

    buffersInputSegments.assign ((size_t) numInputSegments, Buffer (layoutSize, 0.0f));
    buffersImpulseSegments.assign ((size_t) numSegments, Buffer (layoutSize, 0.0f));

    const int partition = fftSize - blockSize;
    Buffer padded (n);

    for (int s = 0; s < numSegments; ++s)
    {
        auto& segment = buffersImpulseSegments[(size_t) s];
        const int offset = s * partition;
        std::fill (padded.begin(), padded.end(), 0.0f);

        // An impulse without samples convolves as a unit impulse.
        if (s == 0)
            padded[0] = 1.0f;

        const int count = juce::jmin (partition, numSamples - offset);
        if (count > 0)
            std::copy (samples + offset, samples + offset + count, padded.begin());

        fftObject->performRealForwardToSplit (padded.data(), bufferSpectrum.data(), bufferWork.data());

        // The inverse transform's factor 1 / N, a power of two, is applied here once instead
        // of to every block's output: exact either way.
        juce::FloatVectorOperations::multiply (bufferSpectrum.data(), 1.0f / (float) fftSize, fftSize + 1);
        toProductLayout<true> (bufferSpectrum.data(), segment.data(), fftSize / 2);
    }

    reset();
}

void ConvolutionEngine::reset() noexcept
{
    std::fill (bufferInput.begin(), bufferInput.end(), 0.0f);
    std::fill (bufferOverlap.begin(), bufferOverlap.end(), 0.0f);
    std::fill (bufferTempOutput.begin(), bufferTempOutput.end(), 0.0f);
    std::fill (bufferOutput.begin(), bufferOutput.end(), 0.0f);

    for (auto& segment : buffersInputSegments)
        std::fill (segment.begin(), segment.end(), 0.0f);

    currentSegment = 0;
    inputDataPos = 0;

    if (! sliceInput.empty())
    {
        std::fill (sliceInput.begin(), sliceInput.end(), 0.0f);
        std::fill (sliceWork.begin(), sliceWork.end(), 0.0f);
        std::fill (sliceOutput.begin(), sliceOutput.end(), 0.0f);
        slicePosition = 0;
        samplesIntoHalfBlock = 0;
        tailSegmentsPerStep = 1;
        nextTailSegment = 1;
        stage = 0;
        runStage (0, juce::jmin (blockSize - inputDataPos, blockSize / 2));
        stage = 1;
    }
}

// The spectrum of the block so far into bufferSpectrum, ready for the inverse transform: the
// tail's sums plus the newest input spectrum times the first impulse partition.
void ConvolutionEngine::spectrumIntoOutput() noexcept
{
    accumulatePartitions (bufferTempOutput.data(), bufferTempOutput.data(), 1, 0, true, bufferSpectrum.data());
}

void ConvolutionEngine::inverseTransformOutput() noexcept
{
    fftObject->performRealInverseFromSplitUnscaled (bufferSpectrum.data(), bufferOutput.data(), bufferWork.data());
}

// The spectrum of the block's samples (the first blockSize of fftSize, the rest silent) in the
// product layout.
void ConvolutionEngine::transformIntoCurrentSegment (const float* block) noexcept
{
    fftObject->performRealForwardToSplit (block, bufferSpectrum.data(), bufferWork.data(), true);
    toProductLayout<false> (bufferSpectrum.data(), buffersInputSegments[(size_t) currentSegment].data(), fftSize / 2);
}

void ConvolutionEngine::accumulateTail (float* target, int first, int count, bool clearTarget) const noexcept
{
    accumulatePartitions (target, clearTarget ? nullptr : target, first, count, false, nullptr);
}

// Sums (in the product layout) of the products of the older input spectra with the impulse
// partitions first.. (at most count of them) and, with withNewest, of the newest input
// spectrum with the first partition, added last, on top of sums (none when null). Into
// target, or with a spectrum given, the total into it in the split layout; target then only
// holds the sums of a pass that did not take all the pairs (and sums, when not target, are
// left as they are). Partition j meets the input spectrum of j blocks ago.
void ConvolutionEngine::accumulatePartitions (float* target, const float* sums, int first, int count, bool withNewest,
                                              float* spectrum) const noexcept
{
    const int step = numInputSegments / numSegments;
    const int h = fftSize / 2;
    const int end = juce::jmin (numSegments, first + juce::jmax (0, count));
    int index = (currentSegment + first * step) % numInputSegments;

    const float* inputs[maxPairsPerPass];
    const float* impulses[maxPairsPerPass];
    int numPairs = 0;

    const auto flush = [&] (bool last)
    {
        if (last && spectrum != nullptr)
        {
            if (sums == nullptr)
                multiplyAccumulatePairs<true, true> (spectrum, spectrum, inputs, impulses, numPairs, h, wideProducts);
            else
                multiplyAccumulatePairs<false, true> (spectrum, sums, inputs, impulses, numPairs, h, wideProducts);
        }
        else
        {
            if (sums == nullptr)
                multiplyAccumulatePairs<true, false> (target, target, inputs, impulses, numPairs, h, wideProducts);
            else
                multiplyAccumulatePairs<false, false> (target, sums, inputs, impulses, numPairs, h, wideProducts);

            sums = target;
        }

        numPairs = 0;
    };

    const auto add = [&] (const Buffer& input, const Buffer& impulse)
    {
        if (numPairs == maxPairsPerPass)
            flush (false);

        inputs[numPairs] = input.data();
        impulses[numPairs] = impulse.data();
        ++numPairs;
    };

    const Buffer* const inputSegments = buffersInputSegments.data();
    const Buffer* const impulseSegments = buffersImpulseSegments.data();

    for (int j = first; j < end; ++j)
    {
        add (inputSegments[index], impulseSegments[j]);
        index += step;
        if (index >= numInputSegments)
            index -= numInputSegments;
    }

    if (withNewest)
        add (inputSegments[currentSegment], impulseSegments[0]);

    jassert (spectrum == nullptr || numPairs > 0);

    if (numPairs > 0)
        flush (true);
    else if (sums == nullptr)
        std::fill (target, target + productLayoutSize (h), 0.0f);
    else if (sums != target)
        std::copy (sums, sums + productLayoutSize (h), target);
}

void ConvolutionEngine::endBlock() noexcept
{
    // Samples are only ever written below blockSize; the rest of bufferInput stays silent.
    std::fill (bufferInput.begin(), bufferInput.begin() + blockSize, 0.0f);

    const int extra = fftSize - 2 * blockSize;
    if (extra > 0)
        juce::FloatVectorOperations::add (bufferOutput.data() + blockSize, bufferOverlap.data() + blockSize, extra);

    std::copy (bufferOutput.begin() + blockSize, bufferOutput.begin() + fftSize, bufferOverlap.begin());
}

void ConvolutionEngine::advanceBlockPosition (int numSamples) noexcept
{
    inputDataPos += numSamples;

    if (inputDataPos == blockSize)
    {
        inputDataPos = 0;
        currentSegment = (currentSegment > 0 ? currentSegment : numInputSegments) - 1;
    }
}

void ConvolutionEngine::processSamples (const float* input, float* output, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int p = inputDataPos;
        const int n = juce::jmin (numSamples - done, blockSize - p);

        if (p == 0 && n == blockSize && fftSize == 2 * blockSize)
        {
            // A whole block in one call: its samples are the lower half of the transform as
            // they stand, and no later call of the block needs the tail's sum on its own.
            transformIntoCurrentSegment (input + done);
            accumulatePartitions (bufferTempOutput.data(), nullptr, 1, numSegments, true, bufferSpectrum.data());
        }
        else
        {
            std::copy (input + done, input + done + n, bufferInput.begin() + p);
            transformIntoCurrentSegment (bufferInput.data());

            if (p == 0)
                accumulateTail (bufferTempOutput.data(), 1, numSegments, true);

            spectrumIntoOutput();
        }

        inverseTransformOutput();

        juce::FloatVectorOperations::add (output + done, bufferOutput.data() + p, bufferOverlap.data() + p, n);

        if (p + n == blockSize)
            endBlock();

        advanceBlockPosition (n);
        done += n;
    }
}

void ConvolutionEngine::processSamplesWithAddedLatency (const float* input, float* output, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const int p = inputDataPos;
        const int n = juce::jmin (numSamples - done, blockSize - p);

        std::copy (input + done, input + done + n, bufferInput.begin() + p);
        std::copy (bufferOutput.begin() + p, bufferOutput.begin() + p + n, output + done);

        if (p + n == blockSize)
        {
            transformIntoCurrentSegment (bufferInput.data());
            accumulateTail (bufferTempOutput.data(), 1, numSegments, true);
            spectrumIntoOutput();
            inverseTransformOutput();
            juce::FloatVectorOperations::add (bufferOutput.data(), bufferOverlap.data(), blockSize);
            endBlock();
        }

        advanceBlockPosition (n);
        done += n;
    }
}

void ConvolutionEngine::runStage (int stageNumber, int chunkLength) noexcept
{
    const int p = inputDataPos;

    switch (stageNumber)
    {
        case 0:
            std::copy (sliceWork.begin(), sliceWork.begin() + chunkLength, bufferInput.begin() + p);
            transformIntoCurrentSegment (bufferInput.data());
            break;

        case 1:
            if (p == 0)
            {
                accumulateTail (bufferTempOutput.data(), nextTailSegment,
                                juce::jmin (tailSegmentsPerStep, numSegments - nextTailSegment), nextTailSegment == 1);
            }
            break;

        case 2:
            spectrumIntoOutput();
            break;

        case 3:
            inverseTransformOutput();
            break;

        case 4:
            juce::FloatVectorOperations::add (bufferOutput.data() + p, bufferOverlap.data() + p, chunkLength);
            std::copy (bufferOutput.begin() + p, bufferOutput.begin() + p + chunkLength, sliceWork.begin());
            if (p + chunkLength == blockSize)
                endBlock();
            break;

        default:
            break;
    }
}

void ConvolutionEngine::processSamplesTimeSliced (const float* input, float* output, int numSamples) noexcept
{
    if (sliceInput.empty())
        return;

    const int half = blockSize / 2;

    for (int done = 0; done < numSamples;)
    {
        const int boundary = slicePosition < half ? half : blockSize;
        const int n = juce::jmin (numSamples - done, boundary - slicePosition);

        std::copy (input + done, input + done + n, sliceInput.begin() + slicePosition % half);
        std::copy (sliceOutput.begin() + slicePosition, sliceOutput.begin() + slicePosition + n, output + done);

        const int chunkLength = juce::jmin (half, blockSize - inputDataPos);

        if ((slicePosition + n) % half != 0)
        {
            if (stage == 1)
            {
                // Spread the remaining tail partitions over what is left of the half block,
                // with a safety factor of 1.5 and a margin of max(n, H/32) samples.
                const int room = half - juce::jmax (n, half / 32) - samplesIntoHalfBlock;
                int perStep = 1;
                if (room > 0)
                    perStep = juce::roundToInt (1.5 * std::ceil (((double) n / (double) room)
                                                                 * (double) (numSegments - nextTailSegment - 1)));
                tailSegmentsPerStep = juce::jmax (1, perStep);
            }

            samplesIntoHalfBlock += n;
            runStage (stage, chunkLength);

            if (stage == 1)
            {
                if (inputDataPos != 0)
                {
                    stage = 2;
                }
                else
                {
                    nextTailSegment += juce::jmin (tailSegmentsPerStep, numSegments - nextTailSegment);
                    if (nextTailSegment >= numSegments)
                        stage = 2;
                }
            }
            else if (stage < 5)
            {
                ++stage;
            }
        }
        else
        {
            if (stage == 1 && inputDataPos == 0)
            {
                tailSegmentsPerStep = numSegments;
                runStage (1, chunkLength);
            }

            for (int s = juce::jmax (stage, 2); s <= 4; ++s)
                runStage (s, chunkLength);

            advanceBlockPosition (chunkLength);

            if (slicePosition + n == half)
                std::copy (sliceWork.begin(), sliceWork.end(), sliceOutput.begin() + half);
            else
                std::copy (sliceWork.begin(), sliceWork.end(), sliceOutput.begin());

            std::copy (sliceInput.begin(), sliceInput.end(), sliceWork.begin());
            std::fill (sliceInput.begin(), sliceInput.end(), 0.0f);

            samplesIntoHalfBlock = 0;
            tailSegmentsPerStep = 1;
            nextTailSegment = 1;
            stage = 0;
            runStage (0, juce::jmin (half, blockSize - inputDataPos));
            stage = 1;
        }

        slicePosition += n;
        if (slicePosition == blockSize)
            slicePosition = 0;
        done += n;
    }
}

} // namespace juce::tesk
