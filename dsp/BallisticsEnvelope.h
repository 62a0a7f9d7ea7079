#pragma once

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
    float processSample (int channel, float x) noexcept;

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
