#include "processor/CrosstalkFilter.h"

#include "dsp/FilterCutoff.h"

CrosstalkFilter::CrosstalkFilter()
{
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* filter = filters.add (new juce::tesk::InlineFirstOrderFilter<float>());
        filter->setType (juce::dsp::FirstOrderTPTFilterType::highpass);
    }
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
    auto& filterL = *filters.getUnchecked (0);
    auto& filterR = *filters.getUnchecked (1);
    const auto G = FloatPair::of (filterL.getCoefficient(), filterR.getCoefficient());
    auto s = FloatPair::of (filterL.getState (0), filterR.getState (0));

    const auto highPass = [&] (FloatPair x) noexcept
    {
        const auto v = G * (x - s);
        const auto y = v + s;
        s = y + v;
        return x - y;
    };

    if (gain.isSmoothing())
    {
        // One ramp step per sample, the same for both channels.
        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = FloatPair::of (left[i], right[i]);
            const auto leak = highPass (x) * FloatPair::both (gain.getNextValue());
            left[i] = x.first() + leak.second();
            right[i] = x.second() + leak.first();
        }
    }
    else
    {
        const auto k = FloatPair::both (gain.getTargetValue());

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = FloatPair::of (left[i], right[i]);
            const auto leak = highPass (x) * k;
            left[i] = x.first() + leak.second();
            right[i] = x.second() + leak.first();
        }
    }

    auto stateL = s.first(), stateR = s.second();
    juce::dsp::util::snapToZero (stateL);
    juce::dsp::util::snapToZero (stateR);
    filterL.setState (0, stateL);
    filterR.setState (0, stateR);
}

CrosstalkFilter::SteadyRun CrosstalkFilter::startSteadyRun() const noexcept
{
    using juce::tesk::FloatPair;
    const auto& filterL = *filters.getUnchecked (0);
    const auto& filterR = *filters.getUnchecked (1);
    return { FloatPair::of (filterL.getCoefficient(), filterR.getCoefficient()),
             FloatPair::of (filterL.getState (0), filterR.getState (0)),
             FloatPair::both (gain.getTargetValue()) };
}

void CrosstalkFilter::finishSteadyRun (const SteadyRun& run) noexcept
{
    auto stateL = run.s.first(), stateR = run.s.second();
    juce::dsp::util::snapToZero (stateL);
    juce::dsp::util::snapToZero (stateR);
    filters.getUnchecked (0)->setState (0, stateL);
    filters.getUnchecked (1)->setState (0, stateR);
}
