#pragma once

#include "dsp/StateVariableStep.h"

#include "dsp/SmoothedGain.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace juce::tesk
{

/** A trapezoidal state-variable filter whose output is a mix of its low-, band- and
    high-pass signals, giving nine response types from a frequency, a Q and a linear gain.

    The three mix weights are smoothed per channel over 0.05 s once the filter is prepared,
    so a change of type or gain cross-fades; the core coefficients change at once. The two
    integrator states can optionally be saturated with tanh, and the core can instead be set
    from the five coefficients of a biquad. The frequency is limited to just below half the
    sample rate, so every type is stable at any frequency and rate. */
class SaturatingMultiModeFilter
{
public:
    enum Type
    {
        lowPass = 0,
        bandPass = 1,   ///< unity gain at the centre
        highPass = 2,
        bell = 3,
        lowShelf = 4,
        highShelf = 5,
        notch = 6,
        allPass = 7,
        tilt = 8        ///< low side by 1 / gain, high side by gain
    };

    /** Core coefficients and mix weights of one setting. */
    struct Coefficients
    {
        float g = 0.0f;
        float k = 1.0f;
        float h = 1.0f;
        float low = 1.0f;
        float band = 0.0f;
        float high = 0.0f;
    };

    SaturatingMultiModeFilter() noexcept;

    /** Stores the rate, sizes the state and the per-channel mix weights for numChannels
        (allocating), recomputes the coefficients and resets. */
    void prepare (double newSampleRate, int numChannels);

    /** Clears the state; the mix weights jump to their targets and from now on ramp over
        floor (0.05 * sampleRate) samples. */
    void reset() noexcept;

    void setType (int newType) noexcept;
    void setFrequency (float hz) noexcept;
    void setQ (float newQ) noexcept;
    /** Linear gain of the bell, shelf and tilt types. */
    void setGain (float linearGain) noexcept;

    /** Saturates the two integrator states with tanh after every sample. */
    void setSaturation (bool shouldSaturate) noexcept  { saturate = shouldSaturate; }

    /** Takes the response from a biquad (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2)
        instead of the type settings, until the next setType, setFrequency, setQ or setGain. */
    void setBiquadCoefficients (float newB0, float newB1, float newB2, float newA1, float newA2) noexcept;

    int getType() const noexcept          { return type; }
    float getFrequency() const noexcept   { return frequency; }
    float getQ() const noexcept           { return q; }
    float getGain() const noexcept        { return gain; }
    bool isSaturating() const noexcept    { return saturate; }
    bool isBiquadMode() const noexcept    { return biquadMode; }

    /** Takes the type, frequency, Q, gain (or biquad) of another filter prepared at the same
        sample rate together with the coefficients it computed from them, and retargets the mix
        weights of every channel to its targets: the same result as making the same setter
        calls here, without computing the coefficients a second time. For filters that always
        get identical settings (the two channels of a stereo stage). The saturation flag, the
        states and the mix weights' present values stay this filter's own. */
    void copyCoefficientsFrom (const SaturatingMultiModeFilter& other) noexcept;

    /** Recomputes the core and retargets the mix weights of every channel. */
    void updateCoefficients() noexcept;

    /** The core coefficients and mix weights of a type at a frequency (limited to just below
        half the sample rate), Q and linear gain. */
    static Coefficients computeCoefficients (int responseType, float hz, float quality, float linearGain, double rate) noexcept;

    /** The trapezoidal core of the present setting, for code that runs the recursion itself:
        g, the damping k, their sum and the normaliser 1 / (1 + g k + g^2). */
    struct Core
    {
        float g, damping, dampingPlusG, norm;
    };

    Core getCore() const noexcept                { return { g, k, gPlusK, h }; }

    /** Whether any of a channel's three mix weights is still ramping. */
    bool isMixSmoothing (size_t channel) const noexcept
    {
        const auto c = static_cast<int> (channel);
        return mixLow.getUnchecked (c)->isSmoothing() || mixBand.getUnchecked (c)->isSmoothing()
            || mixHigh.getUnchecked (c)->isSmoothing();
    }

    /** The mix weights a channel ramps to (and has, once isMixSmoothing is false). */
    struct Mix
    {
        float low, band, high;
    };

    Mix getMixTargets (size_t channel) const noexcept
    {
        const auto c = static_cast<int> (channel);
        return { mixLow.getUnchecked (c)->getTargetValue(), mixBand.getUnchecked (c)->getTargetValue(),
                 mixHigh.getUnchecked (c)->getTargetValue() };
    }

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

    /** One sample on channel 0, with the channel-0 mix weights. Inline: it runs per sample
        inside other stages' loops. */
    float processSample (float x) noexcept
    {
        auto& z1 = s1[0];
        auto& z2 = s2[0];

        const auto [lp, bp, hp] = stateVariableStep (x, g, gPlusK, h, z1, z2);

        if (saturate)
        {
            z1 = std::tanh (z1);
            z2 = std::tanh (z2);
        }

        settleStates (z1, z2);

        const auto low = mixLow.getUnchecked (0)->getNextValue();
        const auto band = mixBand.getUnchecked (0)->getNextValue();
        const auto high = mixHigh.getUnchecked (0)->getNextValue();
        return low * lp + band * bp + high * hp;
    }

    /** Filters every channel of the block in place; channel c uses state c and mix weights c,
        so the filter must be prepared for at least as many channels as the block has. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Filters dataA with channel channelA of filter a and dataB with channel channelB of
        filter b, in place: the same result as filtering each on its own, but the two
        recursions run side by side. The two may be two channels of one filter. */
    static void processPair (SaturatingMultiModeFilter& a, size_t channelA, float* dataA,
                             SaturatingMultiModeFilter& b, size_t channelB, float* dataB,
                             size_t numSamples) noexcept;

    /** Filters dataA with channel channelA of filter a and dataB with channel channelB of
        filter b, in place, like processPair, also while their mix weights glide (each weight
        advances one step per sample, as in processSample). The integrator states advance by
        the step written as a matrix on the states and the input, two samples per step, so the
        recursion carried from pair to pair is one multiplication and three additions deep
        instead of the step's chain of eight operations: the same filter as processPair up to
        rounding. The matrix is made when first needed after the coefficients change. The two
        may be two channels of one filter; saturating filters go the plain way. */
    static void processPairInTwoSampleSteps (SaturatingMultiModeFilter& a, size_t channelA, float* dataA,
                                             SaturatingMultiModeFilter& b, size_t channelB, float* dataB,
                                             size_t numSamples) noexcept;

    /** Filters dataA with channel channelA of filter a and dataB with channel channelB of
        filter b, in place, while both take a new linear gain every interval samples: gains[u]
        at sample firstUpdate + u * interval, for each such sample before numSamples. The same
        result, bit for bit, as giving a each gain that changes it by setGain (and b a's
        coefficients by copyCoefficientsFrom) and running processPairInTwoSampleSteps between
        those updates: for the two channels of a stereo stage whose gain follows a level. While
        both filters have the same setting and each mix weight either stands still or glides
        through the whole call, an update's coefficients are computed once for both and the
        states and mix weights stay in vector lanes from update to update. */
    static void processPairFollowingGain (SaturatingMultiModeFilter& a, size_t channelA, float* dataA,
                                          SaturatingMultiModeFilter& b, size_t channelB, float* dataB,
                                          size_t numSamples, const float* gains, size_t firstUpdate,
                                          size_t interval) noexcept;

    /** Runs a cascade over two signals in place: stage s filters left with channel 0 of
        leftStages[s] and right with channel 0 of rightStages[s]. The same result as running
        processPair stage after stage, but the stages' recursions advance together. */
    static void processCascadePair (SaturatingMultiModeFilter* const* leftStages,
                                    SaturatingMultiModeFilter* const* rightStages,
                                    int numStages, float* left, float* right, size_t numSamples) noexcept;

private:
    static Coefficients coefficientsForWarp (int responseType, float warp, float quality, float linearGain) noexcept;
    void setMixTargets (float low, float band, float high) noexcept;
    void processChannel (float* data, size_t numSamples, size_t channel) noexcept;
    /** processSample's steps on a channel over a run, its states settling after each sample. */
    void processChannelSampleBySample (float* data, size_t numSamples, size_t channel) noexcept;
    /** Makes twoSampleLanes from the present core unless it is already made from it. */
    void updateTwoSampleLanes() noexcept;
    /** twoSampleLanes, made first where the core changed since they were last made. */
    const float (*currentTwoSampleLanes() noexcept)[4]  { updateTwoSampleLanes(); return twoSampleLanes; }
    /** processPairFollowingGain through the setters, one update and one run at a time. */
    static void followGainRunByRun (SaturatingMultiModeFilter& a, size_t channelA, float* dataA,
                                    SaturatingMultiModeFilter& b, size_t channelB, float* dataB,
                                    size_t numSamples, const float* gains, size_t firstUpdate,
                                    size_t interval) noexcept;
    /** Whether processPairFollowingGain can keep a and b in lanes for a call of numSamples. */
    static bool canFollowGainInLanes (const SaturatingMultiModeFilter& a, size_t channelA,
                                      const SaturatingMultiModeFilter& b, size_t channelB, size_t numSamples) noexcept;
    /** Takes a gain and its coefficients as setGain does, except the mix weights' ramps. */
    void takeGain (float linearGain, const Coefficients& c) noexcept;
    /** The mix weight's ramp of a channel: 0 low, 1 band, 2 high. */
    SmoothedGain& mixRamp (int weight, size_t channel) const noexcept;
    struct LanesFollowingGain;

    float g = 0.0f;
    float k = 1.0f;
    float gPlusK = 1.0f;
    float h = 1.0f;
    std::vector<float> s1;
    std::vector<float> s2;
    juce::OwnedArray<SmoothedGain> mixLow;
    juce::OwnedArray<SmoothedGain> mixBand;
    juce::OwnedArray<SmoothedGain> mixHigh;
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    double sampleRate = 44100.0;
    int32_t type = lowPass;
    float frequency = 1000.0f;
    float q = 0.70710677f;
    float gain = 1.0f;
    bool saturate = false;
    bool biquadMode = false;
    /** tan (pi f / fs) of the last frequency and rate it was computed for. */
    float warp = 0.0f;
    float warpedFrequency = -1.0f;
    double warpedRate = 0.0;
    /** The mix weights the last coefficient update targeted. */
    Mix mixTargets { 1.0f, 0.0f, 0.0f };
    /** The step of the present core as processPairInTwoSampleSteps loads it: rows of four
        lanes (sample n and n + 1 of two signals) for this filter on both signals, made in
        double precision when first needed after the core changes. */
    static constexpr int numTwoSampleRows = 17;
    alignas (16) float twoSampleLanes[numTwoSampleRows][4] {};
    bool twoSampleLanesValid = false;
};

} // namespace juce::tesk
