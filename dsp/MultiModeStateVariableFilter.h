#pragma once

#include "dsp/StateVariableStep.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace juce::tesk
{

/** A second-order state-variable filter in trapezoidal (topology-preserving) form with a
    selectable output and per-channel state.

    Modes: 0 low-pass, 1 band-pass, 2 high-pass, 3 all-pass (lp + hp - bp / resonance),
    4 notch (lp + hp); any other mode gives the low-pass. The cutoff is limited to just
    below half the sample rate, so the filter is stable at any cutoff and rate. */
class MultiModeStateVariableFilter
{
public:
    enum Mode
    {
        lowPass = 0,
        bandPass = 1,
        highPass = 2,
        allPass = 3,
        notch = 4
    };

    MultiModeStateVariableFilter() noexcept;

    /** Stores the rate, sizes the state for numChannels (allocating), recomputes the
        coefficients and clears the state. */
    void prepare (double newSampleRate, int numChannels);

    /** Clears the state of every channel. */
    void reset() noexcept;

    /** Cutoff in Hz; the state is kept. */
    void setCutoffFrequency (float hz) noexcept;

    /** Resonance (Q); its inverse is the damping. The state is kept. */
    void setResonance (float newResonance) noexcept;

    void setMode (int newMode) noexcept          { mode = newMode; }

    int getMode() const noexcept                 { return mode; }
    float getCutoffFrequency() const noexcept    { return cutoff; }
    float getResonance() const noexcept          { return resonance; }
    double getSampleRate() const noexcept        { return sampleRate; }

    /** The trapezoidal core of the present setting, for code that runs several filters'
        recursions itself: g = tan (pi f / fs), the damping 1 / Q, their sum and the
        normaliser 1 / (1 + g (damping + g)). */
    struct Core
    {
        float g, damping, dampingPlusG, norm;
    };

    Core getCore() const noexcept                { return { g, R2, R2PlusG, h }; }

    /** The two integrator states of a channel. */
    float getFirstState (size_t channel) const noexcept   { return s1[channel]; }
    float getSecondState (size_t channel) const noexcept  { return s2[channel]; }

    /** Sets a channel's states, as a processing form that ran the recursion itself hands them
        back at the end of its run: they settle by settleStates, the one policy of every form. */
    void setState (size_t channel, float first, float second) noexcept
    {
        settleStates (first, second);
        s1[channel] = first;
        s2[channel] = second;
    }

    /** One sample on channel 0. Inline: it runs per sample inside other stages' loops. */
    float processSample (float x) noexcept
    {
        auto& z1 = s1[0];
        auto& z2 = s2[0];

        const auto [lp, bp, hp] = stateVariableStep (x, g, R2PlusG, h, z1, z2);
        settleStates (z1, z2);

        switch (mode)
        {
            case bandPass:  return bp;
            case highPass:  return hp;
            case allPass:   return lp + hp - R2 * bp;
            case notch:     return lp + hp;
            case lowPass:
            default:        return lp;
        }
    }

    /** Filters every channel of the block in place; channel c uses state c, so the filter
        must be prepared for at least as many channels as the block has. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Filters dataA with channel channelA of filter a and dataB with channel channelB of
        filter b, in place: the same result as filtering each on its own, but the two
        recursions run side by side. The two may be two channels of one filter. */
    static void processPair (MultiModeStateVariableFilter& a, size_t channelA, float* dataA,
                             MultiModeStateVariableFilter& b, size_t channelB, float* dataB,
                             size_t numSamples) noexcept;

private:
    void updateCoefficients() noexcept;

    template <int selectedMode>
    void processChannel (float* data, size_t numSamples, size_t channel) noexcept;
    void processChannelInMode (float* data, size_t numSamples, size_t channel) noexcept;

    template <int selectedMode>
    static void processPairInMode (MultiModeStateVariableFilter& a, size_t channelA, float* dataA,
                                   MultiModeStateVariableFilter& b, size_t channelB, float* dataB,
                                   size_t numSamples) noexcept;

    float g = 0.0f;
    float h = 0.0f;
    float R2 = 0.0f;
    float R2PlusG = 0.0f;
    std::vector<float> s1;
    std::vector<float> s2;
    double sampleRate = 44100.0;
    int32_t mode = lowPass;
    float cutoff = 1000.0f;
    float resonance = 0.70710677f;
};

} // namespace juce::tesk
