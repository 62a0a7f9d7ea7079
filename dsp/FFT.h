#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace juce::tesk
{

/** The library's fast Fourier transform of size 1 << order.

    The front end picks, at construction, the first engine of the process-wide engine list
    (sorted by descending priority) that accepts the order. Conventions, N = getSize():
    - complex: forward X[k] = sum x[j] e^(-2 pi i jk/N), unscaled; inverse scaled by 1/N;
      input and output may be the same array.
    - real-only: in place on 2N floats; forward turns the N real samples into bins laid out
      as (re, im) pairs, bins 0..N/2 plus (unless only non-negative frequencies are asked)
      the conjugate mirror N/2+1..N-1; the inverse reads bins 0..N/2 and writes N samples,
      scaled so that forward then inverse returns the signal.

    The built-in engines are registered explicitly the first time an FFT is built (not by
    static objects in their own translation units, which a linker drops from a static
    library when nothing refers to them). */
class FFT
{
public:
    class Instance
    {
    public:
        virtual ~Instance() = default;
        virtual void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept = 0;
        virtual void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept = 0;
        virtual void performRealOnlyInverseTransform (float* data) const noexcept = 0;

        /** The real forward transform of samples whose upper half (N/2 .. N-1) is zero, as
            zero-padded blocks are: the same result. Engines that can skip the zeros override
            this. */
        virtual void performRealOnlyForwardTransformOfLowerHalf (float* data, bool onlyCalculateNonNegativeFrequencies) const noexcept
        {
            performRealOnlyForwardTransform (data, onlyCalculateNonNegativeFrequencies);
        }

        /** The real inverse without its factor of 1/N: N times the samples. Engines that can
            skip the scaling override this; the default scales the scaled result back. */
        virtual void performRealOnlyInverseTransformUnscaled (float* data, int size) const noexcept
        {
            performRealOnlyInverseTransform (data);
            juce::FloatVectorOperations::multiply (data, (float) size, size);
        }

        /** The real transforms in the split layout (see FFT::performRealForwardToSplit). Engines
            that transform in this layout override both; the defaults run the interleaved
            transforms and convert. */
        virtual void performRealForwardToSplit (const float* input, float* split, float* work, int size, bool upperHalfIsZero) const noexcept;
        virtual void performRealInverseFromSplitUnscaled (const float* split, float* output, float* work, int size) const noexcept;

        /** A short name of the engine, so that callers and tests can tell which one runs. */
        virtual const char* getEngineName() const noexcept = 0;
    };

    /** An entry of the engine list. Constructing one appends it to the list and re-sorts
        the list by descending priority; destroying it leaves the list as it is. */
    class Engine
    {
    public:
        explicit Engine (int priority);
        virtual ~Engine() = default;
        virtual Instance* create (int order) const = 0;

        const int enginePriority;

        JUCE_DECLARE_NON_COPYABLE (Engine)
    };

    template <typename InstanceType>
    class EngineImpl final : public Engine
    {
    public:
        EngineImpl() : Engine (InstanceType::priority) {}
        Instance* create (int order) const override { return InstanceType::create (order); }
    };

    /** The process-wide list of engines, best first. It does not own the engines. */
    static juce::Array<Engine*>& getEngines();

    /** Registers the built-in engines (fallback, Ooura, then Stockham) once per process; safe
        to call from several threads. Every FFT constructor calls it. */
    static void registerBuiltInEngines();

    explicit FFT (int order);
    ~FFT();

    void perform (const juce::dsp::Complex<float>* input, juce::dsp::Complex<float>* output, bool inverse) const noexcept;
    void performRealOnlyForwardTransform (float* data, bool onlyCalculateNonNegativeFrequencies = false) const noexcept;
    /** The forward transform of samples whose upper half is zero (the same result). */
    void performRealOnlyForwardTransformOfLowerHalf (float* data, bool onlyCalculateNonNegativeFrequencies = false) const noexcept;
    void performRealOnlyInverseTransform (float* data) const noexcept;
    /** The real inverse without the factor of 1/N (N times the samples), for callers that fold
        the factor into their data. */
    void performRealOnlyInverseTransformUnscaled (float* data) const noexcept;

    /** The real transforms in the split layout that frequency-domain convolution multiplies
        in, N + 1 floats: the real parts of bins 0 .. N/2 - 1, their imaginary parts (bin 0's
        as 0), then the real part of bin N/2. The forward transform reads N samples (with
        upperHalfIsZero only the first N/2, the rest taken as zeros); the inverse reads the
        layout (not bin 0's imaginary slot) and writes N times the N samples, as the unscaled
        inverse does. work is scratch of 2N floats and output holds 2N floats, as the real
        transforms in place may use them; no two of the arrays overlap. */
    void performRealForwardToSplit (const float* input, float* split, float* work, bool upperHalfIsZero = false) const noexcept;
    void performRealInverseFromSplitUnscaled (const float* split, float* output, float* work) const noexcept;

    /** Conversions between the split layout of N + 1 floats and the interleaved (re, im)
        pairs of bins 0 .. N/2 (N + 2 floats, bin 0's and bin N/2's imaginary parts 0). */
    static void interleavedToSplit (const float* spectrum, float* split, int size) noexcept;
    static void splitToInterleaved (const float* split, float* spectrum, int size) noexcept;

    int getSize() const noexcept { return size; }

    /** The engine instance in use, or null when no engine accepted the order. */
    const Instance* getInstance() const noexcept { return engine.get(); }

private:
    std::unique_ptr<Instance> engine;
    int size;

    JUCE_DECLARE_NON_COPYABLE (FFT)
};

} // namespace juce::tesk
