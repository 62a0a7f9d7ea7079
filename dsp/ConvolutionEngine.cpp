#include "dsp/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>

#include "dsp/FloatQuad.h"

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

// One complex multiply-accumulate as every form of the sum below computes it.
template <typename Value>
inline void accumulateProduct (Value& re, Value& im, Value inRe, Value inIm, Value irRe, Value irIm) noexcept
{
    re = (re + inRe * irRe) - inIm * irIm;
    im = (im + inRe * irIm) + inIm * irRe;
}

#if DRIFT_OWL_SIMD_VECTOR
// Bins i .. i + 15 of multiplyAccumulatePairs: eight independent running sums hide the
// latency of each sum's chain of additions.
template <bool Clear>
inline void accumulateSixteenBins (float* target, const float* sums, const float* const* inputs, const float* const* impulses,
                                   int numPairs, int h, int i) noexcept
{
    constexpr int vectors = 4;
    FloatQuad re[vectors], im[vectors];
    int pair = 0;

    if constexpr (Clear)
    {
        // The first product starts the sums, as it would from a cleared target.
        const float* const in = inputs[0] + i;
        const float* const ir = impulses[0] + i;

        for (int v = 0; v < vectors; ++v)
        {
            const FloatQuad inRe = FloatQuad::load (in + 4 * v), inIm = FloatQuad::load (in + h + 4 * v);
            const FloatQuad irRe = FloatQuad::load (ir + 4 * v), irIm = FloatQuad::load (ir + h + 4 * v);
            re[v] = inRe * irRe - inIm * irIm;
            im[v] = inRe * irIm + inIm * irRe;
        }

        pair = 1;
    }
    else
    {
        for (int v = 0; v < vectors; ++v)
        {
            re[v] = FloatQuad::load (sums + i + 4 * v);
            im[v] = FloatQuad::load (sums + h + i + 4 * v);
        }
    }

    for (; pair < numPairs; ++pair)
    {
        const float* const in = inputs[pair] + i;
        const float* const ir = impulses[pair] + i;

        for (int v = 0; v < vectors; ++v)
            accumulateProduct (re[v], im[v], FloatQuad::load (in + 4 * v), FloatQuad::load (in + h + 4 * v),
                               FloatQuad::load (ir + 4 * v), FloatQuad::load (ir + h + 4 * v));
    }

    for (int v = 0; v < vectors; ++v)
    {
        quad::store (target + i + 4 * v, re[v]);
        quad::store (target + h + i + 4 * v, im[v]);
    }
}

// Bins i .. i + 3 of multiplyAccumulatePairs.
template <bool Clear>
inline void accumulateFourBins (float* target, const float* sums, const float* const* inputs, const float* const* impulses,
                                int numPairs, int h, int i) noexcept
{
    FloatQuad re = Clear ? FloatQuad::zero() : FloatQuad::load (sums + i);
    FloatQuad im = Clear ? FloatQuad::zero() : FloatQuad::load (sums + h + i);

    for (int pair = 0; pair < numPairs; ++pair)
    {
        const float* const in = inputs[pair];
        const float* const ir = impulses[pair];
        accumulateProduct (re, im, FloatQuad::load (in + i), FloatQuad::load (in + h + i),
                           FloatQuad::load (ir + i), FloatQuad::load (ir + h + i));
    }

    quad::store (target + i, re);
    quad::store (target + h + i, im);
}
#endif

// Bin i of multiplyAccumulatePairs.
template <bool Clear>
inline void accumulateBin (float* target, const float* sums, const float* const* inputs, const float* const* impulses,
                           int numPairs, int h, int i) noexcept
{
    float re = Clear ? 0.0f : sums[i], im = Clear ? 0.0f : sums[h + i];

    for (int pair = 0; pair < numPairs; ++pair)
    {
        const float* const in = inputs[pair];
        const float* const ir = impulses[pair];
        accumulateProduct (re, im, in[i], in[h + i], ir[i], ir[h + i]);
    }

    target[i] = re;
    target[h + i] = im;
}

// target = sums + the sum over the pairs of input x impulse, in the split layout with h = N/2
// (N + 1 floats; target may be sums). For every bin the pairs are added one after another in
// the given order, each as
//   re = (re + inRe imRe) - inIm imIm,  im = (im + inRe imIm) + inIm imRe,
// so the sums are the same as multiply-accumulating the pairs one at a time; keeping the
// running sums in registers across the pairs saves loading and storing the target for each.
// With Clear there are no sums: they start from the first product, as they would from zeros.
template <bool Clear>
void multiplyAccumulatePairs (float* target, const float* sums, const float* const* inputs, const float* const* impulses,
                              int numPairs, int h) noexcept
{
    int i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    for (; i + 16 <= h; i += 16)
        accumulateSixteenBins<Clear> (target, sums, inputs, impulses, numPairs, h, i);

    for (; i + 4 <= h; i += 4)
        accumulateFourBins<Clear> (target, sums, inputs, impulses, numPairs, h, i);
   #endif

    for (; i < h; ++i)
        accumulateBin<Clear> (target, sums, inputs, impulses, numPairs, h, i);

    // The real part of bin N/2
    float last = Clear ? 0.0f : sums[2 * h];
    for (int pair = 0; pair < numPairs; ++pair)
        last += inputs[pair][2 * h] * impulses[pair][2 * h];
    target[2 * h] = last;
}
} // namespace

ConvolutionEngine::ConvolutionEngine (const float* samples, int numSamples, int maxBlockSize, bool timeSliced)
    : blockSize (nextPowerOfTwoAtLeast (maxBlockSize)),
      fftSize (chooseFftSize (blockSize, numSamples)),
      fftObject (std::make_unique<FFT> (juce::roundToInt (std::log2 ((double) fftSize)))),
      numSegments (juce::jmax (0, numSamples) / (fftSize - blockSize) + 1),
      numInputSegments (fftSize == 4 * blockSize ? 3 * numSegments : numSegments)
{
    const auto n = (size_t) fftSize;
    bufferInput.assign (n, 0.0f);
    bufferOutput.assign (n + 2, 0.0f);
    bufferTempOutput.assign (n + 2, 0.0f);
    bufferOverlap.assign (n, 0.0f);
    bufferSpectrum.assign (n + 2, 0.0f);
    bufferWork.assign (n + 2, 0.0f);

    if (timeSliced)
    {
        sliceInput.assign ((size_t) blockSize / 2, 0.0f);
        sliceWork.assign ((size_t) blockSize / 2, 0.0f);
        sliceOutput.assign ((size_t) blockSize, 0.0f);
    }

    buffersInputSegments.assign ((size_t) numInputSegments, Buffer (n + 2, 0.0f));
    buffersImpulseSegments.assign ((size_t) numSegments, Buffer (n + 2, 0.0f));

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

        fftObject->performRealForwardToSplit (padded.data(), segment.data(), bufferWork.data());

        // The inverse transform's factor 1 / N, a power of two, is applied here once instead
        // of to every block's output: exact either way.
        juce::FloatVectorOperations::multiply (segment.data(), 1.0f / (float) fftSize, fftSize + 1);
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
// tail sum plus the newest input spectrum times the first impulse partition.
void ConvolutionEngine::spectrumIntoOutput() noexcept
{
    accumulatePartitions (bufferSpectrum.data(), bufferTempOutput.data(), 1, 0, true);
}

void ConvolutionEngine::inverseTransformOutput() noexcept
{
    fftObject->performRealInverseFromSplitUnscaled (bufferSpectrum.data(), bufferOutput.data(), bufferWork.data());
}

// The spectrum of the block's samples (the first blockSize of fftSize, the rest silent) in the
// split layout that the products are taken in.
void ConvolutionEngine::transformIntoCurrentSegment (const float* block) noexcept
{
    fftObject->performRealForwardToSplit (block, buffersInputSegments[(size_t) currentSegment].data(), bufferWork.data(), true);
}

void ConvolutionEngine::accumulateTail (float* target, int first, int count, bool clearTarget) const noexcept
{
    accumulatePartitions (target, clearTarget ? nullptr : target, first, count, false);
}

// target = sums (zeros when null) + the products of the older input spectra with the impulse
// partitions first.. (at most count of them) + with withNewest the newest input spectrum times
// the first partition, added last. Partition j meets the input spectrum of j blocks ago.
void ConvolutionEngine::accumulatePartitions (float* target, const float* sums, int first, int count, bool withNewest) const noexcept
{
    const int step = numInputSegments / numSegments;
    const int h = fftSize / 2;
    int index = currentSegment, done = 0;

    const float* inputs[maxPairsPerPass];
    const float* impulses[maxPairsPerPass];
    int numPairs = 0;

    const auto flush = [&]
    {
        if (sums == nullptr)
            multiplyAccumulatePairs<true> (target, target, inputs, impulses, numPairs, h);
        else
            multiplyAccumulatePairs<false> (target, sums, inputs, impulses, numPairs, h);

        sums = target;
        numPairs = 0;
    };

    const auto add = [&] (const Buffer& input, const Buffer& impulse)
    {
        inputs[numPairs] = input.data();
        impulses[numPairs] = impulse.data();

        if (++numPairs == maxPairsPerPass)
            flush();
    };

    for (int j = 1; j < numSegments && done < count; ++j)
    {
        index += step;
        if (index >= numInputSegments)
            index -= numInputSegments;

        if (j >= first)
        {
            add (buffersInputSegments[(size_t) index], buffersImpulseSegments[(size_t) j]);
            ++done;
        }
    }

    if (withNewest)
        add (buffersInputSegments[(size_t) currentSegment], buffersImpulseSegments[0]);

    if (numPairs > 0)
        flush();

    if (sums == nullptr)
        std::fill (target, target + fftSize + 1, 0.0f);
    else if (sums != target)
        std::copy (sums, sums + fftSize + 1, target);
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
            accumulatePartitions (bufferSpectrum.data(), nullptr, 1, numSegments, true);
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
