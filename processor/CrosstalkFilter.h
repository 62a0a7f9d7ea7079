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
        /** Four samples of both channels, in place, as process steps them: each high-pass's
            four outputs (in the lanes of one register) and its state after them from the
            state and the four inputs by precomputed weights, so that the four wait on one
            dependent step. Only rounding differs from four calls of step. */
        void stepFour (float* left, float* right) noexcept
        {
            const juce::tesk::FloatQuad x[2] { juce::tesk::FloatQuad::load (left), juce::tesk::FloatQuad::load (right) };
            alignas (16) float states[4];
            juce::tesk::quad::storeAligned (states, s.v);
            juce::tesk::FloatQuad leak[2];
            float next[2];

            for (int c = 0; c < 2; ++c)
            {
                const auto xc = x[c];
                auto hp = juce::tesk::quad::mul (fromState[c], juce::tesk::FloatQuad::all (states[c]));
                hp = juce::tesk::quad::add (hp, juce::tesk::quad::mul (fromInput[c][0], juce::tesk::quad::shuffle<0, 0, 0, 0> (xc, xc)));
                hp = juce::tesk::quad::add (hp, juce::tesk::quad::mul (fromInput[c][1], juce::tesk::quad::shuffle<1, 1, 1, 1> (xc, xc)));
                hp = juce::tesk::quad::add (hp, juce::tesk::quad::mul (fromInput[c][2], juce::tesk::quad::shuffle<2, 2, 2, 2> (xc, xc)));
                hp = juce::tesk::quad::add (hp, juce::tesk::quad::mul (fromInput[c][3], juce::tesk::quad::shuffle<3, 3, 3, 3> (xc, xc)));
                leak[c] = juce::tesk::quad::mul (hp, k.v);

                const auto terms = juce::tesk::quad::mul (stateFromInput[c], xc);
                const auto pairs = juce::tesk::quad::add (terms, juce::tesk::quad::highHalves (terms, terms));
                const auto inputs = juce::tesk::quad::addFirst (pairs, juce::tesk::quad::shuffle<1, 1, 1, 1> (pairs, pairs));
                next[c] = juce::tesk::quad::firstLane (inputs) + stateFromState[c] * states[c];
            }

            s = juce::tesk::FloatPair::of (next[0], next[1]);
            juce::tesk::quad::store (left, juce::tesk::quad::add (x[0], leak[1]));
            juce::tesk::quad::store (right, juce::tesk::quad::add (x[1], leak[0]));
        }

        /** Derives the weights of stepFour from G. */
        void prepareFour() noexcept;

        // Per channel: lane j the weight of the state, and of input i, on high-pass output j;
        // the weights of the four inputs and of the state on the state after them.
        juce::tesk::FloatQuad fromState[2], fromInput[2][4], stateFromInput[2];
        float stateFromState[2];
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
