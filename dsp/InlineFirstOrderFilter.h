#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace juce::tesk
{

/** A first-order topology-preserving low-, high- or all-pass with the interface and the exact
    arithmetic of juce::dsp::FirstOrderTPTFilter, defined in the header so that a per-sample
    call is inlined into the caller's loop instead of being an out-of-line call. */
template <typename SampleType>
class InlineFirstOrderFilter
{
public:
    using Type = juce::dsp::FirstOrderTPTFilterType;

    InlineFirstOrderFilter()  { update(); }

    void setType (Type newType) noexcept  { filterType = newType; }
    Type getType() const noexcept         { return filterType; }

    void setCutoffFrequency (SampleType newFrequencyHz) noexcept
    {
        jassert (juce::isPositiveAndBelow (newFrequencyHz, static_cast<SampleType> (sampleRate * 0.5)));
        cutoffFrequency = newFrequencyHz;
        update();
    }

    SampleType getCutoffFrequency() const noexcept  { return cutoffFrequency; }

    /** The one-pole coefficient G = g / (1 + g), g = tan (pi fc / fs), for code that runs the
        recursion itself, and the state of a channel. */
    SampleType getCoefficient() const noexcept                   { return G; }
    SampleType getState (size_t channel) const noexcept          { return s1[channel]; }
    void setState (size_t channel, SampleType value) noexcept    { s1[channel] = value; }

    /** Sizes the state for the ProcessSpec's channels (allocating) and clears it. */
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        jassert (spec.sampleRate > 0 && spec.numChannels > 0);
        sampleRate = spec.sampleRate;
        s1.resize (spec.numChannels);
        update();
        reset();
    }

    void reset() noexcept                      { reset (static_cast<SampleType> (0)); }
    void reset (SampleType newValue) noexcept  { std::fill (s1.begin(), s1.end(), newValue); }

    SampleType processSample (int channel, SampleType inputValue) noexcept
    {
        auto& s = s1[(size_t) channel];

        const auto v = G * (inputValue - s);
        const auto y = v + s;
        s = y + v;

        switch (filterType)
        {
            case Type::highpass:  return inputValue - y;
            case Type::allpass:   return 2 * y - inputValue;
            case Type::lowpass:
            default:              return y;
        }
    }

    /** processSample's step on a state the caller holds instead of a channel's, so that a
        loop over many samples can keep the state in a register; the arithmetic is the same. */
    SampleType processSampleWithState (SampleType& state, SampleType inputValue) const noexcept
    {
        const auto v = G * (inputValue - state);
        const auto y = v + state;
        state = y + v;

        switch (filterType)
        {
            case Type::highpass:  return inputValue - y;
            case Type::allpass:   return 2 * y - inputValue;
            case Type::lowpass:
            default:              return y;
        }
    }

    /** The state of a channel, to be run with processSampleWithState and stored back. */
    SampleType& stateOf (int channel) noexcept              { return s1[(size_t) channel]; }
    SampleType stateOf (int channel) const noexcept         { return s1[(size_t) channel]; }

    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        const auto& inputBlock = context.getInputBlock();
        auto& outputBlock = context.getOutputBlock();
        const auto numChannels = outputBlock.getNumChannels();
        const auto numSamples = outputBlock.getNumSamples();

        jassert (inputBlock.getNumChannels() <= s1.size());

        if (context.isBypassed)
        {
            outputBlock.copyFrom (inputBlock);
            return;
        }

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            auto* inputSamples = inputBlock.getChannelPointer (channel);
            auto* outputSamples = outputBlock.getChannelPointer (channel);

            for (size_t i = 0; i < numSamples; ++i)
                outputSamples[i] = processSample ((int) channel, inputSamples[i]);
        }

       #if JUCE_DSP_ENABLE_SNAP_TO_ZERO
        snapToZero();
       #endif
    }

    void snapToZero() noexcept
    {
        for (auto& s : s1)
            juce::dsp::util::snapToZero (s);
    }

private:
    void update() noexcept
    {
        const auto g = SampleType (std::tan (juce::MathConstants<double>::pi * cutoffFrequency / sampleRate));
        G = g / (1 + g);
    }

    SampleType G = 0;
    std::vector<SampleType> s1 = std::vector<SampleType> (2);
    double sampleRate = 44100.0;
    Type filterType = Type::lowpass;
    SampleType cutoffFrequency = 1000.0;
};

} // namespace juce::tesk
