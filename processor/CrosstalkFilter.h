#pragma once

#include "dsp/InlineFirstOrderFilter.h"
#include "dsp/StateVariableStep.h"
#include "dsp/FloatQuad.h"
#include <juce_dsp/juce_dsp.h>

/** Treble leaking from each tape track into the other: each channel of a stereo block receives
    the other channel high-passed at 5 kHz, scaled by a smoothed gain. Mono blocks pass
    untouched. */
class CrosstalkFilter
{
public:
    CrosstalkFilter();

    /** Sizes the work buffer (allocating) and prepares the two high-pass filters. */
    void prepare (double sampleRate, int maximumBlockSize);
    /** Clears the filter states. */
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** Linear gain of the leaked signal; glides there over 0.05 s. */
    void setGain (float newGain) noexcept  { gain.setTargetValue (newGain); }
    float getGainTarget() const noexcept   { return gain.getTargetValue(); }

    static constexpr float highPassFrequency = 5000.0f;

private:
    /** The pass of both channels: the two high-passes side by side (lane 0 left, lane 1
        right) and the gain k, sample by sample, or four samples at a time while the gain is at
        rest. */
    struct Run
    {
        /** One sample of both channels, in place, with the arithmetic of process. */
        void step (float& left, float& right) noexcept
        {
            using juce::tesk::FloatPair;
            const auto x = FloatPair::of (left, right);
            const auto v = G * (x - s);
            const auto y = v + s;
            s = y + v;
            const auto leak = (x - y) * k;
            left = x.first() + leak.second();
            right = x.second() + leak.first();
        }

       #if DRIFT_OWL_SIMD_VECTOR
        /** numFours runs of four samples of both channels, in place, as process steps them:
            each high-pass's outputs and its state four samples on from the state and the four
            inputs by precomputed weights, so that the four wait on one dependent step. Each
            register holds two samples of both channels, the right channel's high-pass in
            lanes 0 and 1 and the left's in lanes 2 and 3, where it meets the samples of the
            other channel it is added to. Only rounding differs from four calls of step. */
        void stepFours (float* left, float* right, size_t numFours) noexcept
        {
            using juce::tesk::FloatQuad;
            namespace quad = juce::tesk::quad;
            auto states = FloatQuad::of (s.second(), s.second(), s.first(), s.first());

            for (size_t n = 0; n < numFours; ++n, left += 4, right += 4)
            {
                const auto l = FloatQuad::load (left), r = FloatQuad::load (right);
                const FloatQuad x[4] { quad::shuffle<0, 0, 0, 0> (r, l), quad::shuffle<1, 1, 1, 1> (r, l),
                                       quad::shuffle<2, 2, 2, 2> (r, l), quad::shuffle<3, 3, 3, 3> (r, l) };

                // (the third and fourth inputs do not reach the first two outputs)
                const auto early = (fromStateEarly * states + fromInputEarly[0] * x[0]) + fromInputEarly[1] * x[1];
                const auto late = (((fromStateLate * states + fromInputLate[0] * x[0]) + fromInputLate[1] * x[1])
                                   + fromInputLate[2] * x[2]) + fromInputLate[3] * x[3];
                states = ((toState[0] * x[0] + toState[2] * x[2]) + (toState[1] * x[1] + toState[3] * x[3]))
                         + stateFromState * states;

                const auto outEarly = quad::shuffle<0, 1, 0, 1> (l, r) + early * k.v;
                const auto outLate = quad::shuffle<2, 3, 2, 3> (l, r) + late * k.v;
                quad::lowHalves (outEarly, outLate).store (left);
                quad::highHalves (outEarly, outLate).store (right);
            }

            s = juce::tesk::FloatPair::of (states.lane (2), states.firstLane());
        }

        /** Derives the weights of stepFours from G. */
        void prepareFour() noexcept;

        // In stepFours' lanes: the weights of the state and of each input on the high-pass
        // outputs of samples 0 and 1 (early) and 2 and 3 (late); the weights of each input
        // and of the state on the state after the four.
        juce::tesk::FloatQuad fromStateEarly, fromStateLate, fromInputEarly[2], fromInputLate[4];
        juce::tesk::FloatQuad toState[4], stateFromState;
       #endif

        juce::tesk::FloatPair G, s, k;
    };

    /** The pass from the filters' states, with the gain at its target. */
    Run startRun() const noexcept;

    /** Takes the filters' coefficients into runWeights. */
    void updateRunWeights() noexcept;

    juce::SmoothedValue<float> gain { 1.0f };
    juce::OwnedArray<juce::tesk::InlineFirstOrderFilter<float>> filters;
    juce::AudioBuffer<float> work;
    Run runWeights;
};
