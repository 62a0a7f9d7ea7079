// A chunk map gives, from any states and inputs, the outputs and end states that stepping the
// recursion sample by sample gives, for recursions of one, two and four states whose state
// matrices are not symmetric, over chunks of several lengths.
#include "dsp/LinearChunkMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace linear_chunk_map_test
{

namespace
{
    // Builds the map from the same step callable that serves as the reference, then runs five
    // trials of random start states and inputs in [-1, 1). The seed depends only on the shape (for
    // example <2, 4> seeds 204), so each test sees a fixed, repeatable sequence.
    template <int numStates, int numSamples, typename Step>
    void expectMapMatchesSteps (Step step)
    {
        const auto map = juce::tesk::LinearChunkMap<numStates, numSamples>::of (step);
        std::mt19937 random (numStates * 100 + numSamples);
        std::uniform_real_distribution<double> value (-1.0, 1.0);

        for (int trial = 0; trial < 5; ++trial)
        {
            double start[numStates], inputs[numSamples];

            for (auto& s : start)
                s = value (random);

            for (auto& x : inputs)
                x = value (random);

            double stepped[numStates];
            std::copy (start, start + numStates, stepped);

            for (int k = 0; k < numSamples; ++k)
            {
                // The step updates stepped in place. Output k is therefore taken after k earlier
                // steps, and once the loop ends, stepped holds the end state checked below.
                const auto expected = step (inputs[k], stepped);
                auto mapped = 0.0;

                // The output row combines the untouched start state with every input j, including
                // inputs after k. The map must hold zeros for those later inputs, because the
                // stepped output has not seen them yet.
                for (int i = 0; i < numStates; ++i)
                    mapped += map.outputFromState[k][i] * start[i];

                for (int j = 0; j < numSamples; ++j)
                    mapped += map.outputFromInput (k, j) * inputs[j];

                // Both sides are computed in double, so 1e-12 allows only rounding error.
                EXPECT_NEAR (mapped, expected, 1.0e-12) << "output " << k;
            }

            for (int r = 0; r < numStates; ++r)
            {
                auto mapped = 0.0;

                for (int i = 0; i < numStates; ++i)
                    mapped += map.stateFromState[r][i] * start[i];

                for (int j = 0; j < numSamples; ++j)
                    mapped += map.stateFromInput[r][j] * inputs[j];

                // Each end-state row of the map must reproduce the state left after all numSamples
                // steps.
                EXPECT_NEAR (mapped, stepped[r], 1.0e-12) << "state " << r;
            }
        }
    }

    // A resonant state-variable filter at 3 kHz of 48 kHz with all three outputs mixed.
    const float g = (float) std::tan (3.14159265358979323846 * 3000.0 / 48000.0);
    const float damping = 0.4f;
    // g = tan(pi * 3000 / 48000) ≈ 0.1989, so norm ≈ 1 / (1 + 0.0796 + 0.0396) ≈ 0.8935. All three
    // are rounded to float before use.
    const float norm = 1.0f / (1.0f + damping * g + g * g);
}

TEST (LinearChunkMap, OnePoleHighPassOverThreeSamples)
{
    // With s = 0 and x = 1: v = 0.3, y = 0.3, the state becomes 0.6 and the output is 0.7.
    expectMapMatchesSteps<1, 3> ([] (double x, double* s)
    {
        const auto v = 0.3 * (x - *s);
        const auto y = v + *s;
        *s = y + v;
        return x - y;
    });
}

TEST (LinearChunkMap, MixedStateVariableFilterOverFourSamples)
{
    // The two states are updated in place, and the output mixes the filter's outputs with gains
    // 0.7, -1.3 and 0.4.
    expectMapMatchesSteps<2, 4> ([] (double x, double* z)
    {
        return juce::tesk::stateVariableStepInDouble (x, z[0], z[1], g, damping + g, norm, 0.7f, -1.3f, 0.4f);
    });
}

TEST (LinearChunkMap, TwoStateVariableFiltersInSeriesOverEightSamples)
{
    expectMapMatchesSteps<4, 8> ([] (double x, double* z)
    {
        // The first filter's output is the second filter's input. States z[0], z[1] feed z[2],
        // z[3] but not the other way round, which couples all four states.
        const auto y = juce::tesk::stateVariableStepInDouble (x, z[0], z[1], g, damping + g, norm, 1.0f, 0.5f, 0.25f);
        return juce::tesk::stateVariableStepInDouble (y, z[2], z[3], 0.5f * g, 1.4f + 0.5f * g, 0.8f, 0.0f, 0.0f, 1.0f);
    });
}

} // namespace linear_chunk_map_test
