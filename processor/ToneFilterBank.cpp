#include "processor/ToneFilterBank.h"

#include "dsp/FloatQuad.h"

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

    /** Writes the low-passes' outputs of one run of four samples, lanes 2 and 3 of the cut
        filters' four output registers, to the channels. */
    inline void storeLowPassRun (const FloatQuad (&cutOut)[4], float* left, float* right) noexcept
    {
        const auto first = quad::interleaveHigh (cutOut[0], cutOut[1]);   // L0 L1 R0 R1
        const auto second = quad::interleaveHigh (cutOut[2], cutOut[3]);  // L2 L3 R2 R3
        quad::store (left, quad::lowHalves (first, second));
        quad::store (right, quad::highHalves (first, second));
    }
}

using namespace tone_lanes;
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

   #if DRIFT_OWL_SIMD_VECTOR
    forgetLaneSettings();
   #endif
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

   #if DRIFT_OWL_SIMD_VECTOR
    statesKept = false;
   #endif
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

    float* channels[maximumChannels] = {};
    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c);

    if (bass.isSmoothing() || treble.isSmoothing() || highPass.isSmoothing() || lowPass.isSmoothing())
    {
       #if DRIFT_OWL_SIMD_VECTOR
        forgetLaneSettings();
        handBackKeptStates();
       #endif
        processWhileMoving (channels, numChannels, (size_t) numSamples);
    }
    else
    {
        processAtRest (channels, numChannels, (size_t) numSamples);
    }
}

void ToneFilterBank::processAtRest (float* const* channels, int numChannels, size_t numSamples) noexcept
{
    if (numChannels == 2)
    {
        // The channels are independent: run each filter on both at once.
       #if DRIFT_OWL_SIMD_VECTOR
        // Settings held from an earlier block through the lanes passed this test then, and
        // nothing has changed the filters since (forgetLaneSettings marks every such place).
        if (stereoSettingsHeld || canRunChainsTogether (maximumChannels))
        {
            processChainsTogether (channels[0], channels[1], numSamples);
            return;
        }
        forgetLaneSettings();
        handBackKeptStates();
       #endif

        SaturatingMultiModeFilter* leftShelves[] = { lowShelves[0], highShelves[0] };
        SaturatingMultiModeFilter* rightShelves[] = { lowShelves[1], highShelves[1] };
        SaturatingMultiModeFilter::processCascadePair (leftShelves, rightShelves, 2, channels[0], channels[1], numSamples);
        MultiModeStateVariableFilter::processPair (*highPassFilters[0], 0, channels[0], *highPassFilters[1], 0, channels[1], numSamples);
        MultiModeStateVariableFilter::processPair (*lowPassFilters[0], 0, channels[0], *lowPassFilters[1], 0, channels[1], numSamples);
        return;
    }

   #if DRIFT_OWL_SIMD_VECTOR
    handBackKeptStates();

    if (monoSettingsHeld || canRunChainsTogether (1))
    {
        processChainInOnePass (channels[0], numSamples);
        return;
    }

    forgetLaneSettings();
   #endif

    float* channel = channels[0];
    const juce::dsp::AudioBlock<float> block (&channel, 1, numSamples);
    lowShelves[0]->process (block);
    highShelves[0]->process (block);
    highPassFilters[0]->process (block);
    lowPassFilters[0]->process (block);
}

void ToneFilterBank::advanceRamps() noexcept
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
}

void ToneFilterBank::processWhileMoving (float* const* channels, int numChannels, size_t numSamples) noexcept
{
    for (size_t i = 0; i < numSamples; ++i)
    {
        advanceRamps();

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

void ToneFilterBank::stereoLanes (tone_lanes::LaneFilters& shelfFilters, tone_lanes::LaneFilters& cutFilters) const noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        shelfFilters.setShelf (c, *lowShelves[c]);
        shelfFilters.setShelf (2 + c, *highShelves[c]);
        cutFilters.setCut (c, *highPassFilters[c]);
        cutFilters.setCut (2 + c, *lowPassFilters[c]);
    }
}

void ToneFilterBank::giveBackStereo (const StereoStates& states) noexcept
{
    juce::tesk::giveBackLaneStates (states.shelfFirst, states.shelfSecond, [this] (int j, float first, float second) noexcept
    {
        (j < 2 ? lowShelves : highShelves)[j % 2]->setState (0, first, second);
    });
    juce::tesk::giveBackLaneStates (states.cutFirst, states.cutSecond, [this] (int j, float first, float second) noexcept
    {
        (j < 2 ? highPassFilters : lowPassFilters)[j % 2]->setState (0, first, second);
    });
}

ToneFilterBank::StereoStates ToneFilterBank::stereoStates() const noexcept
{
    if (statesKept)
        return kept;

    LaneFilters shelves, cuts;
    readStereoStates (shelves, cuts);
    return { LaneFilters::row (shelves.z1), LaneFilters::row (shelves.z2), LaneFilters::row (cuts.z1), LaneFilters::row (cuts.z2) };
}

void ToneFilterBank::keepStates (FourStepLanes& shelfLanes, FourStepLanes& cutLanes) noexcept
{
    // Settled here as handing them back would settle them, so the kept states are those the
    // filters would hold.
    shelfLanes.settle();
    cutLanes.settle();
    kept = { shelfLanes.z1, shelfLanes.z2, cutLanes.z1, cutLanes.z2 };
    statesKept = true;
}

void ToneFilterBank::handBackKeptStates() noexcept
{
    if (! statesKept)
        return;

    giveBackStereo (kept);
    statesKept = false;
}

void ToneFilterBank::holdStereoSettings() noexcept
{
    // The settings stay what they were at the last block through the lanes until a ramp
    // moves or a block runs elsewhere (forgetLaneSettings); the states change every block.
    if (stereoSettingsHeld)
        return;

    stereoLanes (heldShelves, heldCuts);
    shelfForm.update (heldShelves);
    cutForm.update (heldCuts);
    stereoShelvesFlat = true;

    for (int c = 0; c < 2; ++c)
        stereoShelvesFlat = stereoShelvesFlat && isFlat (*lowShelves[c]) && isFlat (*highShelves[c]);

    stereoSettingsHeld = true;
}

bool ToneFilterBank::isFlat (const juce::tesk::SaturatingMultiModeFilter& shelf) noexcept
{
    // Low pass plus damping times band pass plus high pass is the filter's input.
    const auto mix = shelf.getMixTargets (0);
    return mix.low == 1.0f && mix.high == 1.0f && mix.band == shelf.getCore().damping;
}

void ToneFilterBank::currentStereoLanes (tone_lanes::LaneFilters& shelfFilters, tone_lanes::LaneFilters& cutFilters) noexcept
{
    handBackKeptStates();
    holdStereoSettings();
    shelfFilters = heldShelves;
    cutFilters = heldCuts;
    readStereoStates (shelfFilters, cutFilters);
}

void ToneFilterBank::readStereoStates (tone_lanes::LaneFilters& shelfFilters, tone_lanes::LaneFilters& cutFilters) const noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        shelfFilters.setStates (c, *lowShelves[c]);
        shelfFilters.setStates (2 + c, *highShelves[c]);
        cutFilters.setStates (c, *highPassFilters[c]);
        cutFilters.setStates (2 + c, *lowPassFilters[c]);
    }
}

void ToneFilterBank::currentChainLanes (tone_lanes::LaneFilters& filters) noexcept
{
    if (! monoSettingsHeld)
    {
        chainLanes (heldChain);
        monoForm.update (heldChain);
        monoSettingsHeld = true;
    }

    filters = heldChain;
    filters.setStates (0, *lowShelves[0]);
    filters.setStates (1, *highShelves[0]);
    filters.setStates (2, *highPassFilters[0]);
    filters.setStates (3, *lowPassFilters[0]);
}

void ToneFilterBank::processChainsTogether (float* left, float* right, size_t numSamples) noexcept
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
        holdStereoSettings();

        if (stereoShelvesFlat)
            processBlocksThroughFlatShelves (left, right, numBlocks);
        else
            processBlocksTogether (left, right, numBlocks);

        if ((numSamples -= numBlocks * 4) == 0)
            return;

        left += numBlocks * 4;
        right += numBlocks * 4;
    }

    LaneFilters shelfFilters, cutFilters;
    currentStereoLanes (shelfFilters, cutFilters);

    auto shelfLanes = lanesOf (shelfFilters), cutLanes = lanesOf (cutFilters);
    const auto lowWeight = LaneFilters::row (shelfFilters.low), bandWeight = LaneFilters::row (shelfFilters.band);
    const auto highWeight = LaneFilters::row (shelfFilters.high);
    const auto lowHalf = quad::bitsAsFloats (IntQuad::of (-1, -1, 0, 0));
    auto shelfOut = FloatQuad::zero(), cutOut = FloatQuad::zero();

    // One pipeline step; the stages outside the block (while the pipeline fills and drains)
    // run on don't-care values and keep their states.
    const auto pipelineStep = [&] (size_t t, auto maskedTag) noexcept TONE_ALWAYS_INLINE
    {
        const auto input = t < numSamples ? quad::interleaveLow (FloatQuad::loadFirst (left + t), FloatQuad::loadFirst (right + t))
                                          : FloatQuad::zero();
        const auto shelfIn = quad::lowHalves (input, shelfOut);
        const auto cutIn = quad::shuffle<2, 3, 0, 1> (shelfOut, cutOut);
        juce::tesk::StateVariableOutputsOf<FloatQuad> shelved, cut;

        if constexpr (decltype (maskedTag)::value)
        {
            shelved = shelfLanes.maskedStep (activeLanes (t, numSamples, 0, 2), shelfIn);
            cut = cutLanes.maskedStep (activeLanes (t, numSamples, 2, 2), cutIn);
        }
        else
        {
            shelved = shelfLanes.step (shelfIn);
            cut = cutLanes.step (cutIn);
        }

        shelfOut = (lowWeight * shelved.lowPass + bandWeight * shelved.bandPass) + highWeight * shelved.highPass;
        cutOut = quad::select (lowHalf, cut.highPass, cut.lowPass);

        if (t >= 3 && t - 3 < numSamples)
        {
            alignas (16) float out[4];
            quad::storeAligned (out, cutOut);
            left[t - 3] = out[2];
            right[t - 3] = out[3];
        }
    };

    runPipeline (numSamples, 3, pipelineStep);

    giveBackStereo ({ shelfLanes.z1, shelfLanes.z2, cutLanes.z1, cutLanes.z2 });
}

void ToneFilterBank::processBlocksTogether (float* left, float* right, size_t numBlocks) noexcept
{
    // The same four-stage pipeline as processChainsTogether, on runs of four samples: at step
    // t the low shelves filter run t, the high shelves run t - 1, the high-passes t - 2 and
    // the low-passes t - 3. With constant settings every filter is linear, so four of its
    // steps are one product of precomputed rows with its states and four inputs; the results
    // differ from the sample-by-sample recursion only by rounding.
    const auto states = stereoStates();
    FourStepLanes shelfLanes (shelfForm, states.shelfFirst, states.shelfSecond), cutLanes (cutForm, states.cutFirst, states.cutSecond);

    FloatQuad shelfOut[4], cutOut[4];
    for (int j = 0; j < 4; ++j)
        shelfOut[j] = cutOut[j] = FloatQuad::zero();

    // One pipeline step; the masked form runs the steps while the pipeline fills and drains.
    const auto pipelineStep = [&] (size_t t, auto maskedTag) noexcept TONE_ALWAYS_INLINE
    {
        constexpr bool masked = decltype (maskedTag)::value;
        FloatQuad early = FloatQuad::zero(), late = FloatQuad::zero();

        if (! masked || t < numBlocks)
        {
            const auto l = FloatQuad::load (left + 4 * t), r = FloatQuad::load (right + 4 * t);
            early = quad::interleaveLow (l, r);  // L0 R0 L1 R1
            late = quad::interleaveHigh (l, r);   // L2 R2 L3 R3
        }

        const FloatQuad shelfIn[4] = { quad::lowHalves (early, shelfOut[0]), quad::shuffle<2, 3, 0, 1> (early, shelfOut[1]),
                                       quad::lowHalves (late, shelfOut[2]), quad::shuffle<2, 3, 0, 1> (late, shelfOut[3]) };
        FloatQuad cutIn[4];
        for (int j = 0; j < 4; ++j)
            cutIn[j] = quad::shuffle<2, 3, 0, 1> (shelfOut[j], cutOut[j]);

        if constexpr (masked)
        {
            // While the pipeline fills the cut filters have no run yet, and once it drains the
            // shelves have none left; a register without a run skips its step (its outputs then
            // only reach lanes that have no run either).
            if (t < numBlocks + 1)
                shelfLanes.maskedStep (activeLanes (t, numBlocks, 0, 2), shelfIn, shelfOut);

            if (t >= 2)
                cutLanes.maskedStep (activeLanes (t, numBlocks, 2, 2), cutIn, cutOut);
        }
        else
        {
            shelfLanes.step (shelfIn, shelfOut);
            cutLanes.step (cutIn, cutOut);
        }

        // The low-passes' outputs are those of run t - 3.
        if (! masked || t >= 3)
            storeLowPassRun (cutOut, left + 4 * (t - 3), right + 4 * (t - 3));
    };

    runPipeline (numBlocks, 3, pipelineStep);
    keepStates (shelfLanes, cutLanes);
}

void ToneFilterBank::processBlocksThroughFlatShelves (float* left, float* right, size_t numBlocks) noexcept
{
    // A flat shelf's output is its input, so every shelf takes its channel's own samples,
    // lanes (L, R, L, R), and only its states are stepped. The cut filters keep their
    // pipeline, now of two stages: at step t the high-passes filter run t and the low-passes
    // run t - 1, taking the high-passes' outputs of the step before.
    const auto states = stereoStates();
    FourStepLanes shelfLanes (shelfForm, states.shelfFirst, states.shelfSecond, FourStepLanes::advanceRows);
    FourStepLanes cutLanes (cutForm, states.cutFirst, states.cutSecond);
    FloatQuad in[4], cutIn[4], cutOut[4];

    // Run t's samples to every shelf (which moves its states on) and to the high-passes, the
    // high-passes' outputs of the step before to the low-passes.
    const auto takeRun = [&] (size_t t) noexcept TONE_ALWAYS_INLINE
    {
        const auto l = FloatQuad::load (left + 4 * t), r = FloatQuad::load (right + 4 * t);
        const auto early = quad::interleaveLow (l, r);  // L0 R0 L1 R1
        const auto late = quad::interleaveHigh (l, r);   // L2 R2 L3 R3
        in[0] = quad::lowHalves (early, early);
        in[1] = quad::highHalves (early, early);
        in[2] = quad::lowHalves (late, late);
        in[3] = quad::highHalves (late, late);
        shelfLanes.advance (in);

        for (int j = 0; j < 4; ++j)
            cutIn[j] = quad::lowHalves (in[j], cutOut[j]);
    };

    // The low-passes have no run at the first step, the high-passes none at the last.
    for (auto& out : cutOut)
        out = FloatQuad::zero();

    takeRun (0);
    cutLanes.maskedStep (quad::bitsAsFloats (IntQuad::of (-1, -1, 0, 0)), cutIn, cutOut);

    for (size_t t = 1; t < numBlocks; ++t)
    {
        takeRun (t);
        cutLanes.step (cutIn, cutOut);
        storeLowPassRun (cutOut, left + 4 * (t - 1), right + 4 * (t - 1));
    }

    for (int j = 0; j < 4; ++j)
        cutIn[j] = quad::lowHalves (cutOut[j], cutOut[j]);

    cutLanes.maskedStep (quad::bitsAsFloats (IntQuad::of (0, 0, -1, -1)), cutIn, cutOut);
    storeLowPassRun (cutOut, left + 4 * (numBlocks - 1), right + 4 * (numBlocks - 1));

    keepStates (shelfLanes, cutLanes);
}

void ToneFilterBank::chainLanes (tone_lanes::LaneFilters& filters) const noexcept
{
    // Lanes: low shelf, high shelf, high-pass, low-pass of the first chain.
    filters.setShelf (0, *lowShelves[0]);
    filters.setShelf (1, *highShelves[0]);
    filters.setCut (2, *highPassFilters[0]);
    filters.setCut (3, *lowPassFilters[0]);
}

void ToneFilterBank::giveBackChain (int lane, float first, float second) noexcept
{
    if (lane == 0)       lowShelves[0]->setState (0, first, second);
    else if (lane == 1)  highShelves[0]->setState (0, first, second);
    else if (lane == 2)  highPassFilters[0]->setState (0, first, second);
    else                 lowPassFilters[0]->setState (0, first, second);
}

void ToneFilterBank::processChainInBlocks (float* data, size_t numBlocks) noexcept
{
    // The one-register pipeline of processChainInOnePass on runs of four samples: at step t
    // lane k filters run t - k, taking lane k - 1's four outputs of the step before, each
    // filter four samples at a time in its block form.
    LaneFilters filters;
    currentChainLanes (filters);
    FourStepLanes lanes (monoForm, LaneFilters::row (filters.z1), LaneFilters::row (filters.z2));
    FloatQuad out[4];
    for (auto& o : out)
        o = FloatQuad::zero();

    for (size_t t = 0; t < numBlocks + 3; ++t)
    {
        const auto fresh = t < numBlocks ? FloatQuad::load (data + 4 * t) : FloatQuad::zero();
        const FloatQuad in[4] = { quad::withFirstOf (quad::shiftLanesUp (out[0]), fresh),
                                  quad::withFirstOf (quad::shiftLanesUp (out[1]), fresh.spread<1>()),
                                  quad::withFirstOf (quad::shiftLanesUp (out[2]), fresh.spread<2>()),
                                  quad::withFirstOf (quad::shiftLanesUp (out[3]), fresh.spread<3>()) };

        if (t >= 3 && t < numBlocks)
            lanes.step (in, out);
        else
            lanes.maskedStep (activeLanes (t, numBlocks, 0, 1), in, out);

        if (t >= 3)
        {
            // Lane 3 of the four outputs holds the low-pass's samples of run t - 3.
            const auto first = quad::interleaveHigh (out[0], out[1]);   // .. .. o0 o1
            const auto second = quad::interleaveHigh (out[2], out[3]);  // .. .. o2 o3
            quad::store (data + 4 * (t - 3), quad::highHalves (first, second));
        }
    }

    lanes.giveBack ([this] (int j, float first, float second) { giveBackChain (j, first, second); });
}

void ToneFilterBank::processChainInOnePass (float* data, size_t numSamples) noexcept
{
    // Whole runs of four samples go through the filters' four-sample forms first; what is
    // left (fewer than four samples) continues sample by sample from the states they leave.
    if (const auto numBlocks = numSamples / 4; numBlocks > 0)
    {
        processChainInBlocks (data, numBlocks);

        if ((numSamples -= numBlocks * 4) == 0)
            return;

        data += numBlocks * 4;
    }

    // One chain as a four-stage software pipeline in one register (lanes: low shelf, high
    // shelf, high-pass, low-pass): at step t lane k filters sample t - k, taking lane k - 1's
    // output of the step before, so the four latency-bound recursions overlap.
    LaneFilters filters;
    currentChainLanes (filters);
    auto lanes = lanesOf (filters);
    const auto lowWeight = LaneFilters::row (filters.low), bandWeight = LaneFilters::row (filters.band);
    const auto highWeight = LaneFilters::row (filters.high);
    const auto shelfLanes = quad::bitsAsFloats (IntQuad::of (-1, -1, 0, 0));
    const auto highPassLane = quad::bitsAsFloats (IntQuad::of (-1, -1, -1, 0));
    auto out = FloatQuad::zero();

    const auto pipelineStep = [&] (size_t t, auto maskedTag) noexcept TONE_ALWAYS_INLINE
    {
        const auto sample = t < numSamples ? FloatQuad::loadFirst (data + t) : FloatQuad::zero();
        const auto in = quad::withFirstOf (quad::shiftLanesUp (out), sample);
        juce::tesk::StateVariableOutputsOf<FloatQuad> y;

        if constexpr (decltype (maskedTag)::value)
            y = lanes.maskedStep (activeLanes (t, numSamples, 0, 1), in);
        else
            y = lanes.step (in);

        const auto mixed = (lowWeight * y.lowPass + bandWeight * y.bandPass) + highWeight * y.highPass;
        out = quad::select (shelfLanes, mixed, quad::select (highPassLane, y.highPass, y.lowPass));

        if (t >= 3 && t - 3 < numSamples)
            data[t - 3] = quad::firstLane (out.spread<3>());
    };

    runPipeline (numSamples, 3, pipelineStep);
    lanes.giveBack ([this] (int j, float first, float second) { giveBackChain (j, first, second); });
}
#endif
