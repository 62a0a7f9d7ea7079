#pragma once

#include "dsp/InlineFirstOrderFilter.h"
#include "dsp/BallisticsEnvelope.h"
#include "dsp/RmsEnvelope.h"
#include "dsp/SlewLimiter.h"
#include "dsp/SmoothedGain.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

#include "dsp/FloatQuad.h"

namespace juce::tesk
{

/** Turns the level of up to two channels into a control signal in 0 .. 1.

    The chain: input gain, peak detection (half-wave rectified, very fast attack, 10 ms
    release) or RMS detection (40 ms both ways), attack/release ballistics, a decibel or
    linear window mapped to 0 .. 1, smoothing by a one-pole filter or a slew limiter, output
    gain, clamping to 0 .. 1 and optional inversion. */
class EnvelopeFollower
{
public:
    enum DetectorMode { peak = 0, rms = 1 };
    enum ScaleMode { linear = 0, decibels = 1 };
    enum SmoothingMode { slewLimiter = 0, onePoleFilter = 1 };

    EnvelopeFollower();

    /** Prepares every stage for two channels at this rate (allocating) and resets to 0. */
    void prepare (double newSampleRate);

    /** Sets every stage's state to value; the four gains jump to their targets and from now
        on ramp over floor (0.05 * sampleRate) samples. */
    void reset (float value) noexcept;

    /** Attack and release of the ballistics stage, in ms (limited to 0.001 .. 10000 and
        10 .. 500000). */
    void setAttackTime (float ms) noexcept;
    void setReleaseTime (float ms) noexcept;
    void updateAttackRelease() noexcept;

    /** Linear input gain of both channels, ramped. */
    void setInputGain (float linearGain) noexcept;
    /** Linear output gain of both channels, ramped. */
    void setOutputGain (float linearGain) noexcept;

    /** Window of the linear scale: levels from minimum to maximum map to 0 .. 1. */
    void setLinearWindow (float minimum, float maximum) noexcept  { linearMin = minimum; linearMax = maximum; }
    /** Window of the decibel scale: levels from minimumDb to maximumDb map to 0 .. 1. */
    void setDecibelWindow (float minimumDb, float maximumDb) noexcept
    {
        decibelMin = minimumDb;
        decibelMax = maximumDb;
        updateDecibelBounds();
    }

    /** 0 peak, any other value RMS. */
    void setDetectorMode (int newMode) noexcept     { detectorMode = newMode; }
    /** 1 decibels, any other value linear. */
    void setScaleMode (int newMode) noexcept        { scaleMode = newMode; }
    /** 0 slew limiter, any other value one-pole filter. */
    void setSmoothingMode (int newMode) noexcept    { smoothingMode = newMode; }
    /** The output becomes 1 - output. */
    void setInvert (bool shouldInvert) noexcept     { invert = shouldInvert; }

    /** Rise and fall rates of the slew limiter in units per second. */
    void setSlewRates (float risePerSecond, float fallPerSecond) noexcept  { slew.setRates (risePerSecond, fallPerSecond); }

    /** The smoothing filter of one-pole mode, for its type and cutoff. */
    juce::tesk::InlineFirstOrderFilter<float>& getOnePole() noexcept  { return onePole; }

    float getAttackTime() const noexcept   { return attackMs; }
    float getReleaseTime() const noexcept  { return releaseMs; }

    /** The chain on channel 0 for one sample; returns the control value. */
    float processSample (float x) noexcept
    {
        const auto y = x * inputGain[0].getNextValue();

        const auto detected = detectorMode != peak ? rmsDetector.processSample (0, y)
                                                   : follow (peakDetector.levelOf (0), juce::jmax (y, 0.0f),
                                                             peakDetector.getAttackCoefficient(), peakDetector.getReleaseCoefficient());

        const auto level = follow (ballistics.levelOf (0), detected, ballistics.getAttackCoefficient(), ballistics.getReleaseCoefficient());
        const auto n = applyWindow (level);

        const auto smoothed = smoothingMode == slewLimiter ? slew.processSample (0, n)
                                                           : onePole.processSample (0, n);

        return finish (smoothed * outputGain[0].getNextValue());
    }

    /** Whether one processSample (input) would leave every state of the chain bit for bit as
        it is, so that every further sample of that same input returns the same value, which is
        written to restOutput. Examined for peak detection with single-release stages and both
        channel-0 gains at rest; any other configuration answers false. */
    bool isAtRestFor (float input, float& restOutput) const noexcept;

    /** 20 log10 (level) of four positive, finite levels, lane by lane: the exponent and a
        series for the logarithm of the mantissa, in plain single-precision operations, so
        that one level or four give the same bits. Within a few units of the
        last place of the exact value (libm's log10f is within one or two). A subnormal level
        comes out below -700 dB, under the window's floor; a level of 0 or less or a NaN gives a
        meaningless value, which the window replaces. */
    static FloatQuad decibelsOf (FloatQuad levels) noexcept;

    /** processSample for each of numSamples samples: output[i] is the control value of
        input[i]. The two may be the same memory. */
    void processSamples (const float* input, float* output, int numSamples) noexcept;

    /** The chain for a block: the control signal of each of the first min (output channels, 2)
        channels is written into output, which is also the only work buffer. A stereo input
        with a mono output is combined first (peak: the larger rectified sample; RMS: the
        average). Input and output may be the same block. */
    void process (const juce::dsp::AudioBlock<float>& input, const juce::dsp::AudioBlock<float>& output) noexcept;

   #if DRIFT_OWL_SIMD_VECTOR
    /** Attack, release, 1 - attack and 1 - release of the level stages, in the lanes the fused
        runs take them from. */
    struct LevelCoefficients
    {
        FloatQuad attack, release, attackRest, releaseRest;
    };
   #endif

private:
    /** x > reference ? whenGreater : otherwise, chosen without a branch: the comparison
        follows the signal and would be mispredicted about half the time. A NaN chooses
        otherwise, as the comparison does. */
    static float selectIfGreater (float x, float reference, float whenGreater, float otherwise) noexcept
    {
       #if DRIFT_OWL_SIMD_VECTOR
        // Broadcasts rather than FloatQuad::first, whose zeroed upper lanes cost moves through
        // an integer register on SSE2; only the low lane is used.
        const auto mask = quad::greaterThanFirst (FloatQuad::all (x), FloatQuad::all (reference));
        return quad::select (mask, FloatQuad::all (whenGreater), FloatQuad::all (otherwise)).firstLane();
       #else
        return x > reference ? whenGreater : otherwise;
       #endif
    }

    /** The ballistics step on a level held by the caller (both ballistics stages are
        single-release): the level moves towards x by the attack coefficient c when x is above
        it, else by the release coefficient, as the weighted sum level c + x (1 - c) (what
        BallisticsEnvelope computes as (level - x) c + x, up to rounding). Both sums are formed
        and one is chosen, so that the recursion waits only for a multiply, an add and the
        choice. */
    static float follow (float& state, float x, float attack, float release) noexcept
    {
        const auto up = state * attack + x * (1.0f - attack);
        const auto down = state * release + x * (1.0f - release);
        state = selectIfGreater (x, state, up, down);
        return state;
    }

    float applyWindow (float level) const noexcept
    {
        if (scaleMode == decibels)
            return decibelWindowOf (FloatQuad::first (level)).firstLane();

        const auto limited = juce::jlimit (linearMin, linearMax, level);
        return (limited - linearMin) / (linearMax - linearMin);
    }

    /** The decibel window on four levels, lane by lane: a level above 0 in decibels (by
        decibelsOf, with a floor of -200 dB), else -200 dB, limited to the window and mapped to
        0 .. 1. The one definition of the window, for one level (in lane 0) or four. */
    FloatQuad decibelWindowOf (FloatQuad levels) const noexcept;

    /** Finds levels at and beyond which the decibel window's result is known without the
        logarithm (see belowWindow and aboveWindow). */
    void updateDecibelBounds() noexcept;

    float finish (float value) const noexcept
    {
        const auto clamped = value < 0.0f ? 0.0f : juce::jmin (value, 1.0f);
        return invert ? 1.0f - clamped : clamped;
    }

    /** Whether runFused may process channel ch: plain peak detection and ballistics, output
        gain at rest. */
    bool canRunFused (size_t ch) const noexcept;
    /** Detection, ballistics, window, smoothing, output gain, clamping and inversion of a run
        of channel ch: sample i is read as input (i), which gives the gained and rectified
        sample (reading data or another buffer), and its control value is written to data[i]. */
    template <typename Input>
    void runFused (size_t ch, Input&& input, float* data, size_t numSamples) noexcept;
    /** process in place with steady input gains: the gain and the rectification read inside
        runFused. Returns false, touching nothing, where a channel cannot run fused. */
    bool processInPlaceFused (const juce::dsp::AudioBlock<float>& output, size_t numChannels, size_t numSamples) noexcept;
    /** process's first step: the input's channels (rectified for peak detection, combined
        into each output channel when the counts differ) into the output. */
    void bringIntoOutput (const juce::dsp::AudioBlock<float>& input, const juce::dsp::AudioBlock<float>& output,
                          size_t numIn, size_t numOut, size_t numSamples) const noexcept;
    /** process's second step on channel ch of block, the work buffer: every stage after the
        input, fused where it can run so, else stage by stage over the block. */
    void processChannelInStages (const juce::dsp::AudioBlock<float>& block, size_t ch) noexcept;
   #if DRIFT_OWL_SIMD_VECTOR
    /** runFused's road from sample first on for slew-limiter or one-pole low-pass smoothing,
        every state in a vector register; the two ballistics levels are the caller's locals. */
    template <typename Input>
    void runFusedLanes (int channel, Input&& input, float* data, size_t first, size_t numSamples,
                        float& detectedLevel, float& ballisticsLevel) noexcept;
   #endif

    double sampleRate = 44100.0;
    float attackMs = 1.0f;
    float releaseMs = 50.0f;
    BallisticsEnvelope peakDetector;
    BallisticsEnvelope ballistics;
    RmsEnvelope rmsDetector;
    SmoothedGain inputGain[2] { SmoothedGain (1.0f), SmoothedGain (1.0f) };
    SmoothedGain outputGain[2] { SmoothedGain (1.0f), SmoothedGain (1.0f) };
    SlewLimiter slew;
    juce::tesk::InlineFirstOrderFilter<float> onePole;
    float linearMin = 1.0e-5f;
    float linearMax = 1.0f;
    float decibelMin = -100.0f;
    float decibelMax = 0.0f;
    /** Levels at or below belowWindow map to belowValue, levels at or above aboveWindow to
        aboveValue, as the window maps them with the logarithm (NaN: no such level). */
    float belowWindow = 0.0f, aboveWindow = 0.0f, belowValue = 0.0f, aboveValue = 0.0f;
    bool invert = false;
   #if DRIFT_OWL_SIMD_VECTOR
    /** The peak detector's coefficients in lane 0 and the ballistics' in lane 1 (the staggered
        levels' order), and the ballistics' in lane 0. Made by updateAttackRelease, which runs
        wherever the rate or a time that sets them changes, so that no run builds them. */
    LevelCoefficients staggeredCoefficients, ballisticsCoefficients;
   #endif
    int32_t detectorMode = peak;
    int32_t scaleMode = decibels;
    int32_t smoothingMode = onePoleFilter;
};

} // namespace juce::tesk
