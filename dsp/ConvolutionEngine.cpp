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
inline void accumulateSixteenBins (float* target, const float* const* inputs, const float* const* impulses,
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
            re[v] = FloatQuad::load (target + i + 4 * v);
            im[v] = FloatQuad::load (target + h + i + 4 * v);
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
inline void accumulateFourBins (float* target, const float* const* inputs, const float* const* impulses,
                                int numPairs, int h, int i) noexcept
{
    FloatQuad re = Clear ? FloatQuad::zero() : FloatQuad::load (target + i);
    FloatQuad im = Clear ? FloatQuad::zero() : FloatQuad::load (target + h + i);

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
inline void accumulateBin (float* target, const float* const* inputs, const float* const* impulses,
                           int numPairs, int h, int i) noexcept
{
    float re = Clear ? 0.0f : target[i], im = Clear ? 0.0f : target[h + i];

    for (int pair = 0; pair < numPairs; ++pair)
    {
        const float* const in = inputs[pair];
        const float* const ir = impulses[pair];
        accumulateProduct (re, im, in[i], in[h + i], ir[i], ir[h + i]);
    }

    target[i] = re;
    target[h + i] = im;
}

// target += sum over the pairs of input x impulse, in the split layout with h = N/2 (N + 1
// floats). For every bin the pairs are added one after another in the given order, each as
//   re = (re + inRe imRe) - inIm imIm,  im = (im + inRe imIm) + inIm imRe,
// so the sums are the same as multiply-accumulating the pairs one at a time; keeping the
// running sums in registers across the pairs saves loading and storing the target for each.
// With Clear the target's old content is ignored: the sums start from the first product, as
// they would from a cleared target.
template <bool Clear>
void multiplyAccumulatePairs (float* target, const float* const* inputs, const float* const* impulses,
                              int numPairs, int h) noexcept
{
    int i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    for (; i + 16 <= h; i += 16)
        accumulateSixteenBins<Clear> (target, inputs, impulses, numPairs, h, i);

    for (; i + 4 <= h; i += 4)
        accumulateFourBins<Clear> (target, inputs, impulses, numPairs, h, i);
   #endif

    for (; i < h; ++i)
        accumulateBin<Clear> (target, inputs, impulses, numPairs, h, i);

    // The real part of bin N/2
    float last = Clear ? 0.0f : target[2 * h];
    for (int pair = 0; pair < numPairs; ++pair)
        last += inputs[pair][2 * h] * impulses[pair][2 * h];
    target[2 * h] = last;
}

// spectrum = sum + input x impulse (split layout, as above), written as interleaved (re, im)
// pairs of bins 0..h-1 into out, with the real part of bin h at out[2h]: the layout the real
// inverse transform reads. The imaginary parts of bins 0 and h are not used by it.
void multiplyAccumulateInterleaved (const float* sum, const float* input, const float* impulse, float* out, int h) noexcept
{
    int i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    for (; i + 4 <= h; i += 4)
    {
        const FloatQuad inRe = FloatQuad::load (input + i), inIm = FloatQuad::load (input + h + i);
        const FloatQuad irRe = FloatQuad::load (impulse + i), irIm = FloatQuad::load (impulse + h + i);
        const FloatQuad re = quad::sub (quad::add (FloatQuad::load (sum + i), quad::mul (inRe, irRe)), quad::mul (inIm, irIm));
        const FloatQuad im = quad::add (quad::add (FloatQuad::load (sum + h + i), quad::mul (inRe, irIm)), quad::mul (inIm, irRe));
        quad::store (out + 2 * i, quad::interleaveLow (re, im));
        quad::store (out + 2 * i + 4, quad::interleaveHigh (re, im));
    }
   #endif

    for (; i < h; ++i)
    {
        out[2 * i] = (sum[i] + input[i] * impulse[i]) - input[h + i] * impulse[h + i];
        out[2 * i + 1] = (sum[h + i] + input[i] * impulse[h + i]) + input[h + i] * impulse[i];
    }

    out[2 * h] = sum[2 * h] + input[2 * h] * impulse[2 * h];
}

// The split layout of a spectrum from its bins 0..h as interleaved (re, im) pairs (bins 0 and
// h with imaginary part 0, bin h's real part at spectrum[2h]).
void deinterleave (const float* spectrum, float* split, int h) noexcept
{
    int i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    for (; i + 4 <= h; i += 4)
    {
        const FloatQuad lo = FloatQuad::load (spectrum + 2 * i), hi = FloatQuad::load (spectrum + 2 * i + 4);
        quad::store (split + i, quad::shuffle<0, 2, 0, 2> (lo, hi));
        quad::store (split + h + i, quad::shuffle<1, 3, 1, 3> (lo, hi));
    }
   #endif

    for (; i < h; ++i)
    {
        split[i] = spectrum[2 * i];
        split[h + i] = spectrum[2 * i + 1];
    }

    split[h] = 0.0f;
    split[2 * h] = spectrum[2 * h];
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
    bufferOutput.assign (2 * n, 0.0f);
    bufferTempOutput.assign (2 * n, 0.0f);
    bufferOverlap.assign (n, 0.0f);
    bufferSpectrum.assign (n + 2, 0.0f);

    if (timeSliced)
    {
        sliceInput.assign ((size_t) blockSize / 2, 0.0f);
        sliceWork.assign ((size_t) blockSize / 2, 0.0f);
        sliceOutput.assign ((size_t) blockSize, 0.0f);
    }

    buffersInputSegments.assign ((size_t) numInputSegments, Buffer (2 * n, 0.0f));
    buffersImpulseSegments.assign ((size_t) numSegments, Buffer (2 * n, 0.0f));

    const int partition = fftSize - blockSize;
    FFT partitionTransform (juce::roundToInt (std::log2 ((double) fftSize)));

    for (int s = 0; s < numSegments; ++s)
    {
        auto& segment = buffersImpulseSegments[(size_t) s];
        const int offset = s * partition;

        // An impulse without samples convolves as a unit impulse.
        if (s == 0)
            segment[0] = 1.0f;

        const int count = juce::jmin (partition, numSamples - offset);
        if (count > 0)
            std::copy (samples + offset, samples + offset + count, segment.begin());

        partitionTransform.performRealOnlyForwardTransform (segment.data());

        // The inverse transform's factor 1 / N, a power of two, is applied here once instead
        // of to every block's output: exact either way.
        juce::FloatVectorOperations::multiply (segment.data(), 1.0f / (float) fftSize, 2 * fftSize);
        toSplitLayout (segment.data());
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

// Split layout of a spectrum (N + 1 floats): real parts of bins 0..N/2-1, a zero, imaginary
// parts of bins 1..N/2-1, then the real part of bin N/2. Converted from the full interleaved
// spectrum: first the real parts (reading ahead of the writes), then the imaginary parts
// from the conjugate mirror in the upper half.
void ConvolutionEngine::toSplitLayout (float* d) const noexcept
{
    const int n = fftSize, h = n / 2;

    for (int i = 0; i < h; ++i)
        d[i] = d[2 * i];

    d[h] = 0.0f;

    for (int i = 1; i < h; ++i)
        d[h + i] = -d[2 * (n - i) + 1];
}

// The spectrum of the block so far into bufferOutput, ready for the inverse transform: the
// tail sum plus the newest input spectrum times the first impulse partition.
void ConvolutionEngine::spectrumIntoOutput() noexcept
{
    multiplyAccumulateInterleaved (bufferTempOutput.data(), buffersInputSegments[(size_t) currentSegment].data(),
                                   buffersImpulseSegments[0].data(), bufferOutput.data(), fftSize / 2);
    bufferOutput[1] = 0.0f;
    bufferOutput[(size_t) fftSize + 1] = 0.0f;
}

void ConvolutionEngine::inverseTransformOutput() noexcept
{
    fftObject->performRealOnlyInverseTransformUnscaled (bufferOutput.data());
}

void ConvolutionEngine::transformIntoCurrentSegment() noexcept
{
    // Only bins 0..N/2 are needed: the split layout takes the imaginary parts from them
    // instead of from the conjugate mirror.
    std::copy (bufferInput.begin(), bufferInput.end(), bufferSpectrum.begin());
    fftObject->performRealOnlyForwardTransformOfLowerHalf (bufferSpectrum.data(), true);
    deinterleave (bufferSpectrum.data(), buffersInputSegments[(size_t) currentSegment].data(), fftSize / 2);
}

// Adds the products of the older input spectra with the impulse partitions first.. (at most
// count of them) into target, or with clearTarget writes their sum over it (zeros when there
// are none). Partition j meets the input spectrum of j blocks ago.
void ConvolutionEngine::accumulateTail (float* target, int first, int count, bool clearTarget) const noexcept
{
    const int step = numInputSegments / numSegments;
    const int h = fftSize / 2;
    int index = currentSegment, done = 0;

    const float* inputs[maxPairsPerPass];
    const float* impulses[maxPairsPerPass];
    int numPairs = 0;

    const auto flush = [&]
    {
        if (clearTarget)
            multiplyAccumulatePairs<true> (target, inputs, impulses, numPairs, h);
        else
            multiplyAccumulatePairs<false> (target, inputs, impulses, numPairs, h);

        clearTarget = false;
        numPairs = 0;
    };

    for (int j = 1; j < numSegments && done < count; ++j)
    {
        index += step;
        if (index >= numInputSegments)
            index -= numInputSegments;

        if (j >= first)
        {
            inputs[numPairs] = buffersInputSegments[(size_t) index].data();
            impulses[numPairs] = buffersImpulseSegments[(size_t) j].data();
            ++done;

            if (++numPairs == maxPairsPerPass)
                flush();
        }
    }

    if (numPairs > 0)
        flush();

    if (clearTarget)
        std::fill (target, target + fftSize + 1, 0.0f);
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

        std::copy (input + done, input + done + n, bufferInput.begin() + p);
        transformIntoCurrentSegment();

        if (p == 0)
            accumulateTail (bufferTempOutput.data(), 1, numSegments, true);

        spectrumIntoOutput();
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
            transformIntoCurrentSegment();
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
            transformIntoCurrentSegment();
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
