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
        Loaded() = default;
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
            return stepSpread (x.spread<0>(), x.spread<1>(), x.spread<2>(), x.spread<3>(), states);
        }

        /** step with the same input u on all four samples, given in every lane: the same
            operations, without spreading the lanes of the inputs. */
        FloatQuad stepUniform (FloatQuad u, FloatQuad& states) const noexcept
        {
            return stepSpread (u, u, u, u, states);
        }

        /** step with input k given in every lane of xk. */
        FloatQuad stepSpread (FloatQuad x0, FloatQuad x1, FloatQuad x2, FloatQuad x3, FloatQuad& states) const noexcept
        {
            const auto s0 = states.spread<0>(), s1 = states.spread<1>();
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

    /** The map in registers for two channels at once: the states of both in numStates / 2
        registers, each holding two states of each channel (left i, left i + 1, right i,
        right i + 1), and each output register two samples of both channels. Every lane does
        the operations of Loaded::step in the same order, less the products with weights that
        are exactly 0 (the inputs after a sample on its output), so each result is bit for bit
        that of stepping each channel on its own (up to the sign of an exact zero), with half
        the rearranging of states and inputs. */
    struct StereoLoaded
    {
        static constexpr int numRegisters = numStates / 2;

        StereoLoaded() = default;
        explicit StereoLoaded (const FourSampleMap& map) noexcept
        {
            // (v0, v1, v0, v1) and (v2, v3, v2, v3) of a row
            const auto early = [] (const float* row) noexcept { const auto v = FloatQuad::loadAligned (row); return quad::shuffle<0, 1, 0, 1> (v, v); };
            const auto late = [] (const float* row) noexcept { const auto v = FloatQuad::loadAligned (row); return quad::shuffle<2, 3, 2, 3> (v, v); };

            for (int j = 0; j < 4; ++j)
            {
                if (j < 2)
                    dEarly[j] = early (map.d[j]);

                dLate[j] = late (map.d[j]);
                b[0][j] = early (map.b[j]);

                if constexpr (numRegisters == 2)
                    b[1][j] = late (map.b[j]);
            }

            for (int i = 0; i < numStates; ++i)
            {
                cEarly[i] = early (map.c[i]);
                cLate[i] = late (map.c[i]);
                e[0][i] = early (map.e[i]);

                if constexpr (numRegisters == 2)
                    e[1][i] = late (map.e[i]);
            }
        }

        /** Four samples of each channel in place; the states move four samples on. */
        void step (FloatQuad& left, FloatQuad& right, FloatQuad (&states)[numRegisters]) const noexcept
        {
            // each state and each input as (left, left, right, right)
            FloatQuad s[numStates];

            for (int r = 0; r < numRegisters; ++r)
            {
                s[2 * r] = quad::shuffle<0, 0, 2, 2> (states[r], states[r]);
                s[2 * r + 1] = quad::shuffle<1, 1, 3, 3> (states[r], states[r]);
            }

            const FloatQuad x[4] { quad::shuffle<0, 0, 0, 0> (left, right), quad::shuffle<1, 1, 1, 1> (left, right),
                                   quad::shuffle<2, 2, 2, 2> (left, right), quad::shuffle<3, 3, 3, 3> (left, right) };
            const auto ofInputs = [&x] (const FloatQuad (&w)[4]) noexcept { return (w[0] * x[0] + w[1] * x[1]) + (w[2] * x[2] + w[3] * x[3]); };
            const auto ofStates = [&s] (const FloatQuad (&w)[numStates]) noexcept
            {
                if constexpr (numStates == 2)
                    return w[0] * s[0] + w[1] * s[1];
                else
                    return (w[0] * s[0] + w[1] * s[1]) + (w[2] * s[2] + w[3] * s[3]);
            };

            // samples 0 and 1, then 2 and 3, of left and right; the inputs of samples 2 and 3
            // have no weight on the outputs of samples 0 and 1
            const auto yEarly = ofStates (cEarly) + (dEarly[0] * x[0] + dEarly[1] * x[1]);
            const auto yLate = ofStates (cLate) + ofInputs (dLate);

            for (int r = 0; r < numRegisters; ++r)
                states[r] = (states[r] + ofInputs (b[r])) + ofStates (e[r]);

            left = quad::lowHalves (yEarly, yLate);
            right = quad::highHalves (yEarly, yLate);
        }

        FloatQuad dEarly[2], dLate[4], cEarly[numStates], cLate[numStates];
        FloatQuad b[numRegisters][4], e[numRegisters][numStates];
    };

    alignas (16) float d[4][4] {};
    alignas (16) float b[4][4] {};
    alignas (16) float c[numStates][4] {};
    alignas (16) float e[numStates][4] {};
    float key[maximumKeySize] {};
    int usedKeySize = -1;
};

} // namespace juce::tesk
