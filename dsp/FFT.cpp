/*
 * Sends every transform of the FFT front end to one engine instance chosen at construction, and
 * converts between the interleaved real spectrum and the split layout. Each Engine constructor
 * adds itself to a process-wide list kept in descending priority. The FFT constructor walks that
 * list and keeps the first instance that create returns for the order. With no such instance,
 * every transform call returns without touching its arrays. The default split-layout transforms of
 * Instance run the interleaved real transforms in work or output and convert with
 * interleavedToSplit and splitToInterleaved.
 */
#include "dsp/FFT.h"

#include "dsp/FFTFallback.h"
#include "dsp/FFTStockham.h"
#include "dsp/FloatQuad.h"
#include "dsp/OouraFFT.h"

#include <algorithm>

namespace juce::tesk
{

FFT::Engine::Engine (int priority) : enginePriority (priority)
{
    auto& list = getEngines();
    list.add (this);
    // The sort is stable, so engines of equal priority keep their registration order and the
    // earlier one is tried first.
    std::stable_sort (list.begin(), list.end(),
                      [] (const Engine* a, const Engine* b) { return a->enginePriority > b->enginePriority; });
}

juce::Array<FFT::Engine*>& FFT::getEngines()
{
    static juce::Array<Engine*> engines;
    return engines;
}

void FFT::registerBuiltInEngines()
{
    // Function-local statics: built once, in this order, on first use (thread-safe), and
    // destroyed at exit before the list, which was completed before either of them.
    static EngineImpl<FFTFallback> fallbackEngine;
    static EngineImpl<OouraFFT> oouraEngine;
    static EngineImpl<FFTStockham> stockhamEngine;
}

FFT::FFT (int order) : size (1 << order)
{
    registerBuiltInEngines();

    // The list is best first, so the first engine whose create returns non-null is the
    // highest-priority one that takes the order, and later engines are not asked.
    for (auto* e : getEngines())
    {
        if (auto* instance = e->create (order))
        {
            engine.reset (instance);
            break;
        }
    }
}

FFT::~FFT() = default;

void FFT::perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept
{
    if (engine != nullptr)
        engine->perform (input, output, inverse);
}

void FFT::performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    if (engine != nullptr)
        engine->performRealOnlyForwardTransform (data, onlyCalculateNonNegativeFrequencies);
}

void FFT::performRealOnlyInverseTransform (float* data) const noexcept
{
    if (engine != nullptr)
        engine->performRealOnlyInverseTransform (data);
}

void FFT::performRealOnlyForwardTransformOfLowerHalf (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
{
    if (engine != nullptr)
        engine->performRealOnlyForwardTransformOfLowerHalf (data, onlyCalculateNonNegativeFrequencies);
}

void FFT::performRealOnlyInverseTransformUnscaled (float* data) const noexcept
{
    if (engine != nullptr)
        engine->performRealOnlyInverseTransformUnscaled (data, size);
}

void FFT::performRealForwardToSplit (const float* input, float* split, float* work, bool upperHalfIsZero) const noexcept
{
    if (engine != nullptr)
        engine->performRealForwardToSplit (input, split, work, size, upperHalfIsZero);
}

void FFT::performRealInverseFromSplitUnscaled (const float* split, float* output, float* work) const noexcept
{
    if (engine != nullptr)
        engine->performRealInverseFromSplitUnscaled (split, output, work, size);
}

void FFT::Instance::performRealForwardToSplit (const float* input, float* split, float* work, int n, bool upperHalfIsZero) const noexcept
{
    if (upperHalfIsZero)
    {
        // Only the first n/2 samples are read from input; the zeros are written into work so that
        // the lower-half transform still sees n samples.
        std::copy (input, input + n / 2, work);
        std::fill (work + n / 2, work + n, 0.0f);
        performRealOnlyForwardTransformOfLowerHalf (work, true);
    }
    else
    {
        std::copy (input, input + n, work);
        performRealOnlyForwardTransform (work, true);
    }

    interleavedToSplit (work, split, n);
}

void FFT::Instance::performRealInverseFromSplitUnscaled (const float* split, float* output, float*, int n) const noexcept
{
    // The n + 2 interleaved floats are built in output, which holds 2N floats, and the in-place
    // inverse then turns them into the samples there; work is not read.
    splitToInterleaved (split, output, n);
    performRealOnlyInverseTransformUnscaled (output, n);
}

void FFT::interleavedToSplit (const float* spectrum, float* split, int n) noexcept
{
    const int h = n / 2;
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

    // The loop wrote bin 0's imaginary part into slot h, which is set to 0 here, and slot 2h takes
    // bin N/2's real part. For n = 8: split[0..3] hold the real parts of bins 0..3, split[4] is 0,
    // split[5..7] hold the imaginary parts of bins 1..3, and split[8] holds the real part of bin
    // 4.
    split[h] = 0.0f;
    split[2 * h] = spectrum[2 * h];
}

void FFT::splitToInterleaved (const float* split, float* spectrum, int n) noexcept
{
    const int h = n / 2;
    int i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    for (; i + 4 <= h; i += 4)
    {
        const FloatQuad re = FloatQuad::load (split + i), im = FloatQuad::load (split + h + i);
        quad::store (spectrum + 2 * i, quad::interleaveLow (re, im));
        quad::store (spectrum + 2 * i + 4, quad::interleaveHigh (re, im));
    }
   #endif

    for (; i < h; ++i)
    {
        spectrum[2 * i] = split[i];
        spectrum[2 * i + 1] = split[h + i];
    }

    // Bin 0's imaginary slot, which the loop filled from split[h], is overwritten with 0, so
    // split[h] is never read; bin N/2's imaginary slot is 0 as well.
    spectrum[1] = 0.0f;
    spectrum[2 * h] = split[2 * h];
    spectrum[2 * h + 1] = 0.0f;
}

} // namespace juce::tesk
