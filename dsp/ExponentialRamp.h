#pragma once

namespace juce::tesk
{

/** A ramp whose progress rises by a constant number of decibels per sample, from -80 dB
    (1e-4) to 1, landing exactly on its target after the set number of samples.

    A fall from 1 to 0 therefore stays above 0.99 for the first half of the ramp and then
    drops steeply; a rise from 0 to 1 is a fade-in that is linear in decibels. */
class ExponentialRamp
{
public:
    ExponentialRamp() noexcept;

    /** Sets the ramp length to floor (sampleRate * seconds) samples, computes the curve for
        that length and ends any running ramp at its target. */
    void reset (double sampleRate, double seconds) noexcept;

    /** Starts a ramp from the present value to newTarget (a jump while the length is 0);
        nothing happens when newTarget equals the present target. */
    void setTargetValue (float newTarget) noexcept;

    /** Sets the value to `from` and ramps to `to`, even when `to` is the present target. */
    void startRamp (float from, float to) noexcept;

    /** Advances by one sample and returns the value to apply. */
    float getNextValue() noexcept;

    bool isSmoothing() const noexcept           { return countdown > 0; }
    float getTargetValue() const noexcept       { return target; }
    int getRampLengthInSamples() const noexcept { return stepsToTarget; }

private:
    void retarget (float newTarget) noexcept;

    float value = 0.0f;
    float position = 0.0f;
    float target = 0.0f;
    float start = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
    float startLevel;
    float midLevel;
    float shape;
    float multiplier = 1.0f;
    float addend = 0.0f;
};

} // namespace juce::tesk
