#pragma once

namespace juce::tesk
{

/** The three outputs of one state-variable filter step. */
struct StateVariableOutputs
{
    float lowPass, bandPass, highPass;
};

/** One sample through the two integrators of a topology-preserving state-variable filter:
    g is the integrator gain tan(pi fc / fs), dampingPlusG the damping plus g, norm
    1 / (1 + damping g + g^2); the states z1 and z2 are updated in place. Every state-variable
    filter of the library steps through this one function, so their recursions agree to the bit. */
inline StateVariableOutputs stateVariableStep (float x, float g, float dampingPlusG, float norm,
                                               float& z1, float& z2) noexcept
{
    const auto hp = (x - z1 * dampingPlusG - z2) * norm;
    const auto bp = g * hp + z1;
    z1 = bp + g * hp;
    const auto lp = g * bp + z2;
    z2 = lp + g * bp;
    return { lp, bp, hp };
}

} // namespace juce::tesk
