#pragma once

#include "dsp/FloatQuad.h"
#include "dsp/LinearChunkMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <iterator>


namespace juce::tesk
{

/** A linear filter with constant coefficients over four samples at once: a map from its
    numStates (2 or 4) states and four inputs to four outputs and the states four samples on.
    Output lane k is the sum of c[i] lane k times state i and d[j] lane k times input j; the
    states (lanes 0 .. numStates - 1) change by e[i] times state i plus b[j] times input j.

    It computes what four single steps compute, up to rounding, so that a recursion waits on
    one step per four samples instead of four. The states are the filter's own: single steps
    carry on from them. The map is made in double precision from a function that steps the
    filter once (a LinearChunkMap), and remade only when the coefficients it was made from
    change. It keeps the change of the states rather than the new states: a slow filter's map
    is close to the identity, and the difference keeps its precision in single. */
template <int numStates>
struct FourSampleMap
{
    static_assert (numStates == 2 || numStates == 4, "the states share one register");
    static constexpr int maximumKeySize = 12;

    /** Remakes the map from step (double input, double* states updated in place, returns the
        output), unless the keySize values of newKey (the coefficients the step uses) are the
        ones the map was made from. Returns whether it remade the map. */
    template <typename Step>
    bool update (const float* newKey, int keySize, Step&& step) noexcept
    {
        keySize = std::min (keySize, maximumKeySize);

        if (keySize == usedKeySize && std::equal (newKey, newKey + keySize, key))
            return false;

        std::copy (newKey, newKey + keySize, key);
        usedKeySize = keySize;

        const auto map = LinearChunkMap<numStates, 4>::of (step);

        for (int k = 0; k < 4; ++k)
        {
            for (int i = 0; i < numStates; ++i)
                c[i][k] = (float) map.outputFromState[k][i];

            for (int j = 0; j < 4; ++j)
                d[j][k] = (float) map.outputFromInput (k, j);
        }

        for (int lane = 0; lane < 4; ++lane)
        {
            for (int i = 0; i < numStates; ++i)
                e[i][lane] = lane < numStates ? (float) (map.stateFromState[lane][i] - (lane == i ? 1.0 : 0.0)) : 0.0f;

            for (int j = 0; j < 4; ++j)
                b[j][lane] = lane < numStates ? (float) map.stateFromInput[lane][j] : 0.0f;
        }

        return true;
    }

    /** The map in registers, for the loop that runs it. */
    struct Loaded
    {
        explicit Loaded (const FourSampleMap& map) noexcept
        {
            for (int j = 0; j < 4; ++j)
            {
                d[j] = FloatQuad::loadAligned (map.d[j]);
                b[j] = FloatQuad::loadAligned (map.b[j]);
            }

            for (int i = 0; i < numStates; ++i)
            {
                c[i] = FloatQuad::loadAligned (map.c[i]);
                e[i] = FloatQuad::loadAligned (map.e[i]);
            }
        }

        /** Four inputs (lane k is sample k) to four outputs; the states move four samples on. */
        FloatQuad step (FloatQuad x, FloatQuad& states) const noexcept
        {
            const auto s0 = states.spread<0>(), s1 = states.spread<1>();
            const auto x0 = x.spread<0>(), x1 = x.spread<1>(), x2 = x.spread<2>(), x3 = x.spread<3>();
            const auto driven = (b[0] * x0 + b[1] * x1) + (b[2] * x2 + b[3] * x3);
            const auto fromInputs = (d[0] * x0 + d[1] * x1) + (d[2] * x2 + d[3] * x3);

            if constexpr (numStates == 2)
            {
                const auto y = (c[0] * s0 + c[1] * s1) + fromInputs;
                states = (states + driven) + (e[0] * s0 + e[1] * s1);
                return y;
            }
            else
            {
                const auto s2 = states.spread<2>(), s3 = states.spread<3>();
                const auto y = ((c[0] * s0 + c[1] * s1) + (c[2] * s2 + c[3] * s3)) + fromInputs;
                states = (states + driven) + ((e[0] * s0 + e[1] * s1) + (e[2] * s2 + e[3] * s3));
                return y;
            }
        }

        FloatQuad d[4], b[4], c[numStates], e[numStates];
    };

    alignas (16) float d[4][4] {};
    alignas (16) float b[4][4] {};
    alignas (16) float c[numStates][4] {};
    alignas (16) float e[numStates][4] {};
    float key[maximumKeySize] {};
    int usedKeySize = -1;
};

} // namespace juce::tesk
