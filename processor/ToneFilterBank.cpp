#include "processor/ToneFilterBank.h"

#include "processor/TapeShaping.h"

using juce::tesk::MultiModeStateVariableFilter;
using juce::tesk::SaturatingMultiModeFilter;

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>

 #if defined (__GNUC__)
  // The pipeline's step is a lambda called from three loops; it must be inlined into each.
  #define TONE_ALWAYS_INLINE __attribute__ ((always_inline))
 #else
  #define TONE_ALWAYS_INLINE
 #endif

namespace
{
    /** Lane j of a where mask lane j is all ones, else lane j of b. */
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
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
        __m128 g, dampingPlusG, norm, z1, z2;

        void step (__m128 x, __m128& lp, __m128& bp, __m128& hp) noexcept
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
        void maskedStep (__m128 mask, __m128 x, __m128& lp, __m128& bp, __m128& hp) noexcept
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
            _mm_store_ps (firsts, z1);
            _mm_store_ps (seconds, z2);

            for (int j = 0; j < 4; ++j)
            {
                juce::dsp::util::snapToZero (firsts[j]);
                juce::dsp::util::snapToZero (seconds[j]);
                store (j, firsts[j], seconds[j]);
            }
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

       #if JUCE_USE_SSE_INTRINSICS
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

   #if JUCE_USE_SSE_INTRINSICS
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

#if JUCE_USE_SSE_INTRINSICS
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

    FilterLanes shelfLanes { _mm_load_ps (v[0]), _mm_load_ps (v[1]), _mm_load_ps (v[2]), _mm_load_ps (v[3]), _mm_load_ps (v[4]) };
    const auto lowWeight = _mm_load_ps (v[5]), bandWeight = _mm_load_ps (v[6]), highWeight = _mm_load_ps (highWeights);

    for (int j = 0; j < 4; ++j)
    {
        const auto core = cuts[j]->getCore();
        v[0][j] = core.g;  v[1][j] = core.dampingPlusG;  v[2][j] = core.norm;
        v[3][j] = cuts[j]->getFirstState (0);  v[4][j] = cuts[j]->getSecondState (0);
    }

    FilterLanes cutLanes { _mm_load_ps (v[0]), _mm_load_ps (v[1]), _mm_load_ps (v[2]), _mm_load_ps (v[3]), _mm_load_ps (v[4]) };

    const auto allOnes = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    const auto lowHalf = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    const auto highHalf = _mm_castsi128_ps (_mm_setr_epi32 (0, 0, -1, -1));

    auto shelfOut = _mm_setzero_ps();
    auto cutOut = _mm_setzero_ps();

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
        __m128 input = _mm_setzero_ps();

        if (t >= lag && t - lag < numSamples)
        {
            const auto i = t - lag;

            if constexpr (withHum)
                input = _mm_unpacklo_ps (_mm_set_ss (left[i] + humOut), _mm_set_ss (right[i] + humOut));
            else
                input = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
        }

        if constexpr (withHum)
        {
            if (t < numSamples)
                humOut = juce::tesk::stateVariableStep (hum[t], humCore.g, humCore.dampingPlusG, humCore.norm,
                                                        humFirst, humSecond).lowPass;
        }

        const auto shelfIn = _mm_movelh_ps (input, shelfOut);
        const auto cutIn = _mm_shuffle_ps (shelfOut, cutOut, _MM_SHUFFLE (1, 0, 3, 2));

        __m128 lp, bp, hp, cutLp, cutBp, cutHp;

        if constexpr (decltype (maskedTag)::value)
        {
            const auto active = [&] (size_t time, size_t stage) { return time >= stage + lag && time - stage - lag < numSamples; };
            const auto maskOf = [&] (size_t first)
            {
                return active (t, first) ? (active (t, first + 1) ? allOnes : lowHalf)
                                         : (active (t, first + 1) ? highHalf : _mm_setzero_ps());
            };

            shelfLanes.maskedStep (maskOf (0), shelfIn, lp, bp, hp);
            cutLanes.maskedStep (maskOf (2), cutIn, cutLp, cutBp, cutHp);
        }
        else
        {
            shelfLanes.step (shelfIn, lp, bp, hp);
            cutLanes.step (cutIn, cutLp, cutBp, cutHp);
        }

        shelfOut = _mm_add_ps (_mm_add_ps (_mm_mul_ps (lowWeight, lp), _mm_mul_ps (bandWeight, bp)), _mm_mul_ps (highWeight, hp));
        cutOut = select (lowHalf, cutHp, cutLp);

        if (t >= 3 + lag && t - 3 - lag < numSamples)
        {
            alignas (16) float out[4];
            _mm_store_ps (out, cutOut);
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

#if JUCE_USE_SSE_INTRINSICS
void ToneFilterBank::processChainInOnePass (float* data, size_t numSamples) noexcept
{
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

    FilterLanes lanes { _mm_load_ps (v[0]), _mm_load_ps (v[1]), _mm_load_ps (v[2]), _mm_load_ps (v[3]), _mm_load_ps (v[4]) };
    const auto lowWeight = _mm_load_ps (v[5]), bandWeight = _mm_load_ps (v[6]), highWeight = _mm_load_ps (v[7]);
    const auto shelfLanes = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0));
    const auto highPassLane = _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, -1, 0));

    auto out = _mm_setzero_ps();

    const auto pipelineStep = [&] (size_t t, auto maskedTag) noexcept TONE_ALWAYS_INLINE
    {
        const auto sample = t < numSamples ? _mm_load_ss (data + t) : _mm_setzero_ps();
        const auto in = _mm_move_ss (_mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (out), 4)), sample);

        __m128 lp, bp, hp;

        if constexpr (decltype (maskedTag)::value)
        {
            const auto active = [&] (size_t stage) { return t >= stage && t - stage < numSamples ? -1 : 0; };
            lanes.maskedStep (_mm_castsi128_ps (_mm_setr_epi32 (active (0), active (1), active (2), active (3))), in, lp, bp, hp);
        }
        else
        {
            lanes.step (in, lp, bp, hp);
        }

        const auto mixed = _mm_add_ps (_mm_add_ps (_mm_mul_ps (lowWeight, lp), _mm_mul_ps (bandWeight, bp)), _mm_mul_ps (highWeight, hp));
        out = select (shelfLanes, mixed, select (highPassLane, hp, lp));

        if (t >= 3 && t - 3 < numSamples)
            data[t - 3] = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (3, 3, 3, 3)));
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
   #if JUCE_USE_SSE_INTRINSICS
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
