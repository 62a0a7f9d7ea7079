#pragma once

#include <cstddef>
#include <vector>

namespace juce::tesk
{

/** A per-channel one-pole level follower with separate attack and release times.

    Each time constant shrinks the distance to the input by c = exp (-2 pi 1000 / (rate * ms))
    per sample. In dual-release mode two parts follow the input, one with the release time
    and one with a second, slower release (500 ms); the envelope is their sum, so a steady
    input settles at twice its level. Inputs are non-negative levels (rectified samples or
    detector outputs). Blocks run once per display frame are prepared with the frame rate. */
class BallisticsEnvelope
{
public:
    BallisticsEnvelope() noexcept;

    /** Stores the rate, sizes the state for numChannels (allocating only when the count
        changes), recomputes the coefficients and clears the state. */
    void prepare (double newSampleRate, int numChannels);

    /** Attack in ms, limited to 0.001 .. 10000. */
    void setAttackTime (float ms) noexcept;
    /** Release in ms, limited to 10 .. 500000. */
    void setReleaseTime (float ms) noexcept;
    void setDualRelease (bool shouldUseDualRelease) noexcept  { dualRelease = shouldUseDualRelease; }

    float getAttackTime() const noexcept   { return attackMs; }
    float getReleaseTime() const noexcept  { return releaseMs; }
    float getAttackCoefficient() const noexcept   { return attackCoeff; }
    float getReleaseCoefficient() const noexcept  { return releaseCoeff; }

    void updateCoefficients() noexcept;

    /** Sets every channel's state to value. */
    void reset (float value) noexcept;

    /** One step of the channel; returns the new envelope. */
    float processSample (int channel, float x) noexcept
    {
        const auto ch = static_cast<std::size_t> (channel);

        if (! dualRelease)
            return step (level[ch], x, attackCoeff, releaseCoeff);

        const auto rising = x > level[ch];
        levelA[ch] = (levelA[ch] - x) * (rising ? attackCoeff : releaseCoeff) + x;
        levelB[ch] = (levelB[ch] - x) * (rising ? attackCoeff : secondReleaseCoeff) + x;
        level[ch] = levelA[ch] + levelB[ch];
        return level[ch];
    }

    /** The single-release step on a level the caller holds, so that a loop over many samples
        can keep it in a register: the level moves towards x by the attack coefficient when x
        is above it, else by the release coefficient. Returns the new level. */
    static float step (float& state, float x, float attack, float release) noexcept
    {
        const auto c = x > state ? attack : release;
        state = (state - x) * c + x;
        return state;
    }

    bool isDualRelease() const noexcept  { return dualRelease; }

    /** The envelope of a channel (single-release mode keeps its whole state here). */
    float& levelOf (int channel) noexcept  { return level[static_cast<std::size_t> (channel)]; }
    float levelOf (int channel) const noexcept  { return level[static_cast<std::size_t> (channel)]; }

    /** States of magnitude 1e-8 or less become exactly 0. */
    void snapToZero() noexcept;

private:
    double sampleRate = 44100.0;
    float attackMs = 1.0f;
    float releaseMs = 100.0f;
    float secondReleaseMs = 500.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float secondReleaseCoeff = 0.0f;
    bool dualRelease = false;
    std::vector<float> level;
    std::vector<float> levelA;
    std::vector<float> levelB;
};

} // namespace juce::tesk
