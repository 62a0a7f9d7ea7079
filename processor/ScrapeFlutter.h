#pragma once

#include <juce_dsp/juce_dsp.h>

/** Scrape flutter: a fast (900 Hz) shallow amplitude modulation, as from a tape scraping over
    the heads. */
class ScrapeFlutter
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** The phase of each sample of the next process call, stepped one sample per step, so
        that a caller can run the steps (a serial chain) inside a loop of its own. The caller
        steps every sample 0 .. numSamples - 1 and hands the stepper to finishPhasesAhead; a
        process call of exactly that many samples then takes these phases instead of stepping
        them itself. */
    class PhaseStepper
    {
    public:
        void step (size_t k) noexcept
        {
            phases[k] = phase;
            phase += increment;
            while (phase >= juce::MathConstants<double>::twoPi)
                phase -= juce::MathConstants<double>::twoPi;
        }

    private:
        friend class ScrapeFlutter;
        double phase, increment;
        double* phases;
        size_t numSamples;
    };

    /** The most samples whose phases can be stepped ahead. */
    static constexpr size_t maxAhead = 128;

    /** The stepper of the next process call of numSamples samples (at most maxAhead). */
    PhaseStepper stepPhasesAhead (size_t numSamples) noexcept;
    void finishPhasesAhead (const PhaseStepper& stepper) noexcept;

    /** Modulation depth; the tape sets it once, when prepared. */
    void setDepth (float newDepth) noexcept  { depth.setTargetValue (newDepth); }

private:
    /** A stepper from the present phase that records numSamples steps into phasesOut. */
    PhaseStepper stepperInto (double* phasesOut, size_t numSamples) const noexcept;

    juce::SmoothedValue<float> depth;
    double phase = 0.0;
    double increment = 0.0;
    juce::AudioBuffer<float> modulation;
    // Phases stepped ahead of the next process call (phasesAhead samples), and the phase after.
    double phasesAheadOfProcess[maxAhead] {};
    size_t phasesAhead = 0;
    double phaseAfter = 0.0;
};
