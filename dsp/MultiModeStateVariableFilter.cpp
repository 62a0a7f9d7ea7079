/*
 * Runs the trapezoidal state-variable recursion of stateVariableStep over blocks, turning the
 * runtime mode into a template argument so that the per-sample loop has no branch on it. process
 * hands a two-channel block to processPair, which interleaves two channels' recursions when both
 * filters resolve to the same mode and otherwise falls back to processChannelInMode for each
 * channel. Every block form copies a channel's two states into locals, steps them, passes them
 * through settleStates and stores them back, so the coefficient setters may run between blocks
 * without touching the state.
 */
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

    // A negative channel count becomes zero channels; the state vectors start empty, so prepare
    // must come before any processing.
    const auto channels = static_cast<size_t> (juce::jmax (0, numChannels));
    s1.resize (channels);
    s2.resize (channels);

    updateCoefficients();
    // Clearing after resizing means channels kept from an earlier size also restart from zero.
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
    // Worked example: the default resonance 0.70710677 gives R2 about 1.4142; with g = 1 that
    // makes R2PlusG 2.4142 and h = 1 / 3.4142, about 0.2929.
    R2 = 1.0f / resonance;
    R2PlusG = R2 + g;
    h = 1.0f / (R2PlusG * g + 1.0f);
}

template <int selectedMode>
void MultiModeStateVariableFilter::processChannel (float* data, size_t numSamples, size_t channel) noexcept
{
    // The locals keep the recursion out of memory; the stored states change only after the loop.
    auto z1 = s1[channel];
    auto z2 = s2[channel];
    const auto gain = g, damping = R2, sum = R2PlusG, norm = h;

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto [lp, bp, hp] = stateVariableStep (data[i], gain, sum, norm, z1, z2);

        // selectedMode is fixed for each instantiation, so only one of these branches is compiled
        // into the loop.
        if constexpr (selectedMode == bandPass)      data[i] = bp;
        else if constexpr (selectedMode == highPass) data[i] = hp;
        else if constexpr (selectedMode == allPass)  data[i] = lp + hp - damping * bp;
        else if constexpr (selectedMode == notch)    data[i] = lp + hp;
        else                                         data[i] = lp;
    }

    // settleStates runs once per block here, where processSample runs it after every sample.
    settleStates (z1, z2);
    s1[channel] = z1;
    s2[channel] = z2;
}

template <int selectedMode>
void MultiModeStateVariableFilter::processPairInMode (MultiModeStateVariableFilter& a, size_t channelA, float* dataA,
                                                      MultiModeStateVariableFilter& b, size_t channelB, float* dataB,
                                                      size_t numSamples) noexcept
{
    // The same steps as processChannel, with the two independent recursions interleaved so
    // that the processor overlaps their latencies.
    auto a1 = a.s1[channelA], a2 = a.s2[channelA], b1 = b.s1[channelB], b2 = b.s2[channelB];
    const auto ga = a.g, dampingA = a.R2, sumA = a.R2PlusG, normA = a.h;
    const auto gb = b.g, dampingB = b.R2, sumB = b.R2PlusG, normB = b.h;

    const auto output = [] (float lp, float bp, float hp, float damping) noexcept
    {
        // Only the all-pass reads damping; this keeps the other instantiations free of
        // unused-parameter warnings.
        juce::ignoreUnused (damping);

        if constexpr (selectedMode == bandPass)      return bp;
        else if constexpr (selectedMode == highPass) return hp;
        else if constexpr (selectedMode == allPass)  return lp + hp - damping * bp;
        else if constexpr (selectedMode == notch)    return lp + hp;
        else                                         return lp;
    };

    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto ya = stateVariableStep (dataA[i], ga, sumA, normA, a1, a2);
        const auto yb = stateVariableStep (dataB[i], gb, sumB, normB, b1, b2);

        dataA[i] = output (ya.lowPass, ya.bandPass, ya.highPass, dampingA);
        dataB[i] = output (yb.lowPass, yb.bandPass, yb.highPass, dampingB);
    }

    // When a and b are the same filter, the two distinct channels keep these write-backs apart.
    settleStates (a1, a2);
    settleStates (b1, b2);
    a.s1[channelA] = a1;
    a.s2[channelA] = a2;
    b.s1[channelB] = b1;
    b.s2[channelB] = b2;
}

void MultiModeStateVariableFilter::processPair (MultiModeStateVariableFilter& a, size_t channelA, float* dataA,
                                                MultiModeStateVariableFilter& b, size_t channelB, float* dataB,
                                                size_t numSamples) noexcept
{
    jassert (channelA < a.s1.size() && channelB < b.s1.size());
    // The same channel of one filter twice would load its state twice and let the second
    // write-back discard the first run.
    jassert (&a != &b || channelA != channelB);

    // Out-of-range modes count as low-pass, as in processChannelInMode, so modes 7 and 0 still
    // pair; different modes, say 1 and 2, run one channel after the other.
    const auto modeOf = [] (int m) { return m >= lowPass && m <= notch ? m : (int) lowPass; };
    const auto mode = modeOf (a.mode);

    if (mode != modeOf (b.mode))
    {
        a.processChannelInMode (dataA, numSamples, channelA);
        b.processChannelInMode (dataB, numSamples, channelB);
        return;
    }

    switch (mode)
    {
        case bandPass:  processPairInMode<bandPass> (a, channelA, dataA, b, channelB, dataB, numSamples); break;
        case highPass:  processPairInMode<highPass> (a, channelA, dataA, b, channelB, dataB, numSamples); break;
        case allPass:   processPairInMode<allPass>  (a, channelA, dataA, b, channelB, dataB, numSamples); break;
        case notch:     processPairInMode<notch>    (a, channelA, dataA, b, channelB, dataB, numSamples); break;
        case lowPass:
        default:        processPairInMode<lowPass>  (a, channelA, dataA, b, channelB, dataB, numSamples); break;
    }
}

void MultiModeStateVariableFilter::processChannelInMode (float* data, size_t numSamples, size_t ch) noexcept
{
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

void MultiModeStateVariableFilter::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    jassert (numChannels <= s1.size());

    // Exactly two channels go through processPair on this filter's states 0 and 1; one channel, or
    // three and more, go channel by channel.
    if (numChannels == 2)
    {
        processPair (*this, 0, block.getChannelPointer (0), *this, 1, block.getChannelPointer (1), numSamples);
        return;
    }

    for (size_t ch = 0; ch < numChannels; ++ch)
        processChannelInMode (block.getChannelPointer (ch), numSamples, ch);
}

} // namespace juce::tesk
