#include "processor/DynamicsUnit.h"
#include "dsp/FloatQuad.h"

#include <cmath>

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;

namespace
{
    constexpr float floorDb = -100.0f;

    float toDecibels (float level) noexcept
    {
        return level > 0.0f ? juce::jmax (20.0f * std::log10 (level), floorDb) : floorDb;
    }

    float toGain (float dB) noexcept
    {
        return dB > floorDb ? std::pow (10.0f, dB / 20.0f) : 0.0f;
    }
}

void DynamicsUnit::GainCurve::set (float thresholdGain, float ratio, float kneeHalfWidthDb) noexcept
{
    inverseRatio = 1.0f / ratio;
    thresholdLevelDb = toDecibels (thresholdGain);
    kneeDb = kneeHalfWidthDb;
    const auto kneeStart = thresholdLevelDb - kneeDb;
    kneeA = (1.0f - inverseRatio) / (kneeDb * -4.0f);
    kneeB = 1.0f - 2.0f * kneeA * kneeStart;
    kneeC = (1.0f - kneeB - kneeStart * kneeA) * kneeStart;

    quietLevel = 0.0f;
    steepLevel = std::numeric_limits<float>::infinity();
    loudLevel = 0.0f;
    kneeLowLevel = std::numeric_limits<float>::infinity();
    kneeHighLevel = 0.0f;
}

void DynamicsUnit::GainCurve::enableLevelForm() noexcept
{
    // Where the knee starts at the -100 dB floor or below (or the knee is not a width), the
    // floor decides and only the decibel form is right.
    const auto kneeStart = thresholdLevelDb - kneeDb;

    if (! (kneeStart > floorDb + 1.0f && kneeDb >= 0.0f))
        return;

    // The boundaries are moved inwards by a relative 1e-4 (about 0.0009 dB), far more than
    // the rounding of 20 log10 in single precision, so that a level on the level form's side
    // of one is certainly on the same side in decibels.
    constexpr double margin = 1.0e-4;
    const auto levelAt = [] (double dB) { return std::pow (10.0, dB / 20.0); };

    quietLevel = (float) (levelAt (kneeStart) * (1.0 - margin));
    steepLevel = (float) (levelAt ((double) thresholdLevelDb + kneeDb) * (1.0 + margin));

    // Above the knee the gain in dB is (L - T)(1/r - 1); it reaches the -100 dB floor at
    // L = T + 100 / (1 - 1/r) when the ratio compresses.
    const auto slope = 1.0 - (double) inverseRatio;
    loudLevel = slope > 0.0 ? (float) (levelAt ((double) thresholdLevelDb + 100.0 / slope) * (1.0 - margin))
                            : std::numeric_limits<float>::infinity();

    steepExponent = inverseRatio - 1.0f;
    steepScale = (float) levelAt ((double) thresholdLevelDb * slope);
    inverseSquareRoot = steepExponent == -0.5f;

    // The knee's gain in dB lies between 0 and kneeDb (1/r - 1); where that can reach the
    // floor, the decibel form decides.
    if (slope * kneeDb < 99.0)
    {
        constexpr auto ln10 = 2.302585092994045684;
        const auto a = (1.0 - (double) inverseRatio) / ((double) kneeDb * -4.0);
        kneeLowLevel = (float) (levelAt (kneeStart) * (1.0 + margin));
        kneeHighLevel = (float) (levelAt ((double) thresholdLevelDb + kneeDb) * (1.0 - margin));
        kneeStartReciprocal = (float) (1.0 / levelAt (kneeStart));
        kneeScale = (float) (a * 20.0 / ln10);
    }
}

float DynamicsUnit::GainCurve::gainFromDecibels (float level) const noexcept
{
    const auto L = toDecibels (level);
    float gainDb;

    if (L <= thresholdLevelDb - kneeDb)
        gainDb = 0.0f;
    else if (L >= thresholdLevelDb + kneeDb)
        gainDb = (L - thresholdLevelDb) * inverseRatio + (thresholdLevelDb - L);
    else
        gainDb = kneeA * L * L + kneeB * L + kneeC - L;

    return gainDb == 0.0f ? 1.0f : toGain (gainDb);
}

void DynamicsUnit::GainCurve::gains (const float* levels, float* out, size_t numLevels) const noexcept
{
    size_t i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    if (inverseSquareRoot)
    {
        // Four levels all in the steep part: steepScale / sqrt (level) side by side, the same
        // IEEE operations as one at a time.
        const auto steep = FloatQuad::all (steepLevel), loud = FloatQuad::all (loudLevel), scale = FloatQuad::all (steepScale);

        for (; i + 4 <= numLevels; i += 4)
        {
            const auto x = FloatQuad::load (levels + i);

            if (quad::signBits (quad::bitAnd (quad::greaterThan (x, steep), quad::lessThan (x, loud))) == 0xf)
            {
                quad::store (out + i, quad::div (scale, quad::sqrt (x)));
            }
            else
            {
                for (size_t j = i; j < i + 4; ++j)
                    out[j] = gain (levels[j]);
            }
        }
    }
   #endif

    for (; i < numLevels; ++i)
        out[i] = gain (levels[i]);
}

void DynamicsUnit::prepare (double newSampleRate)
{
    thresholdDb.store (0.0f);
    ratio.store (2.0f);
    makeupDb.store (0.0f);
    sampleRate = newSampleRate;
    recompute = true;
    update();
    reset();
    enabled = true;
}

void DynamicsUnit::update()
{
    recompute = true;

    const auto k = 1.0f / (float) sampleRate * -6.2831855f * 1000.0f;
    attackCoefficient = std::exp (k / attackMs.load());
    releaseCoefficient = std::exp (k / releaseMs.load());

    const auto r = ratio.load();
    const auto t = thresholdDb.load();
    ratioValue.setTargetValue (r);
    threshold.setTargetValue (toGain (t));
    knee.setTargetValue (kneeDb.load());

    auto makeup = 1.0f;

    if (autoMakeup.load())
        makeup = 2.0f - std::pow (10.0f, -(1.0f - 1.0f / r) * t / 40.0f);

    makeup *= std::pow (10.0f, makeupDb.load() / 20.0f);
    outputGain.setTargetValue (makeup);
}

void DynamicsUnit::reset()
{
    for (auto* ramp : { &outputGain, &threshold, &ratioValue, &knee })
        ramp->reset (sampleRate, 0.05);

    envelopeLevel = 0.0f;
}

void DynamicsUnit::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    // The detector listens to the channels that are processed: in a mono block only channel 0.
    auto* left = block.getChannelPointer (0);
    auto* right = numChannels == 2 ? block.getChannelPointer (1) : left;
    const bool stereo = numChannels == 2;

    // The detector's level is passed by value, so that the stores to the channels cannot
    // alias it and its recursion stays in a register.
    auto detector = envelopeLevel;

    detector = recompute ? processWhileRecomputing (left, right, stereo, numSamples, detector)
                         : processSteadily (left, right, stereo, numSamples, detector);

    envelopeLevel = std::abs (detector) <= 1.0e-8f ? 0.0f : detector;
}

float DynamicsUnit::followLevels (const float* left, const float* right, size_t count, float detector,
                                  float* levels, float& loudest) const noexcept
{
    // The mid's magnitudes first, in a loop of their own that the compiler vectorises, then
    // the detector's recursion on them. The coefficients' complements are the ones the
    // per-sample loop computes, so the levels come out with the same bits.
    for (size_t i = 0; i < count; ++i)
        levels[i] = std::abs ((left[i] + right[i]) * 0.5f);

    // (in locals, which the stores to the levels cannot alias)
    const auto attack = attackCoefficient, release = releaseCoefficient;
    const auto attackTake = 1.0f - attack, releaseTake = 1.0f - release;

    const auto follow = [&] (float& level) noexcept
    {
        const auto a = level;
        const bool attacking = a > detector;
        detector = (attacking ? attackTake : releaseTake) * a + (attacking ? attack : release) * detector;
        level = detector;
    };

    // (four levels per turn of the loop, for fewer loop steps around the recursion)
    size_t i = 0;

    for (; i + 4 <= count; i += 4)
    {
        follow (levels[i]);
        follow (levels[i + 1]);
        follow (levels[i + 2]);
        follow (levels[i + 3]);
    }

    for (; i < count; ++i)
        follow (levels[i]);

    loudest = largestOf (levels, count);
    return detector;
}

float DynamicsUnit::largestOf (const float* levels, size_t count) noexcept
{
    // (a NaN level counts for nothing here, as it gets a gain of 1 from the curve)
    auto largest = 0.0f;
    size_t i = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    if (count >= 4)
    {
        auto lanes = FloatQuad::zero();

        for (; i + 4 <= count; i += 4)
            lanes = quad::max (FloatQuad::load (levels + i), lanes);

        lanes = quad::max (lanes, quad::highHalves (lanes, lanes));
        largest = quad::maxFirst (lanes, lanes.spread<1>()).firstLane();
    }
   #endif

    for (; i < count; ++i)
        largest = levels[i] > largest ? levels[i] : largest;

    return largest;
}

float DynamicsUnit::processSteadily (float* left, float* right, bool stereo, size_t numSamples, float detector) noexcept
{
    // In runs of up to 64 samples, first the detector's levels (reading each sample before
    // any is scaled), then the curve's gains for the whole run, which several levels can
    // share instructions for, then the scaling. The same values as the per-sample loop of
    // processWhileRecomputing. The knee's ramp is at rest here: a change of the settings
    // goes through processWhileRecomputing until all three of its ramps are.
    jassert (! knee.isSmoothing());
    constexpr size_t run = 64;
    float levels[run], outputGains[run], gains[run];

    for (size_t start = 0; start < numSamples; start += run)
    {
        const auto count = juce::jmin (run, numSamples - start);
        auto* l = left + start;
        auto* r = right + start;
        const bool gainMoving = outputGain.isSmoothing();

        if (gainMoving)
            for (size_t i = 0; i < count; ++i)
                outputGains[i] = outputGain.getNextValue();

        auto loudest = 0.0f;
        detector = followLevels (l, r, count, detector, levels, loudest);

        if (! enabled)
            continue;

        if (! gainMoving)
        {
            // The output gain at rest, and below the knee every gain of the curve exactly 1:
            // each sample is scaled by the output gain alone, which is often exactly 1 too.
            const auto g = outputGain.getTargetValue();

            if (curve.isUnityUpTo (loudest))
            {
                if (g != 1.0f)
                    scale (l, r, stereo, count, [g] (size_t) { return g; });

                continue;
            }

            std::fill (outputGains, outputGains + count, g);
        }

        curve.gains (levels, gains, count);
        scale (l, r, stereo, count, [&] (size_t i) { return gains[i] * outputGains[i]; });
    }

    return detector;
}

float DynamicsUnit::processWhileRecomputing (float* left, float* right, bool stereo, size_t numSamples, float detector) noexcept
{
    // The curve follows the threshold, ratio and knee ramps sample by sample until all three
    // are at rest; from then on the curve's level form serves the steady runs.
    for (size_t i = 0; i < numSamples; ++i)
    {
        const auto x = (left[i] + right[i]) * 0.5f;
        const auto g = outputGain.getNextValue();
        const auto kn = knee.getNextValue();

        if (recompute)
        {
            const auto t = threshold.getNextValue();
            const auto r = ratioValue.getNextValue();
            curve.set (t, r, kn);

            if (! (threshold.isSmoothing() || ratioValue.isSmoothing() || knee.isSmoothing()))
            {
                recompute = false;
                curve.enableLevelForm();
            }
        }

        const auto a = std::abs (x);
        const auto coefficient = a > detector ? attackCoefficient : releaseCoefficient;
        detector = (1.0f - coefficient) * a + coefficient * detector;

        const auto gain = curve.gain (detector) * g;

        if (enabled)
        {
            left[i] *= gain;

            if (stereo)
                right[i] *= gain;
        }
    }

    return detector;
}
