#pragma once

#include "dsp/FloatQuad.h"
#include "dsp/LinearChunkMap.h"
#include "dsp/MultiModeStateVariableFilter.h"
#include "dsp/SaturatingMultiModeFilter.h"
#include "dsp/StateVariableLanes.h"

#include <cstring>

#if DRIFT_OWL_SIMD_VECTOR

/** Four state-variable filters of the tone stage side by side, one per lane of a register:
    what ToneFilterBank's pipelines run its shelves, high-passes and low-passes on. */
namespace tone_lanes
{
using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

/** The filters behind the four lanes: each lane's core, states and output weights (a shelf's
    mix weights; 1 on the high- or low-pass output of a cut filter). */
struct LaneFilters
{
    alignas (16) float g[4], dampingPlusG[4], norm[4], z1[4], z2[4], low[4], band[4], high[4];

    void setShelf (int lane, const juce::tesk::SaturatingMultiModeFilter& f) noexcept
    {
        const auto core = f.getCore();
        const auto mix = f.getMixTargets (0);
        set (lane, { core.g, core.dampingPlusG, core.norm }, f.getFirstState (0), f.getSecondState (0), { mix.low, mix.band, mix.high });
    }

    void setCut (int lane, const juce::tesk::MultiModeStateVariableFilter& f) noexcept
    {
        const auto core = f.getCore();
        const auto isHighPass = f.getMode() == juce::tesk::MultiModeStateVariableFilter::highPass;
        set (lane, { core.g, core.dampingPlusG, core.norm }, f.getFirstState (0), f.getSecondState (0),
             { isHighPass ? 0.0f : 1.0f, 0.0f, isHighPass ? 1.0f : 0.0f });
    }

    /** Only the states of a lane, from any of the filters above. */
    template <typename Filter>
    void setStates (int lane, const Filter& f) noexcept
    {
        z1[lane] = f.getFirstState (0);
        z2[lane] = f.getSecondState (0);
    }

    /** What a four-sample form is made from, per lane: g, dampingPlusG, norm and the three
        output weights. */
    void settings (float (&rows)[6][4]) const noexcept
    {
        const float* const sources[] = { g, dampingPlusG, norm, low, band, high };

        for (int r = 0; r < 6; ++r)
            std::memcpy (rows[r], sources[r], sizeof (rows[r]));
    }

    static FloatQuad row (const float (&values)[4]) noexcept  { return FloatQuad::loadAligned (values); }

private:
    struct Core { float g, dampingPlusG, norm; };
    struct Weights { float low, band, high; };

    void set (int lane, Core core, float first, float second, Weights weights) noexcept
    {
        g[lane] = core.g;  dampingPlusG[lane] = core.dampingPlusG;  norm[lane] = core.norm;
        z1[lane] = first;  z2[lane] = second;
        low[lane] = weights.low;  band[lane] = weights.band;  high[lane] = weights.high;
    }
};

/** Lane j set where stage firstStage + j / lanesPerStage of a pipeline over numRuns runs has
    a run at step t. */
inline FloatQuad activeLanes (size_t t, size_t numRuns, size_t firstStage, int lanesPerStage) noexcept
{
    const auto active = [&] (int lane)
    {
        const auto stage = firstStage + (size_t) (lane / lanesPerStage);
        return t >= stage && t - stage < numRuns ? -1 : 0;
    };

    return quad::bitsAsFloats (IntQuad::of (active (0), active (1), active (2), active (3)));
}

/** The four filters' cores and states in the registers of lanes stepped sample by sample. */
inline juce::tesk::StateVariableLanes lanesOf (const LaneFilters& f) noexcept
{
    return { LaneFilters::row (f.g), LaneFilters::row (f.dampingPlusG), LaneFilters::row (f.norm),
             LaneFilters::row (f.z1), LaneFilters::row (f.z2) };
}

/** Four filters' four-sample form, one filter per lane: 24 rows of weights made from a
    LinearChunkMap of each, with the settings they were made from, so that they are remade only
    when those change. */
struct FourStepForm
{
    /** Remakes the rows from the filters' settings unless it holds them already. */
    void update (const LaneFilters& filters) noexcept
    {
        float newSettings[6][4];
        filters.settings (newSettings);

        if (valid && std::memcmp (settings, newSettings, sizeof (settings)) == 0)
            return;

        for (int j = 0; j < 4; ++j)
        {
            const auto map = juce::tesk::LinearChunkMap<2, 4>::of ([&newSettings, j] (double x, double* z) noexcept
            {
                const auto& s = newSettings;
                return juce::tesk::stateVariableStepInDouble (x, z[0], z[1], s[0][j], s[1][j], s[2][j], s[3][j], s[4][j], s[5][j]);
            });

            // The outputs' weights of z1, then of z2, the impulse response, the change of the
            // states by the states (a slow filter's four-step matrix is close to the identity,
            // and the change keeps its precision in single), the states' weights of the inputs.
            for (int k = 0; k < 4; ++k)
            {
                const int r = k / 2, c = k % 2;
                rows[k][j] = (float) map.outputFromState[k][0];
                rows[4 + k][j] = (float) map.outputFromState[k][1];
                rows[8 + k][j] = (float) map.impulseResponse[k];
                rows[12 + k][j] = (float) (map.stateFromState[r][c] - (r == c ? 1.0 : 0.0));
                rows[16 + k][j] = (float) map.stateFromInput[0][k];
                rows[20 + k][j] = (float) map.stateFromInput[1][k];
            }
        }

        std::memcpy (settings, newSettings, sizeof (settings));
        valid = true;
    }

    alignas (16) float rows[24][4] {};
    float settings[6][4] {};
    bool valid = false;
};

/** Four filters advanced four samples per step by their FourStepForm: the states wait for one
    step per four samples instead of the whole recursion per sample. */
struct FourStepLanes
{
    /** The lanes of the form's filters from these states. Lanes that will only advance need
        the states' rows alone (firstRow advanceRows); their other rows are left unset. */
    FourStepLanes (const FourStepForm& form, FloatQuad firstStates, FloatQuad secondStates, int firstRow = 0) noexcept
        : z1 (firstStates), z2 (secondStates)
    {
        for (int r = firstRow; r < 24; ++r)
            k[r] = LaneFilters::row (form.rows[r]);
    }

    static constexpr int advanceRows = 12;

    /** x[i]: input sample i of each lane; y[i]: output sample i. */
    void step (const FloatQuad (&x)[4], FloatQuad (&y)[4]) noexcept
    {
        y[0] = (k[0] * z1 + k[4] * z2) + k[8] * x[0];
        y[1] = (k[1] * z1 + k[5] * z2) + (k[9] * x[0] + k[8] * x[1]);
        y[2] = (k[2] * z1 + k[6] * z2) + (k[10] * x[0] + (k[9] * x[1] + k[8] * x[2]));
        y[3] = (k[3] * z1 + k[7] * z2) + ((k[11] * x[0] + k[10] * x[1]) + (k[9] * x[2] + k[8] * x[3]));
        advance (x);
    }

    /** The states' part of step alone, for filters whose outputs are not needed. */
    void advance (const FloatQuad (&x)[4]) noexcept
    {
        const auto u1 = (k[16] * x[0] + k[17] * x[1]) + (k[18] * x[2] + k[19] * x[3]);
        const auto u2 = (k[20] * x[0] + k[21] * x[1]) + (k[22] * x[2] + k[23] * x[3]);
        const auto n1 = z1 + ((k[12] * z1 + k[13] * z2) + u1);
        const auto n2 = z2 + ((k[14] * z1 + k[15] * z2) + u2);
        z1 = n1;
        z2 = n2;
    }

    /** The same step, but lanes outside the mask keep their states. */
    void maskedStep (FloatQuad mask, const FloatQuad (&x)[4], FloatQuad (&y)[4]) noexcept
    {
        const auto old1 = z1, old2 = z2;
        step (x, y);
        z1 = quad::select (mask, z1, old1);
        z2 = quad::select (mask, z2, old2);
    }

    template <typename Store>
    void giveBack (Store&& store) const noexcept  { juce::tesk::giveBackLaneStates (z1, z2, store); }

    /** settleStates lane by lane: a lane whose states went non-finite restarts both from 0,
        as the filters' setState would restart them when the states are handed back. */
    void settle() noexcept  { juce::tesk::settleLaneStates (z1, z2); }

    /** A copy of the form's rows: being the lanes' own, the stores of the outputs cannot
        overwrite them, so the loops need not read them again after every store. */
    FloatQuad k[24];
    FloatQuad z1, z2;
};
} // namespace tone_lanes

#endif
