#pragma once

#include "dsp/FloatQuad.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/StateVariableStep.h"

namespace juce::tesk
{

/** Hands lane j's two states of a set of lanes to store (j, first, second). */
template <typename Store>
inline void giveBackLaneStates (FloatQuad z1, FloatQuad z2, Store&& store) noexcept
{
    alignas (16) float firsts[4], seconds[4];
    z1.storeAligned (firsts);
    z2.storeAligned (seconds);

    for (int j = 0; j < 4; ++j)
        store (j, firsts[j], seconds[j]);
}

/** Up to four state-variable filters stepped together, one per lane, with their coefficients
    and states held in registers. Every lane performs the same single-precision operations in
    the same order as the filters' own per-sample step (stateVariableStep), so each lane's
    results equal theirs to the bit. A lane without a filter runs a silent recursion whose
    results are dropped. */
struct StateVariableLanes
{
    using Outputs = StateVariableOutputsOf<FloatQuad>;

    FloatQuad g, dampingPlusG, norm, z1, z2;

    /** Takes channel 0 of up to four filters (a null pointer leaves its lane silent). */
    void loadFrom (const MultiModeStateVariableFilter* const* filters) noexcept
    {
        alignas (16) float gs[4] {}, sums[4] {}, norms[4] {}, firsts[4] {}, seconds[4] {};

        for (int j = 0; j < 4; ++j)
        {
            if (filters[j] == nullptr)
                continue;

            const auto core = filters[j]->getCore();
            gs[j] = core.g;
            sums[j] = core.dampingPlusG;
            norms[j] = core.norm;
            firsts[j] = filters[j]->getFirstState (0);
            seconds[j] = filters[j]->getSecondState (0);
        }

        g = FloatQuad::loadAligned (gs);
        dampingPlusG = FloatQuad::loadAligned (sums);
        norm = FloatQuad::loadAligned (norms);
        z1 = FloatQuad::loadAligned (firsts);
        z2 = FloatQuad::loadAligned (seconds);
    }

    /** Hands lane j's two states to store (j, first, second). */
    template <typename Store>
    void giveBack (Store&& store) const noexcept  { giveBackLaneStates (z1, z2, store); }

    /** Hands the states back to the filters loadFrom took them from (which settle them). */
    void storeTo (MultiModeStateVariableFilter* const* filters) const noexcept
    {
        giveBack ([filters] (int j, float first, float second) noexcept
        {
            if (filters[j] != nullptr)
                filters[j]->setState (0, first, second);
        });
    }

    /** Settles every lane's states as storeTo's filters settle theirs (settleStates), for a
        caller that keeps the states in lanes between runs instead of handing them back: a
        lane whose states are not finite restarts from 0, the others keep theirs. */
    void settle() noexcept  { settleLaneStates (z1, z2); }

    /** One sample through every lane. Always inline: the callers step lanes held in
        registers, which a call would put back in memory around it. */
    forcedinline Outputs step (FloatQuad x) noexcept
    {
        return stateVariableStep (x, g, dampingPlusG, norm, z1, z2);
    }

    /** The same step, but lanes outside the mask keep their states. */
    Outputs maskedStep (FloatQuad mask, FloatQuad x) noexcept
    {
        const auto old1 = z1, old2 = z2;
        const auto y = step (x);
        z1 = quad::select (mask, z1, old1);
        z2 = quad::select (mask, z2, old2);
        return y;
    }

    FloatQuad stepLowPass (FloatQuad x) noexcept  { return step (x).lowPass; }
};

} // namespace juce::tesk
