#include "dsp/ConvolutionEngine.h"

#include <algorithm>
#include <cmath>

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

void ConvolutionEngine::multiplyAccumulate (const float* input, const float* impulse, float* output) const noexcept
{
    using FVO = juce::FloatVectorOperations;
    const int n = fftSize, h = n / 2;

    FVO::addWithMultiply (output, input, impulse, h);
    FVO::subtractWithMultiply (output, input + h, impulse + h, h);
    FVO::addWithMultiply (output + h, input, impulse + h, h);
    FVO::addWithMultiply (output + h, input + h, impulse, h);
    output[n] += input[n] * impulse[n];
}

void ConvolutionEngine::inverseFromSplitLayout (float* d) const noexcept
{
    const int n = fftSize, h = n / 2;

    for (int i = 1; i < h; ++i)
    {
        d[2 * (n - i)] = d[i];
        d[2 * (n - i) + 1] = -d[h + i];
    }

    d[1] = 0.0f;

    for (int i = 1; i < h; ++i)
    {
        d[2 * i] = d[2 * (n - i)];
        d[2 * i + 1] = -d[2 * (n - i) + 1];
    }

    fftObject->performRealOnlyInverseTransform (d);
}

void ConvolutionEngine::transformIntoCurrentSegment() noexcept
{
    auto& segment = buffersInputSegments[(size_t) currentSegment];
    std::copy (bufferInput.begin(), bufferInput.end(), segment.begin());
    fftObject->performRealOnlyForwardTransform (segment.data());
    toSplitLayout (segment.data());
}

// Adds the products of the older input spectra with the impulse partitions first.. (at most
// count of them) into target. Partition j meets the input spectrum of j blocks ago.
void ConvolutionEngine::accumulateTail (float* target, int first, int count) const noexcept
{
    const int step = numInputSegments / numSegments;
    int index = currentSegment, done = 0;

    for (int j = 1; j < numSegments && done < count; ++j)
    {
        index += step;
        if (index >= numInputSegments)
            index -= numInputSegments;

        if (j >= first)
        {
            multiplyAccumulate (buffersInputSegments[(size_t) index].data(), buffersImpulseSegments[(size_t) j].data(), target);
            ++done;
        }
    }
}

void ConvolutionEngine::endBlock() noexcept
{
    std::fill (bufferInput.begin(), bufferInput.end(), 0.0f);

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
    const auto spectrumFloats = (size_t) fftSize + 1;

    for (int done = 0; done < numSamples;)
    {
        const int p = inputDataPos;
        const int n = juce::jmin (numSamples - done, blockSize - p);

        std::copy (input + done, input + done + n, bufferInput.begin() + p);
        transformIntoCurrentSegment();

        if (p == 0)
        {
            std::fill (bufferTempOutput.begin(), bufferTempOutput.begin() + (long) spectrumFloats, 0.0f);
            accumulateTail (bufferTempOutput.data(), 1, numSegments);
        }

        std::copy (bufferTempOutput.begin(), bufferTempOutput.begin() + (long) spectrumFloats, bufferOutput.begin());
        multiplyAccumulate (buffersInputSegments[(size_t) currentSegment].data(), buffersImpulseSegments[0].data(), bufferOutput.data());
        inverseFromSplitLayout (bufferOutput.data());

        juce::FloatVectorOperations::add (output + done, bufferOutput.data() + p, bufferOverlap.data() + p, n);

        if (p + n == blockSize)
            endBlock();

        advanceBlockPosition (n);
        done += n;
    }
}

void ConvolutionEngine::processSamplesWithAddedLatency (const float* input, float* output, int numSamples) noexcept
{
    const auto spectrumFloats = (size_t) fftSize + 1;

    for (int done = 0; done < numSamples;)
    {
        const int p = inputDataPos;
        const int n = juce::jmin (numSamples - done, blockSize - p);

        std::copy (input + done, input + done + n, bufferInput.begin() + p);
        std::copy (bufferOutput.begin() + p, bufferOutput.begin() + p + n, output + done);

        if (p + n == blockSize)
        {
            transformIntoCurrentSegment();
            std::fill (bufferTempOutput.begin(), bufferTempOutput.begin() + (long) spectrumFloats, 0.0f);
            accumulateTail (bufferTempOutput.data(), 1, numSegments);
            std::copy (bufferTempOutput.begin(), bufferTempOutput.begin() + (long) spectrumFloats, bufferOutput.begin());
            multiplyAccumulate (buffersInputSegments[(size_t) currentSegment].data(), buffersImpulseSegments[0].data(), bufferOutput.data());
            inverseFromSplitLayout (bufferOutput.data());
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
    const auto spectrumFloats = (long) fftSize + 1;

    switch (stageNumber)
    {
        case 0:
            std::copy (sliceWork.begin(), sliceWork.begin() + chunkLength, bufferInput.begin() + p);
            transformIntoCurrentSegment();
            break;

        case 1:
            if (p == 0)
            {
                if (nextTailSegment == 1)
                    std::fill (bufferTempOutput.begin(), bufferTempOutput.begin() + spectrumFloats, 0.0f);

                accumulateTail (bufferTempOutput.data(), nextTailSegment,
                                juce::jmin (tailSegmentsPerStep, numSegments - nextTailSegment));
            }
            break;

        case 2:
            std::copy (bufferTempOutput.begin(), bufferTempOutput.begin() + spectrumFloats, bufferOutput.begin());
            multiplyAccumulate (buffersInputSegments[(size_t) currentSegment].data(), buffersImpulseSegments[0].data(), bufferOutput.data());
            break;

        case 3:
            inverseFromSplitLayout (bufferOutput.data());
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
