#include "processor/ToneFilterBank.h"

#include "processor/TapeShaping.h"
#include "dsp/FloatQuad.h"

#include <cstring>

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

using juce::tesk::MultiModeStateVariableFilter;
using juce::tesk::SaturatingMultiModeFilter;

#if DRIFT_OWL_SIMD_VECTOR

 #if defined (__GNUC__)
  // The pipeline's step is a lambda called from three loops; it must be inlined into each.
  #define TONE_ALWAYS_INLINE __attribute__ ((always_inline))
 #else
  #define TONE_ALWAYS_INLINE
 #endif

namespace
{
    /** Lane j of a where mask lane j is all ones, else lane j of b. */
    inline FloatQuad select (FloatQuad mask, FloatQuad a, FloatQuad b) noexcept
    {
        return quad::bitOr (quad::bitAnd (mask, a), quad::bitAndNot (mask, b));
    }

    /** Runs the steps t = 0 .. numSamples + depth - 1 of a pipeline whose last stage works
        depth samples behind its first: the steps at either end, where some stages have no
        sample, get the masked form (std::true_type), the steps between the plain one. */
    template <typename Step>
    inline void runPipeline (size_t numSamples, size_t depth, Step& step) noexcept
    {
        const size_t steps = numSamples + depth;
        size_t t = 0;

        for (; t < juce::jmin (depth, numSamples); ++t)
            step (t, std::true_type {});

        for (; t < numSamples; ++t)
            step (t, std::false_type {});

        for (; t < steps; ++t)
            step (t, std::true_type {});
    }

    /** Four state-variable filters, one per lane, with their coefficients and states held in
        registers. Every lane performs the same single-precision operations in the same order
        as the filters' own per-sample step, so each lane's results equal theirs to the bit. */
    struct FilterLanes
    {
        FloatQuad g, dampingPlusG, norm, z1, z2;

        void step (FloatQuad x, FloatQuad& lp, FloatQuad& bp, FloatQuad& hp) noexcept
        {
            FloatLanes first { z1 }, second { z2 };
            const auto y = juce::tesk::stateVariableStep (FloatLanes { x }, FloatLanes { g }, FloatLanes { dampingPlusG },
                                                          FloatLanes { norm }, first, second);
            z1 = first.v;
            z2 = second.v;
            lp = y.lowPass.v;
            bp = y.bandPass.v;
            hp = y.highPass.v;
        }

        /** The same step, but lanes outside the mask keep their states. */
        void maskedStep (FloatQuad mask, FloatQuad x, FloatQuad& lp, FloatQuad& bp, FloatQuad& hp) noexcept
        {
            const auto old1 = z1, old2 = z2;
            step (x, lp, bp, hp);
            z1 = select (mask, z1, old1);
            z2 = select (mask, z2, old2);
        }

        /** Snaps every lane's states out of the denormal range, as each filter does after a
            block, and hands lane j's two states to store (j, first, second). */
        template <typename Store>
        void giveBackSnapped (Store&& store) const noexcept
        {
            alignas (16) float firsts[4], seconds[4];
            quad::storeAligned (firsts, z1);
            quad::storeAligned (seconds, z2);

            for (int j = 0; j < 4; ++j)
            {
                juce::dsp::util::snapToZero (firsts[j]);
                juce::dsp::util::snapToZero (seconds[j]);
                store (j, firsts[j], seconds[j]);
            }
        }
    };

    /** Four linear filters, one per lane, advanced four samples per step by their four-step
        rows: the states wait for one multiply and two adds per four samples instead of the
        whole recursion per sample. */
    struct FourStepLanes
    {
        const FloatQuad* k;
        FloatQuad z1, z2;

        void step (const FloatQuad (&x)[4], FloatQuad (&y)[4]) noexcept
        {
            const auto m = [] (FloatQuad a, FloatQuad b) { return quad::mul (a, b); };
            const auto a = [] (FloatQuad u, FloatQuad v) { return quad::add (u, v); };

            y[0] = a (a (m (k[0], z1), m (k[4], z2)), m (k[8], x[0]));
            y[1] = a (a (m (k[1], z1), m (k[5], z2)), a (m (k[9], x[0]), m (k[8], x[1])));
            y[2] = a (a (m (k[2], z1), m (k[6], z2)), a (m (k[10], x[0]), a (m (k[9], x[1]), m (k[8], x[2]))));
            y[3] = a (a (m (k[3], z1), m (k[7], z2)), a (a (m (k[11], x[0]), m (k[10], x[1])), a (m (k[9], x[2]), m (k[8], x[3]))));

            const auto u1 = a (a (m (k[16], x[0]), m (k[17], x[1])), a (m (k[18], x[2]), m (k[19], x[3])));
            const auto u2 = a (a (m (k[20], x[0]), m (k[21], x[1])), a (m (k[22], x[2]), m (k[23], x[3])));
            const auto n1 = a (a (m (k[12], z1), m (k[13], z2)), u1);
            const auto n2 = a (a (m (k[14], z1), m (k[15], z2)), u2);
            z1 = n1;
            z2 = n2;
        }

        /** The same step, but lanes outside the mask keep their states. */
        void maskedStep (FloatQuad mask, const FloatQuad (&x)[4], FloatQuad (&y)[4]) noexcept
        {
            const auto old1 = z1, old2 = z2;
            step (x, y);
            z1 = select (mask, z1, old1);
            z2 = select (mask, z2, old2);
        }
    };
}
#endif

ToneFilterBank::ToneFilterBank()
{
    for (int c = 0; c < maximumChannels; ++c)
    {
        highPassFilters.add (new MultiModeStateVariableFilter());
        lowPassFilters.add (new MultiModeStateVariableFilter());
        lowShelves.add (new SaturatingMultiModeFilter());
        highShelves.add (new SaturatingMultiModeFilter());
    }
}

void ToneFilterBank::prepare (double sampleRate)
{
    for (int c = 0; c < maximumChannels; ++c)
    {
        highPassFilters[c]->prepare (sampleRate, 1);
        highPassFilters[c]->setMode (MultiModeStateVariableFilter::highPass);
        lowPassFilters[c]->prepare (sampleRate, 1);
        lowPassFilters[c]->setMode (MultiModeStateVariableFilter::lowPass);

        lowShelves[c]->prepare (sampleRate, 1);
        lowShelves[c]->setType (SaturatingMultiModeFilter::lowShelf);
        lowShelves[c]->setFrequency (bassFrequency);
        highShelves[c]->prepare (sampleRate, 1);
        highShelves[c]->setType (SaturatingMultiModeFilter::highShelf);
        highShelves[c]->setFrequency (trebleFrequency);
    }

    bass.reset (sampleRate, 0.05);
    treble.reset (sampleRate, 0.05);
    highPass.reset (sampleRate, 0.05);
    lowPass.reset (sampleRate, 0.05);

    reset();
}

void ToneFilterBank::reset() noexcept
{
    for (int c = 0; c < maximumChannels; ++c)
    {
        highPassFilters[c]->reset();
        lowPassFilters[c]->reset();
        lowShelves[c]->reset();
        highShelves[c]->reset();
    }
}

void ToneFilterBank::process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels) noexcept
{
    // Each filter holds the state of one channel, so at most two channels are filtered; in
    // mono only channel 0 is, whatever else the buffer carries.
    const bool mono = numInputChannels == 1 && numOutputChannels == 1;
    const int numChannels = juce::jmin (mono ? 1 : maximumChannels, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();

    if (numChannels <= 0 || numSamples <= 0)
        return;

    const bool moving = bass.isSmoothing() || treble.isSmoothing()
                     || highPass.isSmoothing() || lowPass.isSmoothing();

    if (! moving && numChannels == 2)
    {
        // The channels are independent: run each filter on both at once.
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        const auto n = (size_t) numSamples;

       #if DRIFT_OWL_SIMD_VECTOR
        if (canRunChainsTogether (maximumChannels))
        {
            processChainsTogether<false> (left, right, n, nullptr, nullptr);
            return;
        }
       #endif

        SaturatingMultiModeFilter* leftShelves[] = { lowShelves[0], highShelves[0] };
        SaturatingMultiModeFilter* rightShelves[] = { lowShelves[1], highShelves[1] };
        SaturatingMultiModeFilter::processCascadePair (leftShelves, rightShelves, 2, left, right, n);
        MultiModeStateVariableFilter::processPair (*highPassFilters[0], 0, left, *highPassFilters[1], 0, right, n);
        MultiModeStateVariableFilter::processPair (*lowPassFilters[0], 0, left, *lowPassFilters[1], 0, right, n);
        return;
    }

   #if DRIFT_OWL_SIMD_VECTOR
    if (! moving && numChannels == 1 && canRunChainsTogether (1))
    {
        processChainInOnePass (buffer.getWritePointer (0), (size_t) numSamples);
        return;
    }
   #endif

    if (! moving)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            float* channel = buffer.getWritePointer (c);
            const juce::dsp::AudioBlock<float> block (&channel, 1, (size_t) numSamples);
            lowShelves[c]->process (block);
            highShelves[c]->process (block);
            highPassFilters[c]->process (block);
            lowPassFilters[c]->process (block);
        }

        return;
    }

    float* channels[maximumChannels] = {};
    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c);

    for (int i = 0; i < numSamples; ++i)
    {
        if (highPass.isSmoothing())
        {
            const float hz = highPass.getNextValue();
            for (auto* f : highPassFilters)
                f->setCutoffFrequency (hz);
        }

        if (lowPass.isSmoothing())
        {
            const float hz = lowPass.getNextValue();
            for (auto* f : lowPassFilters)
                f->setCutoffFrequency (hz);
        }

        if (bass.isSmoothing())
        {
            const float gain = juce::Decibels::decibelsToGain (bass.getNextValue(), -100.0f);
            for (auto* f : lowShelves)
                f->setGain (gain);
        }

        if (treble.isSmoothing())
        {
            const float gain = juce::Decibels::decibelsToGain (treble.getNextValue(), -100.0f);
            for (auto* f : highShelves)
                f->setGain (gain);
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float x = lowShelves[c]->processSample (channels[c][i]);
            x = highShelves[c]->processSample (x);
            x = highPassFilters[c]->processSample (x);
            channels[c][i] = lowPassFilters[c]->processSample (x);
        }
    }
}

#if DRIFT_OWL_SIMD_VECTOR
bool ToneFilterBank::canRunChainsTogether (int numChains) const noexcept
{
    for (int c = 0; c < numChains; ++c)
    {
        for (auto* shelf : { lowShelves[c], highShelves[c] })
            if (shelf->isMixSmoothing (0) || shelf->isSaturating())
                return false;

        if (highPassFilters[c]->getMode() != MultiModeStateVariableFilter::highPass
            || lowPassFilters[c]->getMode() != MultiModeStateVariableFilter::lowPass)
            return false;
    }

    return true;
}

template <bool withHum>
void ToneFilterBank::processChainsTogether (float* left, float* right, size_t numSamples,
                                            const float* hum, MultiModeStateVariableFilter* humFilter) noexcept
{
    // The eight filters run as a four-stage software pipeline: at step t the low shelves
    // filter sample t, the high shelves sample t - 1, the high-passes t - 2 and the low-passes
    // t - 3, each stage taking the previous stage's output of the step before. The shelves
    // share one register (lanes: low L, low R, high L, high R), the cut filters another
    // (high-pass L, R, low-pass L, R), so the eight recursions, each latency-bound on its
    // own, overlap. Each filter still sees exactly the samples it would see on its own.
    // Whole runs of four samples go through the filters' four-sample forms first; what is
    // left (fewer than four samples) continues sample by sample from the states they leave.
    if (const auto numBlocks = numSamples / 4; numBlocks > 0)
    {
        const auto done = numBlocks * 4;
        processBlocksTogether<withHum> (left, right, numBlocks, hum, humFilter, done == numSamples);

        if (done == numSamples)
            return;

        left += done;
        right += done;
        numSamples -= done;

        if constexpr (withHum)
            hum += done;
    }

    SaturatingMultiModeFilter* const shelves[] = { lowShelves[0], lowShelves[1], highShelves[0], highShelves[1] };
    MultiModeStateVariableFilter* const cuts[] = { highPassFilters[0], highPassFilters[1], lowPassFilters[0], lowPassFilters[1] };

    alignas (16) float v[7][4];
    for (int j = 0; j < 4; ++j)
    {
        const auto core = shelves[j]->getCore();
        const auto mix = shelves[j]->getMixTargets (0);
        v[0][j] = core.g;  v[1][j] = core.dampingPlusG;  v[2][j] = core.norm;
        v[3][j] = shelves[j]->getFirstState (0);  v[4][j] = shelves[j]->getSecondState (0);
        v[5][j] = mix.low;  v[6][j] = mix.band;
    }

    alignas (16) float highWeights[4];
    for (int j = 0; j < 4; ++j)
        highWeights[j] = shelves[j]->getMixTargets (0).high;

    FilterLanes shelfLanes { FloatQuad::loadAligned (v[0]), FloatQuad::loadAligned (v[1]), FloatQuad::loadAligned (v[2]), FloatQuad::loadAligned (v[3]), FloatQuad::loadAligned (v[4]) };
    const auto lowWeight = FloatQuad::loadAligned (v[5]), bandWeight = FloatQuad::loadAligned (v[6]), highWeight = FloatQuad::loadAligned (highWeights);

    for (int j = 0; j < 4; ++j)
    {
        const auto core = cuts[j]->getCore();
        v[0][j] = core.g;  v[1][j] = core.dampingPlusG;  v[2][j] = core.norm;
        v[3][j] = cuts[j]->getFirstState (0);  v[4][j] = cuts[j]->getSecondState (0);
    }

    FilterLanes cutLanes { FloatQuad::loadAligned (v[0]), FloatQuad::loadAligned (v[1]), FloatQuad::loadAligned (v[2]), FloatQuad::loadAligned (v[3]), FloatQuad::loadAligned (v[4]) };

    const auto allOnes = quad::bitsAsFloats (IntQuad::all (-1));
    const auto lowHalf = quad::bitsAsFloats (IntQuad::of (-1, -1, 0, 0));
    const auto highHalf = quad::bitsAsFloats (IntQuad::of (0, 0, -1, -1));

    auto shelfOut = FloatQuad::zero();
    auto cutOut = FloatQuad::zero();

    // With a hum, its low-pass runs as a stage in front of the chains: at step t it filters
    // hum sample t, and the chains run one sample further behind, on the channels plus the
    // filtered hum of the step before, which is what adding the hum first would give them.
    constexpr size_t lag = withHum ? 1 : 0;
    MultiModeStateVariableFilter::Core humCore {};
    float humFirst = 0.0f, humSecond = 0.0f, humOut = 0.0f;

    if constexpr (withHum)
    {
        humCore = humFilter->getCore();
        humFirst = humFilter->getFirstState (0);
        humSecond = humFilter->getSecondState (0);
    }

    // One pipeline step; the stages outside the block (while the pipeline fills and drains)
    // run on don't-care values and keep their states.
    const auto pipelineStep = [&] (size_t t, auto maskedTag) noexcept TONE_ALWAYS_INLINE
    {
        FloatQuad input = FloatQuad::zero();

        if (t >= lag && t - lag < numSamples)
        {
            const auto i = t - lag;

            if constexpr (withHum)
                input = quad::interleaveLow (FloatQuad::first (left[i] + humOut), FloatQuad::first (right[i] + humOut));
            else
                input = quad::interleaveLow (FloatQuad::loadFirst (left + i), FloatQuad::loadFirst (right + i));
        }

        if constexpr (withHum)
        {
            if (t < numSamples)
                humOut = juce::tesk::stateVariableStep (hum[t], humCore.g, humCore.dampingPlusG, humCore.norm,
                                                        humFirst, humSecond).lowPass;
        }

        const auto shelfIn = quad::lowHalves (input, shelfOut);
        const auto cutIn = quad::shuffle<2, 3, 0, 1> (shelfOut, cutOut);

        FloatQuad lp, bp, hp, cutLp, cutBp, cutHp;

        if constexpr (decltype (maskedTag)::value)
        {
            const auto active = [&] (size_t time, size_t stage) { return time >= stage + lag && time - stage - lag < numSamples; };
            const auto maskOf = [&] (size_t first)
            {
                return active (t, first) ? (active (t, first + 1) ? allOnes : lowHalf)
                                         : (active (t, first + 1) ? highHalf : FloatQuad::zero());
            };

            shelfLanes.maskedStep (maskOf (0), shelfIn, lp, bp, hp);
            cutLanes.maskedStep (maskOf (2), cutIn, cutLp, cutBp, cutHp);
        }
        else
        {
            shelfLanes.step (shelfIn, lp, bp, hp);
            cutLanes.step (cutIn, cutLp, cutBp, cutHp);
        }

        shelfOut = quad::add (quad::add (quad::mul (lowWeight, lp), quad::mul (bandWeight, bp)), quad::mul (highWeight, hp));
        cutOut = select (lowHalf, cutHp, cutLp);

        if (t >= 3 + lag && t - 3 - lag < numSamples)
        {
            alignas (16) float out[4];
            quad::storeAligned (out, cutOut);
            left[t - 3 - lag] = out[2];
            right[t - 3 - lag] = out[3];
        }
    };

    runPipeline (numSamples, 3 + lag, pipelineStep);

    // Keep decaying states out of the denormal range, as each filter does after a block.
    shelfLanes.giveBackSnapped ([&] (int j, float first, float second) { shelves[j]->setState (0, first, second); });
    cutLanes.giveBackSnapped ([&] (int j, float first, float second) { cuts[j]->setState (0, first, second); });

    if constexpr (withHum)
    {
        juce::dsp::util::snapToZero (humFirst);
        juce::dsp::util::snapToZero (humSecond);
        humFilter->setState (0, humFirst, humSecond);
    }
}
#endif

#if DRIFT_OWL_SIMD_VECTOR
template <bool withHum>
void ToneFilterBank::processBlocksTogether (float* left, float* right, size_t numBlocks, const float* hum,
                                            MultiModeStateVariableFilter* humFilter, bool snapStates) noexcept
{
    // The same four-stage pipeline as processChainsTogether, on runs of four samples: at step
    // t the low shelves filter run t, the high shelves run t - 1, the high-passes t - 2 and
    // the low-passes t - 3. With constant settings every filter is linear, so four of its
    // steps are one product of precomputed rows with its states and four inputs; the results
    // differ from the sample-by-sample recursion only by rounding.
    SaturatingMultiModeFilter* const shelves[] = { lowShelves[0], lowShelves[1], highShelves[0], highShelves[1] };
    MultiModeStateVariableFilter* const cuts[] = { highPassFilters[0], highPassFilters[1], lowPassFilters[0], lowPassFilters[1] };

    float shelfSettings[6][4], cutSettings[6][4];
    alignas (16) float states[4][4];

    for (int j = 0; j < 4; ++j)
    {
        const auto core = shelves[j]->getCore();
        const auto mix = shelves[j]->getMixTargets (0);
        const float shelfColumn[] = { core.g, core.dampingPlusG, core.norm, mix.low, mix.band, mix.high };

        const auto cut = cuts[j]->getCore();
        const float cutColumn[] = { cut.g, cut.dampingPlusG, cut.norm, j < 2 ? 0.0f : 1.0f, 0.0f, j < 2 ? 1.0f : 0.0f };

        for (int r = 0; r < 6; ++r)
        {
            shelfSettings[r][j] = shelfColumn[r];
            cutSettings[r][j] = cutColumn[r];
        }

        states[0][j] = shelves[j]->getFirstState (0);  states[1][j] = shelves[j]->getSecondState (0);
        states[2][j] = cuts[j]->getFirstState (0);     states[3][j] = cuts[j]->getSecondState (0);
    }

    updateForm (shelfForm, shelfSettings);
    updateForm (cutForm, cutSettings);

    FourStepLanes shelfLanes { reinterpret_cast<const FloatQuad*> (shelfForm.rows), FloatQuad::loadAligned (states[0]), FloatQuad::loadAligned (states[1]) };
    FourStepLanes cutLanes { reinterpret_cast<const FloatQuad*> (cutForm.rows), FloatQuad::loadAligned (states[2]), FloatQuad::loadAligned (states[3]) };

    // The hum's low-pass runs in front, four samples per step with one sample per lane, its
    // states (z1, z2) in the two low lanes of one register.
    using juce::tesk::FloatQuad;
    FloatQuad humState { FloatQuad::zero() };

    if constexpr (withHum)
    {
        const auto core = humFilter->getCore();
        const float key[] = { core.g, core.dampingPlusG, core.norm };
        humMap.update (key, 3, [&core] (double x, double* z) noexcept
        {
            return juce::tesk::stateVariableStepInDouble (x, z[0], z[1], core.g, core.dampingPlusG, core.norm, 1.0f, 0.0f, 0.0f);
        });

        humState = FloatQuad::of (humFilter->getFirstState (0), humFilter->getSecondState (0), 0.0f, 0.0f);
    }

    const juce::tesk::FourSampleMap<2>::Loaded humSteps (humMap);

    FloatQuad shelfOut[4], cutOut[4];
    for (int j = 0; j < 4; ++j)
        shelfOut[j] = cutOut[j] = FloatQuad::zero();

    const auto laneMask = [numBlocks] (size_t t, size_t firstStage)
    {
        const auto active = [&] (size_t stage) { return t >= stage && t - stage < numBlocks ? -1 : 0; };
        return quad::bitsAsFloats (IntQuad::of (active (firstStage), active (firstStage), active (firstStage + 1), active (firstStage + 1)));
    };

    for (size_t t = 0; t < numBlocks + 3; ++t)
    {
        FloatQuad early = FloatQuad::zero(), late = FloatQuad::zero();

        if (t < numBlocks)
        {
            auto l = FloatQuad::load (left + 4 * t);
            auto r = FloatQuad::load (right + 4 * t);

            if constexpr (withHum)
            {
                const auto y = humSteps.step (FloatQuad::load (hum + 4 * t), humState);
                l = quad::add (l, y);
                r = quad::add (r, y);
            }

            early = quad::interleaveLow (l, r);  // L0 R0 L1 R1
            late = quad::interleaveHigh (l, r);   // L2 R2 L3 R3
        }

        const FloatQuad shelfIn[4] = { quad::lowHalves (early, shelfOut[0]), quad::shuffle<2, 3, 0, 1> (early, shelfOut[1]),
                                    quad::lowHalves (late, shelfOut[2]), quad::shuffle<2, 3, 0, 1> (late, shelfOut[3]) };
        FloatQuad cutIn[4];
        for (int j = 0; j < 4; ++j)
            cutIn[j] = quad::shuffle<2, 3, 0, 1> (shelfOut[j], cutOut[j]);

        if (t >= 3 && t < numBlocks)
        {
            shelfLanes.step (shelfIn, shelfOut);
            cutLanes.step (cutIn, cutOut);
        }
        else
        {
            // While the pipeline fills the cut filters have no run yet, and once it drains the
            // shelves have none left; a register without a run skips its step (its outputs then
            // only reach lanes that have no run either).
            if (t < numBlocks + 1)
                shelfLanes.maskedStep (laneMask (t, 0), shelfIn, shelfOut);

            if (t >= 2)
                cutLanes.maskedStep (laneMask (t, 2), cutIn, cutOut);
        }

        if (t >= 3)
        {
            // Lanes 2 and 3 of the four outputs are the low-passes' samples of run t - 3.
            const auto first = quad::interleaveHigh (cutOut[0], cutOut[1]);   // L0 L1 R0 R1
            const auto second = quad::interleaveHigh (cutOut[2], cutOut[3]);  // L2 L3 R2 R3
            quad::store (left + 4 * (t - 3), quad::lowHalves (first, second));
            quad::store (right + 4 * (t - 3), quad::highHalves (first, second));
        }
    }

    quad::storeAligned (states[0], shelfLanes.z1);  quad::storeAligned (states[1], shelfLanes.z2);
    quad::storeAligned (states[2], cutLanes.z1);    quad::storeAligned (states[3], cutLanes.z2);

    alignas (16) float humStates[4];
    quad::storeAligned (humStates, humState);

    if (snapStates)
    {
        for (auto& row : states)
            for (auto& v : row)
                juce::dsp::util::snapToZero (v);

        for (auto& v : humStates)
            juce::dsp::util::snapToZero (v);
    }

    for (int j = 0; j < 4; ++j)
    {
        shelves[j]->setState (0, states[0][j], states[1][j]);
        cuts[j]->setState (0, states[2][j], states[3][j]);
    }

    if constexpr (withHum)
        humFilter->setState (0, humStates[0], humStates[1]);
}
#endif

#if DRIFT_OWL_SIMD_VECTOR
void ToneFilterBank::updateForm (LaneBlockForm& form, const float (&settings)[6][4]) noexcept
{
    if (form.valid && std::memcmp (form.settings, settings, sizeof (settings)) == 0)
        return;

    for (int j = 0; j < 4; ++j)
    {
        const auto map = juce::tesk::LinearChunkMap<2, 4>::of ([&settings, j] (double x, double* z) noexcept
        {
            return juce::tesk::stateVariableStepInDouble (x, z[0], z[1], settings[0][j], settings[1][j], settings[2][j],
                                                          settings[3][j], settings[4][j], settings[5][j]);
        });

        // The rows FourStepLanes reads: the outputs' weights of z1, then of z2, the impulse
        // response, the states' weights of the states and of the four inputs.
        for (int k = 0; k < 4; ++k)
        {
            form.rows[k][j] = (float) map.outputFromState[k][0];
            form.rows[4 + k][j] = (float) map.outputFromState[k][1];
            form.rows[8 + k][j] = (float) map.impulseResponse[k];
            form.rows[12 + k][j] = (float) map.stateFromState[k / 2][k % 2];
            form.rows[16 + k][j] = (float) map.stateFromInput[0][k];
            form.rows[20 + k][j] = (float) map.stateFromInput[1][k];
        }
    }

    std::memcpy (form.settings, settings, sizeof (settings));
    form.valid = true;
}

void ToneFilterBank::processChainInBlocks (float* data, size_t numBlocks, bool snapStates) noexcept
{
    // The one-register pipeline of processChainInOnePass on runs of four samples: at step t
    // lane k filters run t - k, taking lane k - 1's four outputs of the step before, each
    // filter four samples at a time in its block form.
    SaturatingMultiModeFilter* const shelves[] = { lowShelves[0], highShelves[0] };
    MultiModeStateVariableFilter* const cuts[] = { highPassFilters[0], lowPassFilters[0] };

    float settings[6][4];
    alignas (16) float states[2][4];

    for (int j = 0; j < 2; ++j)
    {
        const auto shelfCore = shelves[j]->getCore();
        const auto mix = shelves[j]->getMixTargets (0);
        const float shelfColumn[] = { shelfCore.g, shelfCore.dampingPlusG, shelfCore.norm, mix.low, mix.band, mix.high };

        const auto cutCore = cuts[j]->getCore();
        const float cutColumn[] = { cutCore.g, cutCore.dampingPlusG, cutCore.norm, j == 0 ? 0.0f : 1.0f, 0.0f, j == 0 ? 1.0f : 0.0f };

        for (int r = 0; r < 6; ++r)
        {
            settings[r][j] = shelfColumn[r];
            settings[r][j + 2] = cutColumn[r];
        }

        states[0][j] = shelves[j]->getFirstState (0);  states[1][j] = shelves[j]->getSecondState (0);
        states[0][j + 2] = cuts[j]->getFirstState (0);  states[1][j + 2] = cuts[j]->getSecondState (0);
    }

    updateForm (monoForm, settings);

    FourStepLanes lanes { reinterpret_cast<const FloatQuad*> (monoForm.rows), FloatQuad::loadAligned (states[0]), FloatQuad::loadAligned (states[1]) };
    FloatQuad out[4];
    for (auto& o : out)
        o = FloatQuad::zero();

    for (size_t t = 0; t < numBlocks + 3; ++t)
    {
        const auto fresh = t < numBlocks ? FloatQuad::load (data + 4 * t) : FloatQuad::zero();
        const auto shifted = [&] (int j) { return quad::shiftLanesUp (out[j]); };
        const FloatQuad in[4] = { quad::withFirstOf (shifted (0), fresh),
                               quad::withFirstOf (shifted (1), quad::shuffle<1, 1, 1, 1> (fresh, fresh)),
                               quad::withFirstOf (shifted (2), quad::shuffle<2, 2, 2, 2> (fresh, fresh)),
                               quad::withFirstOf (shifted (3), quad::shuffle<3, 3, 3, 3> (fresh, fresh)) };

        if (t >= 3 && t < numBlocks)
        {
            lanes.step (in, out);
        }
        else
        {
            const auto active = [&] (size_t stage) { return t >= stage && t - stage < numBlocks ? -1 : 0; };
            lanes.maskedStep (quad::bitsAsFloats (IntQuad::of (active (0), active (1), active (2), active (3))), in, out);
        }

        if (t >= 3)
        {
            // Lane 3 of the four outputs holds the low-pass's samples of run t - 3.
            const auto first = quad::interleaveHigh (out[0], out[1]);   // .. .. o0 o1
            const auto second = quad::interleaveHigh (out[2], out[3]);  // .. .. o2 o3
            quad::store (data + 4 * (t - 3), quad::highHalves (first, second));
        }
    }

    quad::storeAligned (states[0], lanes.z1);
    quad::storeAligned (states[1], lanes.z2);

    if (snapStates)
        for (auto& row : states)
            for (auto& v : row)
                juce::dsp::util::snapToZero (v);

    for (int j = 0; j < 2; ++j)
    {
        shelves[j]->setState (0, states[0][j], states[1][j]);
        cuts[j]->setState (0, states[0][j + 2], states[1][j + 2]);
    }
}

void ToneFilterBank::processChainInOnePass (float* data, size_t numSamples) noexcept
{
    // Whole runs of four samples go through the filters' four-sample forms first; what is
    // left (fewer than four samples) continues sample by sample from the states they leave.
    if (const auto numBlocks = numSamples / 4; numBlocks > 0)
    {
        const auto done = numBlocks * 4;
        processChainInBlocks (data, numBlocks, done == numSamples);

        if (done == numSamples)
            return;

        data += done;
        numSamples -= done;
    }

    // One chain as a four-stage software pipeline in one register (lanes: low shelf, high
    // shelf, high-pass, low-pass): at step t lane k filters sample t - k, taking lane k - 1's
    // output of the step before, so the four latency-bound recursions overlap.
    SaturatingMultiModeFilter* const shelves[] = { lowShelves[0], highShelves[0] };
    MultiModeStateVariableFilter* const cuts[] = { highPassFilters[0], lowPassFilters[0] };

    alignas (16) float v[8][4] = {};
    for (int j = 0; j < 2; ++j)
    {
        const auto shelfCore = shelves[j]->getCore();
        const auto mix = shelves[j]->getMixTargets (0);
        v[0][j] = shelfCore.g;  v[1][j] = shelfCore.dampingPlusG;  v[2][j] = shelfCore.norm;
        v[3][j] = shelves[j]->getFirstState (0);  v[4][j] = shelves[j]->getSecondState (0);
        v[5][j] = mix.low;  v[6][j] = mix.band;  v[7][j] = mix.high;

        const auto cutCore = cuts[j]->getCore();
        v[0][j + 2] = cutCore.g;  v[1][j + 2] = cutCore.dampingPlusG;  v[2][j + 2] = cutCore.norm;
        v[3][j + 2] = cuts[j]->getFirstState (0);  v[4][j + 2] = cuts[j]->getSecondState (0);
    }

    FilterLanes lanes { FloatQuad::loadAligned (v[0]), FloatQuad::loadAligned (v[1]), FloatQuad::loadAligned (v[2]), FloatQuad::loadAligned (v[3]), FloatQuad::loadAligned (v[4]) };
    const auto lowWeight = FloatQuad::loadAligned (v[5]), bandWeight = FloatQuad::loadAligned (v[6]), highWeight = FloatQuad::loadAligned (v[7]);
    const auto shelfLanes = quad::bitsAsFloats (IntQuad::of (-1, -1, 0, 0));
    const auto highPassLane = quad::bitsAsFloats (IntQuad::of (-1, -1, -1, 0));

    auto out = FloatQuad::zero();

    const auto pipelineStep = [&] (size_t t, auto maskedTag) noexcept TONE_ALWAYS_INLINE
    {
        const auto sample = t < numSamples ? FloatQuad::loadFirst (data + t) : FloatQuad::zero();
        const auto in = quad::withFirstOf (quad::shiftLanesUp (out), sample);

        FloatQuad lp, bp, hp;

        if constexpr (decltype (maskedTag)::value)
        {
            const auto active = [&] (size_t stage) { return t >= stage && t - stage < numSamples ? -1 : 0; };
            lanes.maskedStep (quad::bitsAsFloats (IntQuad::of (active (0), active (1), active (2), active (3))), in, lp, bp, hp);
        }
        else
        {
            lanes.step (in, lp, bp, hp);
        }

        const auto mixed = quad::add (quad::add (quad::mul (lowWeight, lp), quad::mul (bandWeight, bp)), quad::mul (highWeight, hp));
        out = select (shelfLanes, mixed, select (highPassLane, hp, lp));

        if (t >= 3 && t - 3 < numSamples)
            data[t - 3] = quad::firstLane (quad::shuffle<3, 3, 3, 3> (out, out));
    };

    runPipeline (numSamples, 3, pipelineStep);

    // Keep decaying states out of the denormal range, as each filter does after a block.
    lanes.giveBackSnapped ([&] (int j, float first, float second)
    {
        if (j < 2)
            shelves[j]->setState (0, first, second);
        else
            cuts[j - 2]->setState (0, first, second);
    });
}
#endif

bool ToneFilterBank::processWithHum (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                                     const float* hum, MultiModeStateVariableFilter& humFilter) noexcept
{
   #if DRIFT_OWL_SIMD_VECTOR
    const bool mono = numInputChannels == 1 && numOutputChannels == 1;
    const int numSamples = buffer.getNumSamples();
    const bool moving = bass.isSmoothing() || treble.isSmoothing()
                     || highPass.isSmoothing() || lowPass.isSmoothing();

    if (mono || moving || buffer.getNumChannels() < 2 || numSamples <= 0
        || humFilter.getMode() != MultiModeStateVariableFilter::lowPass || ! canRunChainsTogether (maximumChannels))
        return false;

    processChainsTogether<true> (buffer.getWritePointer (0), buffer.getWritePointer (1), (size_t) numSamples, hum, &humFilter);
    return true;
   #else
    juce::ignoreUnused (buffer, numInputChannels, numOutputChannels, hum, humFilter);
    return false;
   #endif
}
