#pragma once

#include <algorithm>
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
    float processSample (int channel, float input) noexcept
    {
        const auto ch = static_cast<size_t> (channel);

        if (snap[ch] != 0)
        {
            snap[ch] = 0;
            values[ch] = input;
            return input;
        }

        values[ch] = limit (values[ch], input);
        return values[ch];
    }

    /** What processSample would return for this input, without changing any state. */
    float peekSample (int channel, float input) const noexcept
    {
        const auto ch = static_cast<size_t> (channel);
        return snap[ch] != 0 ? input : limit (values[ch], input);
    }

    /** The channel's current value, and whether its next sample passes unchanged. */
    float getValue (int channel) const noexcept        { return values[static_cast<size_t> (channel)]; }
    /** The channel's value, for a loop that holds it in a register while it runs stepFrom. */
    float& valueOf (int channel) noexcept              { return values[static_cast<size_t> (channel)]; }
    /** The limited step from value v towards input (the step of a channel not in snap state). */
    float stepFrom (float v, float input) const noexcept  { return limit (v, input); }
    bool isSnapPending (int channel) const noexcept    { return snap[static_cast<size_t> (channel)] != 0; }

    /** processSample for each of numSamples samples of one channel, in place. */
    void process (int channel, float* samples, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return;

        const auto ch = static_cast<size_t> (channel);
        int i = 0;

        if (snap[ch] != 0)
        {
            snap[ch] = 0;
            values[ch] = samples[0];
            i = 1;
        }

        auto v = values[ch];

        for (; i < numSamples; ++i)
            samples[i] = v = limit (v, samples[i]);

        values[ch] = v;
    }

    float getRiseStep() const noexcept { return riseStep; }
    float getFallStep() const noexcept { return fallStep; }

private:
    void updateSteps() noexcept;

    float limit (float v, float input) const noexcept
    {
        return input > v ? std::min (v + riseStep, input) : std::max (v - fallStep, input);
    }

    double sampleRate = 44100.0;
    float riseRate = 10000.0f;
    float fallRate = 10000.0f;
    float riseStep = static_cast<float> (10000.0 / 44100.0);
    float fallStep = static_cast<float> (10000.0 / 44100.0);
    std::vector<float> values;
    /** Per channel: the next sample passes unchanged (1) or is limited (0). */
    std::vector<unsigned char> snap;
};

} // namespace juce::tesk
