#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <limits>

/** The tape's soft compression in the record chain: a compressor with a peak detector on the
    mid signal, a soft knee and automatic make-up gain.

    With the settings it is prepared with (threshold 0 dB, ratio 2, knee 1 dB either side) it
    leaves the signal alone while the detector stays below -1 dB, compresses 2:1 above +1 dB
    and blends the two in between. */
class DynamicsUnit
{
public:
    /** Applies the fixed settings for the sample rate, resets and switches the unit on. */
    void prepare (double newSampleRate);
    /** Recomputes the detector coefficients and retargets the settings' ramps. */
    void update();
    void reset();
    /** Compresses channel 0 and, in a two-channel block, channel 1, with one gain for both. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    bool enabled = false;

    /** The static curve from the detector level (linear) to the gain (linear).

        Its decibel form takes a logarithm and a power per sample. Once the settings are steady
        the curve also takes a level form: below the knee the gain is exactly 1, and above it
        10^((L - T)(1/r - 1) / 20) for L = 20 log10 level is the single power
        level^(1/r - 1) x 10^(T (1 - 1/r) / 20), or a reciprocal square root at ratio 2. In the
        knee the quadratic A (L - s)^2 from the knee's start s is exp (20 A / ln 10 (ln (level /
        10^(s / 20)))^2): a natural logarithm and an exponential, cheaper than log10 and pow. The
        two forms differ only by rounding; levels within a hair of a boundary, in the knee or
        beyond the -100 dB gain floor keep the decibel form. */
    struct GainCurve
    {
        /** Sets the curve for a threshold (linear gain), a ratio and a knee half-width in dB,
            in decibel form only. */
        void set (float thresholdGain, float ratio, float kneeHalfWidthDb) noexcept;
        /** Derives the level form's constants from the present setting. */
        void enableLevelForm() noexcept;

        float gainFromDecibels (float level) const noexcept;

        float gain (float level) const noexcept
        {
            if (level < quietLevel)
                return 1.0f;

            if (level > steepLevel && level < loudLevel)
                return inverseSquareRoot ? steepScale / std::sqrt (level)
                                         : steepScale * std::pow (level, steepExponent);

            if (level > kneeLowLevel && level < kneeHighLevel)
            {
                const auto u = std::log (level * kneeStartReciprocal);
                return std::exp (kneeScale * u * u);
            }

            return gainFromDecibels (level);
        }

        /** gain (levels[i]) into out[i] for numLevels levels, with the same values; where SSE
            is available, four levels that all lie in the steep part take one square root and
            one division side by side. */
        void gains (const float* levels, float* out, size_t numLevels) const noexcept;

        /** Whether every level up to loudestLevel gets a gain of exactly 1 (it lies below the
            knee, in the level form). */
        bool isUnityUpTo (float loudestLevel) const noexcept  { return loudestLevel < quietLevel; }

        float inverseRatio = 0.5f, thresholdLevelDb = 0.0f, kneeDb = 1.0f;
        float kneeA = 0.0f, kneeB = 1.0f, kneeC = 0.0f;

    private:
        /** Levels below quietLevel give exactly 1; levels between steepLevel and loudLevel
            (exclusive) are above the knee with a gain above the floor. */
        float quietLevel = 0.0f, steepLevel = std::numeric_limits<float>::infinity(), loudLevel = 0.0f;
        float steepScale = 1.0f, steepExponent = -0.5f;
        /** Levels strictly between these are inside the knee. */
        float kneeLowLevel = std::numeric_limits<float>::infinity(), kneeHighLevel = 0.0f;
        float kneeStartReciprocal = 0.0f, kneeScale = 0.0f;
        bool inverseSquareRoot = false;
    };

private:
    /** process with the curve at rest: the detector's levels in runs, then the curve's gains. */
    float processSteadily (float* left, float* right, bool stereo, size_t numSamples, float detector) noexcept;
    /** The detector over count samples from detector on: each level into levels, the
        largest of them and loudest into loudest; returns the last level. */
    float followLevels (const float* left, const float* right, size_t count, float detector,
                        float* levels, float& loudest) const noexcept;
    /** The largest of count levels (at least 0). */
    static float largestOf (const float* levels, size_t count) noexcept;
    /** Scales count samples of left (and of right in stereo) by gainAt (i). */
    template <typename GainAt>
    static void scale (float* left, float* right, bool stereo, size_t count, GainAt&& gainAt) noexcept
    {
        for (size_t i = 0; i < count; ++i)
        {
            const auto gain = gainAt (i);
            left[i] *= gain;

            if (stereo)
                right[i] *= gain;
        }
    }
    /** process sample by sample while the threshold, ratio or knee ramps. */
    float processWhileRecomputing (float* left, float* right, bool stereo, size_t numSamples, float detector) noexcept;

    double sampleRate = 44100.0;
    std::atomic<float> thresholdDb { 0.0f }, ratio { 2.0f }, attackMs { 20.0f }, releaseMs { 200.0f },
                       kneeDb { 1.0f }, makeupDb { 0.0f };
    std::atomic<bool> autoMakeup { true };
    juce::SmoothedValue<float> outputGain, threshold, ratioValue, knee;
    bool recompute = true;
    float attackCoefficient = 0.0f, releaseCoefficient = 0.0f;
    GainCurve curve;
    float envelopeLevel = 0.0f;
};
