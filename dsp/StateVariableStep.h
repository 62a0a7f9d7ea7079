#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/FloatQuad.h"

namespace juce::tesk
{

/** Two single-precision values worked on side by side: the two low lanes of a FloatQuad.
    Every operation is the same IEEE single-precision operation on each lane, so each lane
    gives bit for bit what the same expression on floats gives, and two independent
    recursions (two channels, two filters) share each instruction. */
struct FloatPair
{
    FloatQuad v;

    static FloatPair of (float a, float b) noexcept     { return { FloatQuad::of (a, b, 0.0f, 0.0f) }; }
    static FloatPair both (float a) noexcept            { return { FloatQuad::all (a) }; }
    /** Reads ab[0] and ab[1] into the low lanes (the others zero); ab needs only a float's alignment. */
    static FloatPair load (const float* ab) noexcept    { return { FloatQuad::loadPair (ab) }; }

    float first() const noexcept                        { return v.firstLane(); }
    float second() const noexcept                       { return v.spread<1>().firstLane(); }
    /** Writes the two lanes to ab[0] and ab[1]. */
    void store (float* ab) const noexcept               { v.storeLowPair (ab); }

    friend FloatPair operator+ (FloatPair a, FloatPair b) noexcept  { return { a.v + b.v }; }
    friend FloatPair operator- (FloatPair a, FloatPair b) noexcept  { return { a.v - b.v }; }
    friend FloatPair operator* (FloatPair a, FloatPair b) noexcept  { return { a.v * b.v }; }
};

/** The three outputs of one state-variable filter step. */
template <typename Value>
struct StateVariableOutputsOf
{
    Value lowPass, bandPass, highPass;
};

using StateVariableOutputs = StateVariableOutputsOf<float>;

/** One sample through the two integrators of a topology-preserving state-variable filter:
    g is the integrator gain tan(pi fc / fs), dampingPlusG the damping plus g, norm
    1 / (1 + damping g + g^2); the states z1 and z2 are updated in place. Every state-variable
    filter of the library steps through this one function, so their recursions agree to the bit.
    Value is float, or FloatPair for two filters at once. */
template <typename Value>
inline StateVariableOutputsOf<Value> stateVariableStep (Value x, Value g, Value dampingPlusG, Value norm,
                                                        Value& z1, Value& z2) noexcept
{
    const auto hp = (x - z1 * dampingPlusG - z2) * norm;
    const auto bp = g * hp + z1;
    z1 = bp + g * hp;
    const auto lp = g * bp + z2;
    z2 = lp + g * bp;
    return { lp, bp, hp };
}

/** The one state policy of every state-variable filter form, after every sample in
    processSample, at the end of each run in the block, pair and two-sample forms, and in
    setState, through which code that runs the recursion itself hands the states back: a state
    that is not a number or is infinite (a NaN or an infinity that reached the filter, or an
    overflow) restarts both states from 0, so that a bad sample costs the filter its memory
    instead of silencing it for good. Either state going bad makes the sum of the two
    non-finite, and x - x is 0 exactly for finite x. Small states are kept as they are in
    every form: a quiet signal (-140 dBFS) must pass as linearly as a loud one, and denormals
    are flushed by the processor's flush-to-zero mode, not by the filter. */
inline void settleStates (float& z1, float& z2) noexcept
{
    const auto sum = z1 + z2;

    if (! (sum - sum == 0.0f))
        z1 = z2 = 0.0f;
}

/** settleStates on every lane of states kept in vector lanes (one filter's states per lane),
    for code that keeps them between runs instead of handing them back through setState. */
inline void settleLaneStates (FloatQuad& z1, FloatQuad& z2) noexcept
{
    const auto sum = z1 + z2;
    const auto finite = quad::equal (sum - sum, FloatQuad::zero());
    z1 = quad::bitAnd (finite, z1);
    z2 = quad::bitAnd (finite, z2);
}

} // namespace juce::tesk
