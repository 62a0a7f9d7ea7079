#include "dsp/MultiModeStateVariableFilter.h"

#include "dsp/FilterCutoff.h"

namespace juce::tesk
{

MultiModeStateVariableFilter::MultiModeStateVariableFilter() noexcept
{
    updateCoefficients();
}

void MultiModeStateVariableFilter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;

    const auto channels = static_cast<size_t> (juce::jmax (0, numChannels));
    s1.resize (channels);
    s2.resize (channels);

    updateCoefficients();
    reset();
}

void MultiModeStateVariableFilter::reset() noexcept
{
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);
}

void MultiModeStateVariableFilter::setCutoffFrequency (float hz) noexcept
{
    cutoff = hz;
    updateCoefficients();
}

void MultiModeStateVariableFilter::setResonance (float newResonance) noexcept
{
    resonance = newResonance;
    updateCoefficients();
}

void MultiModeStateVariableFilter::updateCoefficients() noexcept
{
    g = FilterCutoff::warp (cutoff, sampleRate);
    R2 = 1.0f / resonance;
    R2PlusG = R2 + g;
    h = 1.0f / (R2PlusG * g + 1.0f);
}

template <int selectedMode>
void MultiModeStateVariableFilter::processChannel (float* data, size_t numSamples, size_t channel) noexcept
{
    auto z1 = s1[channel];
    auto z2 = s2[channel];
    const auto gain = g, damping = R2, sum = R2PlusG, norm = h;

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto hp = (data[i] - z1 * sum - z2) * norm;
        const auto bp = gain * hp + z1;
        z1 = bp + gain * hp;
        const auto lp = gain * bp + z2;
        z2 = lp + gain * bp;

        if constexpr (selectedMode == bandPass)      data[i] = bp;
        else if constexpr (selectedMode == highPass) data[i] = hp;
        else if constexpr (selectedMode == allPass)  data[i] = lp + hp - damping * bp;
        else if constexpr (selectedMode == notch)    data[i] = lp + hp;
        else                                         data[i] = lp;
    }

    // Keep decaying states out of the denormal range.
    juce::dsp::util::snapToZero (z1);
    juce::dsp::util::snapToZero (z2);
    s1[channel] = z1;
    s2[channel] = z2;
}

template <int selectedMode>
void MultiModeStateVariableFilter::processChannelPair (float* left, float* right, size_t numSamples) noexcept
{
    // The same steps as processChannel, with the two channels' independent recursions
    // interleaved so that the processor overlaps their latencies.
    auto l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];
    const auto gain = g, damping = R2, sum = R2PlusG, norm = h;

    const auto output = [damping] (float lp, float bp, float hp) noexcept
    {
        if constexpr (selectedMode == bandPass)      return bp;
        else if constexpr (selectedMode == highPass) return hp;
        else if constexpr (selectedMode == allPass)  return lp + hp - damping * bp;
        else if constexpr (selectedMode == notch)    return lp + hp;
        else                                         return lp;
    };

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto lhp = (left[i] - l1 * sum - l2) * norm;
        const auto rhp = (right[i] - r1 * sum - r2) * norm;
        const auto lbp = gain * lhp + l1;
        const auto rbp = gain * rhp + r1;
        l1 = lbp + gain * lhp;
        r1 = rbp + gain * rhp;
        const auto llp = gain * lbp + l2;
        const auto rlp = gain * rbp + r2;
        l2 = llp + gain * lbp;
        r2 = rlp + gain * rbp;

        left[i] = output (llp, lbp, lhp);
        right[i] = output (rlp, rbp, rhp);
    }

    juce::dsp::util::snapToZero (l1);
    juce::dsp::util::snapToZero (l2);
    juce::dsp::util::snapToZero (r1);
    juce::dsp::util::snapToZero (r2);
    s1[0] = l1;
    s2[0] = l2;
    s1[1] = r1;
    s2[1] = r2;
}

void MultiModeStateVariableFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    jassert (numChannels <= s1.size());

    if (numChannels == 2)
    {
        auto* left = block.getChannelPointer (0);
        auto* right = block.getChannelPointer (1);

        switch (mode)
        {
            case bandPass:  processChannelPair<bandPass> (left, right, numSamples); break;
            case highPass:  processChannelPair<highPass> (left, right, numSamples); break;
            case allPass:   processChannelPair<allPass>  (left, right, numSamples); break;
            case notch:     processChannelPair<notch>    (left, right, numSamples); break;
            case lowPass:
            default:        processChannelPair<lowPass>  (left, right, numSamples); break;
        }

        return;
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
    {
        auto* data = block.getChannelPointer (ch);

        switch (mode)
        {
            case bandPass:  processChannel<bandPass> (data, numSamples, ch); break;
            case highPass:  processChannel<highPass> (data, numSamples, ch); break;
            case allPass:   processChannel<allPass>  (data, numSamples, ch); break;
            case notch:     processChannel<notch>    (data, numSamples, ch); break;
            case lowPass:
            default:        processChannel<lowPass>  (data, numSamples, ch); break;
        }
    }
}

} // namespace juce::tesk
