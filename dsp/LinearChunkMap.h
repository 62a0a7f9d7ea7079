#pragma once

namespace juce::tesk
{

/** numSamples steps of a linear recursion with numStates states and one input, as one map:
    with constant coefficients, the outputs of the next numSamples samples and the states
    numSamples samples on are linear in the states and the inputs, so a chunk of samples can
    be computed by products with precomputed weights instead of one dependent step per sample.

    The weights are made in double precision, by superposition, from a function that steps
    the recursion once: step (double input, double* states) updates the numStates states in
    place and returns the output. Runs from each unit state without input give the weights of
    the states; one run from a unit input at the chunk's first sample gives those of the
    inputs, since an input at sample j acts as that input j samples later (the weights are
    Toeplitz in the inputs). Each stage lays these weights out in single precision for its own
    loop. */
template <int numStates, int numSamples>
struct LinearChunkMap
{
    static_assert (numStates > 0 && numSamples > 0, "a map needs states and samples");

    /** outputFromState[k][i]: the weight of state i on the output of sample k. */
    double outputFromState[numSamples][numStates];
    /** impulseResponse[m]: the weight of the input of sample j on the output of sample j + m
        (inputs have no weight on earlier outputs). */
    double impulseResponse[numSamples];
    /** stateFromState[r][i]: the weight of state i on state r after the chunk. */
    double stateFromState[numStates][numStates];
    /** stateFromInput[r][j]: the weight of the input of sample j on state r after the chunk. */
    double stateFromInput[numStates][numSamples];

    /** The weight of the input of sample j on the output of sample k: 0 for j after k. */
    double outputFromInput (int k, int j) const noexcept  { return j <= k ? impulseResponse[k - j] : 0.0; }

    template <typename Step>
    static LinearChunkMap of (Step&& step) noexcept
    {
        LinearChunkMap map;

        for (int i = 0; i < numStates; ++i)
        {
            double states[numStates] {};
            states[i] = 1.0;

            for (int k = 0; k < numSamples; ++k)
                map.outputFromState[k][i] = step (0.0, states);

            for (int r = 0; r < numStates; ++r)
                map.stateFromState[r][i] = states[r];
        }

        // After the m-th step from the impulse, the states are where an input at sample
        // numSamples - m leaves them at the chunk's end.
        double states[numStates] {};

        for (int m = 0; m < numSamples; ++m)
        {
            map.impulseResponse[m] = step (m == 0 ? 1.0 : 0.0, states);

            for (int r = 0; r < numStates; ++r)
                map.stateFromInput[r][numSamples - 1 - m] = states[r];
        }

        return map;
    }
};

/** One step of a state-variable filter in double precision, for making a LinearChunkMap: the
    same recursion as stateVariableStep, with the output mixed from the low-, band- and
    high-pass signals by low, band and high. */
inline double stateVariableStepInDouble (double x, double& z1, double& z2, float g, float dampingPlusG, float norm,
                                         float low, float band, float high) noexcept
{
    const auto hp = (double) norm * (x - (double) dampingPlusG * z1 - z2);
    const auto bp = (double) g * hp + z1;
    z1 = bp + (double) g * hp;
    const auto lp = (double) g * bp + z2;
    z2 = lp + (double) g * bp;
    return (double) low * lp + (double) band * bp + (double) high * hp;
}

} // namespace juce::tesk
