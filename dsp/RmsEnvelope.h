#pragma once

#include <cmath>
#include <vector>

namespace juce::tesk
{

/** A two-channel mean-square follower with attack and release times; its output is the
    root of the mean square, or the mean square itself when the root is switched off.
    The coefficients follow the same formula as BallisticsEnvelope. */
class RmsEnvelope
{
public:
    RmsEnvelope() noexcept;

    /** Stores the rate, sizes the state for two channels, recomputes the coefficients and
        clears the state. */
    void prepare (double newSampleRate);

    /** Attack in ms, limited to 0.01 .. 1000. */
    void setAttackTime (float ms) noexcept;
    /** Release in ms, limited to 10 .. 50000. */
    void setReleaseTime (float ms) noexcept;
    void setSquareRoot (bool shouldTakeRoot) noexcept  { squareRoot = shouldTakeRoot; }

    float getAttackTime() const noexcept   { return attackMs; }
    float getReleaseTime() const noexcept  { return releaseMs; }
    float getAttackCoefficient() const noexcept   { return attackCoeff; }
    float getReleaseCoefficient() const noexcept  { return releaseCoeff; }

    /** Sets both channels' mean square to value. */
    void reset (float value) noexcept;

    /** One step of channel 0 or 1 with x squared; returns the root or the mean square. */
    float processSample (int channel, float x) noexcept
    {
        auto& ms = meanSquare[static_cast<size_t> (channel)];
        const auto sq = x * x;
        const auto c = sq > ms ? attackCoeff : releaseCoeff;
        ms = (ms - sq) * c + sq;
        return squareRoot ? std::sqrt (ms) : ms;
    }

    /** States of magnitude 1e-8 or less become exactly 0. */
    void snapToZero() noexcept;

private:
    void updateCoefficients() noexcept;

    double sampleRate = 44100.0;
    float attackMs = 1.0f;
    float releaseMs = 100.0f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    bool squareRoot = true;
    std::vector<float> meanSquare;
};

} // namespace juce::tesk
