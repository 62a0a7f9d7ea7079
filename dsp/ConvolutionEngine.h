#pragma once

#include "dsp/FFT.h"

#include <memory>
#include <vector>

namespace juce::tesk
{

/** Uniformly partitioned FFT convolution of one channel with one impulse response
    (overlap-add with a frequency-domain delay line).

    Three ways of running: zero latency (each chunk's work done when it arrives), one block of
    added latency (the work done once a block is complete), and time-sliced (one block of
    latency; each half block is processed in stages spread over the calls of the next half
    block, so that no call carries a whole block's work). Calls of any length are split into
    chunks that never cross a block (or half-block) boundary; input and output may be the same
    array. Nothing is allocated while processing. */
class ConvolutionEngine
{
public:
    ConvolutionEngine (const float* samples, int numSamples, int maxBlockSize, bool timeSliced);

    void reset() noexcept;

    void processSamples (const float* input, float* output, int numSamples) noexcept;
    void processSamplesWithAddedLatency (const float* input, float* output, int numSamples) noexcept;
    void processSamplesTimeSliced (const float* input, float* output, int numSamples) noexcept;

    int getBlockSize() const noexcept { return blockSize; }
    int getFftSize() const noexcept { return fftSize; }
    int getNumSegments() const noexcept { return numSegments; }
    int getNumInputSegments() const noexcept { return numInputSegments; }

private:
    using Buffer = std::vector<float>;

    void transformIntoCurrentSegment (const float* block) noexcept;
    void accumulateTail (float* target, int first, int count, bool clearTarget) const noexcept;
    void accumulatePartitions (float* target, const float* sums, int first, int count, bool withNewest, float* spectrum) const noexcept;
    void spectrumIntoOutput() noexcept;
    void inverseTransformOutput() noexcept;
    void endBlock() noexcept;
    void advanceBlockPosition (int numSamples) noexcept;
    void runStage (int stageNumber, int chunkLength) noexcept;

    const int blockSize, fftSize;
    std::unique_ptr<FFT> fftObject;
    const int numSegments, numInputSegments;
    const bool wideProducts;   // the sums of products through WideSpectrumProducts
    int currentSegment = 0, inputDataPos = 0;

    // The segments' spectra and bufferTempOutput, the tail's sums of products, are in the
    // product layout (see the source); bufferSpectrum, the block's whole sum, in the FFT's
    // split layout, which the inverse transform turns into bufferOutput.
    Buffer bufferInput, bufferOutput, bufferTempOutput, bufferOverlap;
    Buffer bufferSpectrum, bufferWork;
    std::vector<Buffer> buffersInputSegments, buffersImpulseSegments;

    // Time slicing (empty buffers when not built time-sliced)
    Buffer sliceInput, sliceWork, sliceOutput;
    int stage = 0, nextTailSegment = 1, tailSegmentsPerStep = 1, samplesIntoHalfBlock = 0, slicePosition = 0;
};

} // namespace juce::tesk
