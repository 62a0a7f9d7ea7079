#pragma once

#include <vector>

namespace juce::tesk
{

/** Limits how fast a value may change, per channel, with separate rise and fall rates in
    units per second. After prepare or reset the first sample of each channel passes
    unchanged and becomes that channel's starting value. */
class SlewLimiter
{
public:
    SlewLimiter() = default;

    /** Stores the rate, sizes the per-channel state (allocates only when the channel count
        changes), recomputes the steps and sets every channel to 0 in snap state. */
    void prepare (double newSampleRate, int numChannels);

    /** Largest upward and downward change per second. */
    void setRates (float risePerSecond, float fallPerSecond) noexcept;

    /** Every channel's value becomes `value`; the next sample of each channel passes unchanged. */
    void reset (float value) noexcept;

    /** Returns the limited value for the channel, which must be below the prepared count. */
    float processSample (int channel, float input) noexcept;

    float getRiseStep() const noexcept { return riseStep; }
    float getFallStep() const noexcept { return fallStep; }

private:
    void updateSteps() noexcept;

    double sampleRate = 44100.0;
    float riseRate = 10000.0f;
    float fallRate = 10000.0f;
    float riseStep = static_cast<float> (10000.0 / 44100.0);
    float fallStep = static_cast<float> (10000.0 / 44100.0);
    std::vector<float> values;
    std::vector<bool> snap;
};

} // namespace juce::tesk
