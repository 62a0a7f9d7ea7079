#include "dsp/FFT.h"

#include "dsp/FFTFallback.h"
#include "dsp/OouraFFT.h"

#include <algorithm>

namespace juce::tesk
{

FFT::Engine::Engine (int priority) : enginePriority (priority)
{
    auto& list = getEngines();
    list.add (this);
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
}

FFT::FFT (int order) : size (1 << order)
{
    registerBuiltInEngines();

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

} // namespace juce::tesk
