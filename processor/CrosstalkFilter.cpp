#include "processor/CrosstalkFilter.h"

#include "dsp/FilterCutoff.h"
#include "dsp/LinearChunkMap.h"
#include "dsp/FloatQuad.h"

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

CrosstalkFilter::CrosstalkFilter()
{
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* filter = filters.add (new juce::tesk::InlineFirstOrderFilter<float>());
        filter->setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    }

    updateRunWeights();
}

void CrosstalkFilter::prepare (double sampleRate, int maximumBlockSize)
{
    gain.reset (sampleRate, 0.05);

    const auto blockSize = juce::jmax (1, maximumBlockSize);

    for (auto* filter : filters)
    {
        filter->prepare ({ sampleRate, (juce::uint32) blockSize, 1 });
        // At low rates 5 kHz would be above half the sample rate, where the filter is unstable.
        filter->setCutoffFrequency (juce::tesk::FilterCutoff::limit (highPassFrequency, sampleRate));
        filter->reset();
    }

    work.setSize (2, blockSize);
    updateRunWeights();
}

void CrosstalkFilter::reset()
{
    for (auto* filter : filters)
        filter->reset();
}

void CrosstalkFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (block.getNumChannels() != 2 || block.getNumSamples() == 0)
        return;

    if (! (gain.getTargetValue() > 1.58e-5f || gain.isSmoothing()))
        return;

    const auto numSamples = juce::jmin (block.getNumSamples(), (size_t) work.getNumSamples());
    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    // In one pass: each channel high-passed (lane 0 left, lane 1 right, with the filters'
    // own arithmetic), scaled by the gain and added to the other channel. Each output sample
    // depends only on the inputs of the same index and earlier, so writing in place is safe.
    using juce::tesk::FloatPair;
    auto run = startRun();

    if (gain.isSmoothing())
    {
        // One ramp step per sample, the same for both channels.
        for (size_t i = 0; i < numSamples; ++i)
        {
            run.k = FloatPair::both (gain.getNextValue());
            run.step (left[i], right[i]);
        }
    }
    else
    {
        // The gain at rest: four samples at a time as far as they go.
        size_t i = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        i = numSamples - numSamples % 4;
        run.stepFours (left, right, numSamples / 4);
       #endif

        for (; i < numSamples; ++i)
            run.step (left[i], right[i]);
    }

    auto& filterL = *filters.getUnchecked (0);
    auto& filterR = *filters.getUnchecked (1);
    auto stateL = run.s.first(), stateR = run.s.second();
    juce::dsp::util::snapToZero (stateL);
    juce::dsp::util::snapToZero (stateR);
    filterL.setState (0, stateL);
    filterR.setState (0, stateR);
}

CrosstalkFilter::Run CrosstalkFilter::startRun() const noexcept
{
    using juce::tesk::FloatPair;
    const auto& filterL = *filters.getUnchecked (0);
    const auto& filterR = *filters.getUnchecked (1);
    // The weights of the four-sample steps, derived when the coefficients were set.
    auto run = runWeights;
    jassert (run.G.first() == filterL.getCoefficient() && run.G.second() == filterR.getCoefficient());
    run.s = FloatPair::of (filterL.getState (0), filterR.getState (0));
    run.k = FloatPair::both (gain.getTargetValue());
    return run;
}

void CrosstalkFilter::updateRunWeights() noexcept
{
    using juce::tesk::FloatPair;
    runWeights.G = FloatPair::of (filters.getUnchecked (0)->getCoefficient(), filters.getUnchecked (1)->getCoefficient());
   #if DRIFT_OWL_SIMD_VECTOR
    runWeights.prepareFour();
   #endif
}

#if DRIFT_OWL_SIMD_VECTOR
void CrosstalkFilter::Run::prepareFour() noexcept
{
    // The weights of four steps of each high-pass, made in double precision from its step;
    // filter 0 is the left channel's, in lanes 2 and 3, filter 1 the right's, in lanes 0 and 1.
    const float coefficients[2] { G.first(), G.second() };
    alignas (16) float stateEarly[4], stateLate[4], inputEarly[2][4], inputLate[4][4], toStateLanes[4][4], fromState[4];

    for (int c = 0; c < 2; ++c)
    {
        const double g = coefficients[c];
        const auto map = juce::tesk::LinearChunkMap<1, 4>::of ([g] (double x, double* state) noexcept
        {
            const auto v = g * (x - *state);
            const auto y = v + *state;
            *state = y + v;
            return x - y;
        });

        const int lane = c == 0 ? 2 : 0;

        for (int j = 0; j < 2; ++j)
        {
            stateEarly[lane + j] = (float) map.outputFromState[j][0];
            stateLate[lane + j] = (float) map.outputFromState[j + 2][0];
            fromState[lane + j] = (float) map.stateFromState[0][0];

            for (int i = 0; i < 4; ++i)
            {
                if (i < 2)
                    inputEarly[i][lane + j] = (float) map.outputFromInput (j, i);

                inputLate[i][lane + j] = (float) map.outputFromInput (j + 2, i);
                toStateLanes[i][lane + j] = (float) map.stateFromInput[0][i];
            }
        }
    }

    fromStateEarly = FloatQuad::loadAligned (stateEarly);
    fromStateLate = FloatQuad::loadAligned (stateLate);
    stateFromState = FloatQuad::loadAligned (fromState);

    for (int i = 0; i < 4; ++i)
    {
        if (i < 2)
            fromInputEarly[i] = FloatQuad::loadAligned (inputEarly[i]);

        fromInputLate[i] = FloatQuad::loadAligned (inputLate[i]);
        toState[i] = FloatQuad::loadAligned (toStateLanes[i]);
    }
}
#endif
