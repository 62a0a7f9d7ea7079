#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace juce::tesk
{

/** A scalar that moves linearly to a new target over a fixed number of samples, applied as
    a gain to whole blocks or read one sample at a time.

    While no ramp runs the value is the target itself and a block costs one vector multiply
    per channel. The ramp length is set by reset(); a length of 0 makes every retarget a jump.
    In divide mode the value is used as a divisor instead of a factor. */
class SmoothedGain
{
public:
    /** Starts with the ramp idle at the given value and a ramp length of 0. */
    explicit SmoothedGain (float initialValue = 0.0f) noexcept;

    /** Sets the ramp length to floor (sampleRate * rampSeconds) samples and ends any running
        ramp at its target. */
    void reset (double sampleRate, double rampSeconds) noexcept;

    /** Starts a ramp from the present value to newTarget (a jump when the length is 0).
        A target equal to the present one leaves a running ramp as it is. */
    void setTargetValue (float newTarget) noexcept;

    /** Jumps to the value at once, ending any ramp, without changing the ramp length. */
    void setCurrentAndTargetValue (float newValue) noexcept;

    /** Advances the ramp by one sample and returns the value to apply. */
    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        // current is deliberately not snapped to target at the end: the next retarget starts
        // its step from the last ramp value.
        current += step;
        --countdown;
        return current;
    }

    bool isSmoothing() const noexcept              { return countdown > 0; }
    /** At rest: the largest magnitude of samples after process or applyGain, given their
        largest magnitude before. Rounding keeps the order of magnitudes, so the largest
        product is the product of the largest. */
    float magnitudeAfterGain (float magnitude) const noexcept
    {
        const auto factor = divide ? 1.0f / target : target;
        return factor == 1.0f ? magnitude : std::abs (magnitude * factor);
    }
    float getTargetValue() const noexcept          { return target; }
    float getCurrentValue() const noexcept         { return countdown > 0 ? current : target; }
    int getRampLengthInSamples() const noexcept    { return stepsToTarget; }

    /** When set, the samples are divided by the value instead of multiplied. */
    void setDivide (bool shouldDivide) noexcept    { divide = shouldDivide; }
    bool isDividing() const noexcept               { return divide; }

    /** For code that steps a running ramp itself (several side by side in vector lanes): the
        value a ramp adds per sample, as getNextValue adds it to the current value, and the
        samples it has left. */
    float getStep() const noexcept                 { return step; }
    int getSamplesLeft() const noexcept            { return countdown; }
    /** Hands such a ramp back: numSamples (at most getSamplesLeft) steps were taken, the last
        of them giving lastValue. */
    void advance (int numSamples, float lastValue) noexcept
    {
        current = lastValue;
        countdown -= numSamples;
    }

    /** The whole ramp, for code that also retargets ramps in vector lanes: the value the next
        step adds to (kept after a ramp ends, where a retarget starts its step from), the
        target, the step and the samples left (the length a retarget starts is
        getRampLengthInSamples). */
    struct Ramp
    {
        float current, target, step;
        int32_t samplesLeft;
    };

    Ramp getRamp() const noexcept                  { return { current, target, step, countdown }; }
    /** Hands such a ramp back. */
    void setRamp (const Ramp& ramp) noexcept
    {
        current = ramp.current;
        target = ramp.target;
        step = ramp.step;
        countdown = ramp.samplesLeft;
    }

    /** Applies the gain to every channel of the block in place; one ramp step per sample
        index, shared by all channels. A steady gain of exactly 1 leaves the block untouched. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** The same for samples 0 .. numSamples - 1 of every channel of a buffer. A steady gain of
        exactly 1 leaves the buffer untouched, a steady gain of 0 clears it. */
    void applyGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int32_t countdown = 0;
    int32_t stepsToTarget = 0;
    bool divide = false;
};

} // namespace juce::tesk
