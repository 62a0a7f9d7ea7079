#include "processor/HissGenerator.h"

#include "dsp/LinearChunkMap.h"
#include "dsp/RandomBlock.h"
#include "dsp/FloatQuad.h"

#include <algorithm>
#include <tuple>
#include <utility>

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

namespace
{
    void applyHissSettings (juce::tesk::SaturatingMultiModeFilter& filter)
    {
        filter.setType (juce::tesk::SaturatingMultiModeFilter::tilt);
        filter.setFrequency (700.0f);
        filter.setGain (juce::Decibels::decibelsToGain (-20.0f, -100.0f));
        filter.setQ (0.3f);
    }
}

HissGenerator::HissGenerator()
{
    random.setSeedRandomly();

    for (int channel = 0; channel < 2; ++channel)
        applyHissSettings (*hissFilters.add (new juce::tesk::SaturatingMultiModeFilter()));
}

void HissGenerator::prepare (double sampleRate, int)
{
    for (auto* filter : hissFilters)
    {
        filter->prepare (sampleRate, 1);
        applyHissSettings (*filter);
    }

    statesInPairs = false;
    takeSteadyCoefficients();

    autoMuteGain.reset (sampleRate, 0.1);

   #if DRIFT_OWL_SIMD_VECTOR
    // The filters keep these settings until the next prepare, so their chunk form is made here
    // once instead of being checked against them every block.
    makeChunkForm();
   #endif
}

void HissGenerator::reset()
{
    statesInPairs = false;

    for (auto* filter : hissFilters)
        filter->reset();
}

void HissGenerator::setHiss (float gain, bool shouldAutoMute, bool shouldBeStereo)
{
    // The level has no ramp, so the new gain takes effect at once.
    level.setTargetValue (gain);
    autoMute = shouldAutoMute;
    stereo = shouldBeStereo;
}

void HissGenerator::process (const juce::dsp::AudioBlock<float>& block, bool signalPresent) noexcept
{
    autoMuteGain.setTargetValue (signalPresent || ! autoMute ? 1.0f : 0.0f);

    if (autoMute && ! signalPresent && ! autoMuteGain.isSmoothing())
        return;

    const auto numChannels = juce::jmin ((size_t) 2, block.getNumChannels());
    const auto numSamples = block.getNumSamples();
    auto& first = *hissFilters.getUnchecked (0);
    auto& second = *hissFilters.getUnchecked (1);
    float* channels[2] = { numChannels > 0 ? block.getChannelPointer (0) : nullptr,
                           numChannels > 1 ? block.getChannelPointer (1) : nullptr };

    // The random values are drawn in runs, in the order the loop uses them (first, second).
    constexpr size_t runLength = 64;
    alignas (16) float draws[2 * runLength];

    if (canRunSteadily())
    {
        addSteadily (channels, numChannels, numSamples);
        return;
    }

    takeStatesBack();

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto inRun = i % runLength;

        if (inRun == 0)
            juce::tesk::RandomBlock::fillWithNextFloats (random, draws, 2 * juce::jmin (runLength, numSamples - i));

        const auto m = autoMuteGain.getNextValue();
        const auto l = level.getNextValue();
        // Both noises are always drawn, so switching stereo or mono keeps the sequence.
        const auto n0 = first.processSample (2.0f * draws[2 * inRun] - 1.0f) * l;
        const auto n1 = second.processSample (2.0f * draws[2 * inRun + 1] - 1.0f) * l;

        if (numChannels > 0)
            channels[0][i] += n0 * m;

        if (numChannels > 1)
            channels[1][i] += (stereo ? n1 : n0) * m;
    }
}

bool HissGenerator::canRunSteadily() const noexcept
{
    const auto& first = *hissFilters.getUnchecked (0);
    const auto& second = *hissFilters.getUnchecked (1);
    return ! (first.isMixSmoothing (0) || second.isMixSmoothing (0) || first.isSaturating() || second.isSaturating());
}

void HissGenerator::ChunkForm::make (const float (&coefficients)[2][6]) noexcept
{
    for (int filter = 0; filter < 2; ++filter)
    {
        const auto* c = coefficients[filter];
        const auto map = juce::tesk::LinearChunkMap<2, length>::of ([c] (double x, double* z) noexcept
        {
            return juce::tesk::stateVariableStepInDouble (x, z[0], z[1], c[0], c[1], c[2], c[3], c[4], c[5]);
        });

        for (int j = 0; j < length; ++j)
        {
            response[filter][j] = (float) map.impulseResponse[j];

            for (int row = 0; row < 2; ++row)
            {
                stateFromInput[filter][row][j] = (float) map.stateFromInput[row][j];
                outFromState[filter][row][j] = (float) map.outputFromState[j][row];
            }
        }

        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col)
                stateFromState[filter][row][col] = (float) map.stateFromState[row][col];
    }
}

#if DRIFT_OWL_SIMD_VECTOR
HissGenerator::ChunkWeights::ChunkWeights (const ChunkForm& f) noexcept
{
    // Lanes (first, second, first, second) from [filter][index] weights at two indices.
    const auto lanes = [] (const float (&w)[2][chunk], size_t i, size_t j) noexcept
    {
        return FloatQuad::of (w[0][i], w[1][i], w[0][j], w[1][j]);
    };
    const auto& h = f.response;
    ownInput = lanes (h, 0, 0);
    previousInput = FloatQuad::of (0.0f, 0.0f, h[0][1], h[1][1]);
    lateFromEarly = lanes (h, 2, 2);
    lateFromEarlySwapped = lanes (h, 1, 3);

    for (int state = 0; state < 2; ++state)
    {
        float weights[2][chunk];   // [filter][sample]: the output's weight of this state

        for (int filter = 0; filter < 2; ++filter)
            std::copy_n (f.outFromState[filter][state], chunk, weights[filter]);

        earlyFromState[state] = lanes (weights, 0, 1);
        lateFromState[state] = lanes (weights, 2, 3);
        stateStates[state] = FloatQuad::of (f.stateFromState[0][0][state], f.stateFromState[1][0][state],
                                            f.stateFromState[0][1][state], f.stateFromState[1][1][state]);
    }

    for (int row = 0; row < 2; ++row)
        for (int half = 0; half < 2; ++half)
            stateInputs[row][half] = FloatQuad::of (f.stateFromInput[0][row][2 * half], f.stateFromInput[1][row][2 * half],
                                                    f.stateFromInput[0][row][2 * half + 1], f.stateFromInput[1][row][2 * half + 1]);

    for (size_t k = 0; k < 2 * chunk; ++k)
        std::tie (multipliers[k], increments[k]) = juce::tesk::RandomBlock::jumpOf (k + 1);

    std::tie (chunkMultiplier, chunkIncrement) = juce::tesk::RandomBlock::jumpOf (2 * chunk);
}

inline void HissGenerator::ChunkWeights::firstStates (uint64_t seed, uint64_t (&s)[2 * chunk]) const noexcept
{
    for (size_t k = 0; k < 2 * chunk; ++k)
        s[k] = seed * multipliers[k] + increments[k];
}

inline void HissGenerator::ChunkWeights::step (uint64_t (&s)[2 * chunk], FloatQuad& z, FloatQuad& early, FloatQuad& late) const noexcept
{
    const auto one = FloatQuad::all (1.0f), two = FloatQuad::all (2.0f), zero = FloatQuad::zero();
    const auto w01 = two * juce::tesk::RandomBlock::toFloats (s) - one;
    const auto w23 = two * juce::tesk::RandomBlock::toFloats (s + 4) - one;
    const auto z1 = quad::lowHalves (z, z), z2 = quad::highHalves (z, z);

    // Each output sums its inputs' terms from the earliest on, then its states' terms, as
    // the per-filter form with its outputs in the lanes of one register did; the terms of
    // the samples after an output's own were zeros there and are left out here.
    early = (previousInput * quad::lowHalves (zero, w01) + ownInput * w01) + (earlyFromState[0] * z1 + earlyFromState[1] * z2);
    const auto lateInputs = ((lateFromEarlySwapped * quad::shuffle<2, 3, 0, 1> (w01, w01) + lateFromEarly * w01)
                             + previousInput * quad::lowHalves (zero, w23)) + ownInput * w23;
    late = lateInputs + (lateFromState[0] * z1 + lateFromState[1] * z2);

    const auto row1 = stateInputs[0][0] * w01 + stateInputs[0][1] * w23;
    const auto row2 = stateInputs[1][0] * w01 + stateInputs[1][1] * w23;
    z = (quad::lowHalves (row1, row2) + quad::highHalves (row1, row2)) + (stateStates[0] * z1 + stateStates[1] * z2);

    // The states are reduced modulo 2^48 only where the seed is kept: the draws read bits 16
    // to 47, which the bits above cannot reach.
    for (auto& state : s)
        state = state * chunkMultiplier + chunkIncrement;
}

void HissGenerator::makeChunkForm() noexcept
{
    const auto& a = *hissFilters.getUnchecked (0);
    const auto& b = *hissFilters.getUnchecked (1);
    const auto coreA = a.getCore(), coreB = b.getCore();
    const auto mixA = a.getMixTargets (0), mixB = b.getMixTargets (0);
    const float coefficients[2][6] { { coreA.g, coreA.dampingPlusG, coreA.norm, mixA.low, mixA.band, mixA.high },
                                     { coreB.g, coreB.dampingPlusG, coreB.norm, mixB.low, mixB.band, mixB.high } };
    ChunkForm form;
    form.make (coefficients);
    chunkWeights = ChunkWeights (form);
}

size_t HissGenerator::addChunks (float* const* channels, size_t numChannels, size_t numSamples, uint64_t& seedToAdvance,
                                 juce::tesk::FloatPair& first, juce::tesk::FloatPair& second) noexcept
{
    // Whole chunks of four samples through the chunk form: each filter's four outputs and
    // its state after them from the state and the four inputs, so that four samples wait on
    // one dependent step instead of four. Only rounding differs from stepping sample by sample.
    // The weights in a local copy, which the stores to the channels cannot alias.
    const auto weights = chunkWeights;
    constexpr auto chunk = ChunkWeights::chunk;
    // The states and the seed in locals, which the stores to the channels cannot alias.
    auto z = quad::lowHalves (first.v, second.v);
    uint64_t states[2 * chunk], lastState = seedToAdvance;
    weights.firstStates (seedToAdvance, states);
    size_t i = 0;
    // Without a ramp at the start there is none in the block: the gains are their targets.
    const auto ramping = autoMuteGain.isSmoothing() || level.isSmoothing();
    const auto steadyLevel = FloatQuad::all (level.getTargetValue()), steadyMute = FloatQuad::all (autoMuteGain.getTargetValue());

    for (; i + chunk <= numSamples; i += chunk)
    {
        FloatQuad early, late;
        lastState = states[2 * chunk - 1];
        weights.step (states, z, early, late);

        auto l = steadyLevel, m = steadyMute;

        if (ramping)
            nextFourGains (l, m);
        const auto hissA = (quad::shuffle<0, 2, 0, 2> (early, late) * l) * m;

        if (numChannels > 0)
            quad::store (channels[0] + i, FloatQuad::load (channels[0] + i) + hissA);

        if (numChannels > 1)
        {
            const auto hiss = stereo ? (quad::shuffle<1, 3, 1, 3> (early, late) * l) * m : hissA;
            quad::store (channels[1] + i, FloatQuad::load (channels[1] + i) + hiss);
        }
    }

    first = { z };
    second = { quad::highHalves (z, z) };
    seedToAdvance = lastState & juce::tesk::RandomBlock::stateMask;
    return i;
}

void HissGenerator::nextFourGains (FloatQuad& l, FloatQuad& m) noexcept
{
    // Their targets where neither ramps.
    if (! (autoMuteGain.isSmoothing() || level.isSmoothing()))
    {
        m = FloatQuad::all (autoMuteGain.getTargetValue());
        l = FloatQuad::all (level.getTargetValue());
        return;
    }

    const auto m0 = autoMuteGain.getNextValue(), l0 = level.getNextValue();
    const auto m1 = autoMuteGain.getNextValue(), l1 = level.getNextValue();
    const auto m2 = autoMuteGain.getNextValue(), l2 = level.getNextValue();
    const auto m3 = autoMuteGain.getNextValue(), l3 = level.getNextValue();
    m = FloatQuad::of (m0, m1, m2, m3);
    l = FloatQuad::of (l0, l1, l2, l3);
}
#endif

void HissGenerator::addSteadily (float* const* channels, size_t numChannels, size_t numSamples) noexcept
{
    // Both noise filters side by side (lane 0 the first, lane 1 the second), with the
    // arithmetic of their per-sample form and its steady mix weights; their states go on from
    // where the last steady run left them.
    using juce::tesk::FloatPair;
    const auto [g, sum, norm, low, band, high] = steadyCoefficients;

    if (! statesInPairs)
    {
        const auto& first = *hissFilters.getUnchecked (0);
        const auto& second = *hissFilters.getUnchecked (1);
        heldFirstStates = FloatPair::of (first.getFirstState (0), second.getFirstState (0));
        heldSecondStates = FloatPair::of (first.getSecondState (0), second.getSecondState (0));
        statesInPairs = true;
    }

    auto z1 = heldFirstStates, z2 = heldSecondStates;
    const auto one = FloatPair::both (1.0f), two = FloatPair::both (2.0f);
    // The two draws of each sample come straight from the generator's steps, inside the
    // filter loop.
    using juce::tesk::RandomBlock;
    auto seed = static_cast<uint64_t> (random.getSeed());
    size_t i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    if (numSamples >= (size_t) ChunkForm::length)
        i = addChunks (channels, numChannels, numSamples, seed, z1, z2);
   #endif

    for (; i < numSamples; ++i)
    {
        const auto seedFirst = RandomBlock::step (seed);
        seed = RandomBlock::step (seedFirst);
        const auto m = FloatPair::both (autoMuteGain.getNextValue());
        const auto l = FloatPair::both (level.getNextValue());
        const auto white = two * FloatPair::of (RandomBlock::toFloat (seedFirst), RandomBlock::toFloat (seed)) - one;
        const auto y = juce::tesk::stateVariableStep (white, g, sum, norm, z1, z2);
        const auto n = (low * y.lowPass + band * y.bandPass + high * y.highPass) * l * m;

        if (numChannels > 0)
            channels[0][i] += n.first();

        if (numChannels > 1)
            channels[1][i] += stereo ? n.second() : n.first();
    }

    juce::tesk::RandomBlock::setState (random, seed);

    // The states are kept, settled as the filters settle theirs at the end of every run
    // (settleStates on each lane).
    juce::tesk::settleLaneStates (z1.v, z2.v);
    heldFirstStates = z1;
    heldSecondStates = z2;
}

void HissGenerator::takeSteadyCoefficients() noexcept
{
    using juce::tesk::FloatPair;
    const auto& first = *hissFilters.getUnchecked (0);
    const auto& second = *hissFilters.getUnchecked (1);
    const auto coreA = first.getCore(), coreB = second.getCore();
    const auto mixA = first.getMixTargets (0), mixB = second.getMixTargets (0);
    steadyCoefficients = { FloatPair::of (coreA.g, coreB.g), FloatPair::of (coreA.dampingPlusG, coreB.dampingPlusG),
                           FloatPair::of (coreA.norm, coreB.norm), FloatPair::of (mixA.low, mixB.low),
                           FloatPair::of (mixA.band, mixB.band), FloatPair::of (mixA.high, mixB.high) };
}

void HissGenerator::takeStatesBack() noexcept
{
    if (! std::exchange (statesInPairs, false))
        return;

    hissFilters.getUnchecked (0)->setState (0, heldFirstStates.first(), heldSecondStates.first());
    hissFilters.getUnchecked (1)->setState (0, heldFirstStates.second(), heldSecondStates.second());
}
