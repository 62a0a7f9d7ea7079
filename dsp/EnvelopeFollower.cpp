#include "dsp/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace juce::tesk
{

EnvelopeFollower::EnvelopeFollower()
{
    peakDetector.setAttackTime (0.01f);
    peakDetector.setReleaseTime (10.0f);
    rmsDetector.setAttackTime (40.0f);
    rmsDetector.setReleaseTime (40.0f);
    rmsDetector.setSquareRoot (true);
    slew.setRates (10000.0f, 10000.0f);
    onePole.setType (juce::dsp::FirstOrderTPTFilterType::lowpass);
    updateAttackRelease();
    updateDecibelBounds();
}

void EnvelopeFollower::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;

    ballistics.prepare (sampleRate, 2);
    peakDetector.prepare (sampleRate, 2);
    rmsDetector.prepare (sampleRate);
    slew.prepare (sampleRate, 2);
    onePole.prepare ({ sampleRate, 512, 2 });

    updateAttackRelease();
    reset (0.0f);
}

void EnvelopeFollower::reset (float value) noexcept
{
    for (auto* gains : { inputGain, outputGain })
        for (int ch = 0; ch < 2; ++ch)
            gains[ch].reset (sampleRate, 0.05);

    ballistics.reset (value);
    peakDetector.reset (value);
    rmsDetector.reset (value);
    slew.reset (value);
    onePole.reset (value);
}

void EnvelopeFollower::setAttackTime (float ms) noexcept
{
    attackMs = ms;
    updateAttackRelease();
}

void EnvelopeFollower::setReleaseTime (float ms) noexcept
{
    releaseMs = ms;
    updateAttackRelease();
}

void EnvelopeFollower::updateAttackRelease() noexcept
{
    ballistics.setAttackTime (attackMs);
    ballistics.setReleaseTime (releaseMs);
}

void EnvelopeFollower::setInputGain (float linearGain) noexcept
{
    inputGain[0].setTargetValue (linearGain);
    inputGain[1].setTargetValue (linearGain);
}

void EnvelopeFollower::setOutputGain (float linearGain) noexcept
{
    outputGain[0].setTargetValue (linearGain);
    outputGain[1].setTargetValue (linearGain);
}

bool EnvelopeFollower::canRunFused (size_t ch) const noexcept
{
    return detectorMode == peak && ! peakDetector.isDualRelease() && ! ballistics.isDualRelease()
        && ! outputGain[ch].isSmoothing();
}

void EnvelopeFollower::updateDecibelBounds() noexcept
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    belowWindow = aboveWindow = belowValue = aboveValue = nan;

    if (! (decibelMin < decibelMax))
        return;

    const auto decibelsOf = [] (float x) noexcept { return 20.0f * std::log10 (x); };
    const auto windowOf = [this] (float db) noexcept
    {
        return (juce::jlimit (decibelMin, decibelMax, db) - decibelMin) / (decibelMax - decibelMin);
    };

    // The logarithm rises with its argument, so once a level is found whose decibels reach the
    // top of the window, every level above it is clamped to the top as well; the search starts
    // a little above the exact level and steps further up until the computed value confirms.
    auto above = std::pow (10.0f, decibelMax / 20.0f) * 1.0001f;
    for (int i = 0; i < 100 && ! (decibelsOf (above) >= decibelMax); ++i)
        above *= 1.0001f;

    if (decibelsOf (above) >= decibelMax)
    {
        aboveWindow = above;
        aboveValue = windowOf (juce::jmax (-200.0f, decibelsOf (above)));
    }

    // At the bottom the window also sees the -200 dB floor, and a level of 0 or less; both
    // clamp to the bottom only while it lies at or above -200 dB.
    if (decibelMin >= -200.0f)
    {
        auto below = std::pow (10.0f, decibelMin / 20.0f) / 1.0001f;
        for (int i = 0; i < 100 && ! (decibelsOf (below) <= decibelMin); ++i)
            below /= 1.0001f;

        if (decibelsOf (below) <= decibelMin)
        {
            belowWindow = below;
            belowValue = windowOf (-200.0f);
        }
    }
}

template <typename Input>
void EnvelopeFollower::runFused (size_t ch, Input&& input, float* data, size_t numSamples) noexcept
{
    if (numSamples == 0)
        return;

    const auto channel = static_cast<int> (ch);
    const auto peakAttack = peakDetector.getAttackCoefficient();
    const auto peakRelease = peakDetector.getReleaseCoefficient();
    const auto attack = ballistics.getAttackCoefficient();
    const auto release = ballistics.getReleaseCoefficient();
    const auto gain = outputGain[ch].getTargetValue();
    const auto useSlew = smoothingMode == slewLimiter;
    auto detected = peakDetector.levelOf (channel);
    auto level = ballistics.levelOf (channel);
    size_t first = 0;

    // A slew limiter in snap state passes its first sample unchanged.
    if (useSlew && slew.isSnapPending (channel))
    {
        follow (detected, input (0), peakAttack, peakRelease);
        data[0] = finish (slew.processSample (channel, applyWindow (follow (level, detected, attack, release))) * gain);
        first = 1;
    }

    // Every state is held in a local for the whole run, so that the compiler keeps it in a
    // register, and all stages run in one loop, so that the processor overlaps their
    // recursions. The decibel window calls the logarithm only for levels inside the window.
    const auto run = [&] (auto&& window, auto& smoothState, auto&& smooth)
    {
        for (size_t i = first; i < numSamples; ++i)
        {
            follow (detected, input (i), peakAttack, peakRelease);
            data[i] = finish (smooth (smoothState, window (follow (level, detected, attack, release))) * gain);
        }
    };

    const auto linearWindow = [linMin = linearMin, linMax = linearMax] (float x) noexcept
    {
        return (juce::jlimit (linMin, linMax, x) - linMin) / (linMax - linMin);
    };

    const auto decibelWindow = [dbMin = decibelMin, dbMax = decibelMax,
                                below = belowWindow, above = aboveWindow,
                                belowN = belowValue, aboveN = aboveValue] (float x) noexcept
    {
        if (x <= below)
            return belowN;
        if (x >= above)
            return aboveN;

        const auto db = x > 0.0f ? juce::jmax (-200.0f, 20.0f * std::log10 (x)) : -200.0f;
        return (juce::jlimit (dbMin, dbMax, db) - dbMin) / (dbMax - dbMin);
    };

   #if DRIFT_OWL_SIMD_VECTOR
    if (useSlew || onePole.getType() == juce::dsp::FirstOrderTPTFilterType::lowpass)
    {
        runFusedLanes (channel, std::forward<Input> (input), data, first, numSamples, detected, level);
        peakDetector.levelOf (channel) = detected;
        ballistics.levelOf (channel) = level;
        return;
    }
   #endif

    const auto slewStep = [this] (float& v, float x) noexcept { return v = slew.stepFrom (v, x); };
    const auto onePoleStep = [this] (float& s, float x) noexcept { return onePole.processSampleWithState (s, x); };

    // The smoother's state is copied into a local for the run and written back after it.
    const auto runSmoothing = [&] (float& state, auto&& smooth)
    {
        auto local = state;

        if (scaleMode == decibels)
            run (decibelWindow, local, smooth);
        else
            run (linearWindow, local, smooth);

        state = local;
    };

    if (useSlew)
        runSmoothing (slew.valueOf (channel), slewStep);
    else
        runSmoothing (onePole.stateOf (channel), onePoleStep);

    peakDetector.levelOf (channel) = detected;
    ballistics.levelOf (channel) = level;
}

#if DRIFT_OWL_SIMD_VECTOR
namespace
{
    /** EnvelopeFollower::follow in the low lane, with 1 - attack and 1 - release given. Every
        value stays in a vector register, so the recursion waits for no move through an
        integer register. */
    inline FloatQuad followLane (FloatQuad state, FloatQuad x, FloatQuad attack, FloatQuad attackRest, FloatQuad release, FloatQuad releaseRest) noexcept
    {
        const auto rising = quad::lessThanFirst (state, x);
        const auto up = quad::addFirst (quad::mulFirst (state, attack), quad::mulFirst (x, attackRest));
        const auto down = quad::addFirst (quad::mulFirst (state, release), quad::mulFirst (x, releaseRest));
        return quad::bitOr (quad::bitAnd (rising, up), quad::bitAndNot (rising, down));
    }
}

template <typename Input>
void EnvelopeFollower::runFusedLanes (int channel, Input&& input, float* data, size_t first, size_t numSamples,
                                      float& detectedLevel, float& ballisticsLevel) noexcept
{
    const auto ch = static_cast<size_t> (channel);

    // The gained and rectified input first, in a pass of its own that the compiler vectorises.
    for (size_t i = first; i < numSamples; ++i)
        data[i] = input (i);

    const auto peakAttack = FloatQuad::first (peakDetector.getAttackCoefficient());
    const auto peakRelease = FloatQuad::first (peakDetector.getReleaseCoefficient());
    const auto attack = FloatQuad::first (ballistics.getAttackCoefficient());
    const auto release = FloatQuad::first (ballistics.getReleaseCoefficient());
    const auto peakAttackRest = FloatQuad::first (1.0f - peakDetector.getAttackCoefficient());
    const auto peakReleaseRest = FloatQuad::first (1.0f - peakDetector.getReleaseCoefficient());
    const auto attackRest = FloatQuad::first (1.0f - ballistics.getAttackCoefficient());
    const auto releaseRest = FloatQuad::first (1.0f - ballistics.getReleaseCoefficient());
    const auto gain = FloatQuad::first (outputGain[ch].getTargetValue());
    const auto zero = FloatQuad::zero();
    const auto one = FloatQuad::first (1.0f);
    auto detected = FloatQuad::first (detectedLevel);
    auto level = FloatQuad::first (ballisticsLevel);

    // Output gain, clamping (as finish: NaN passes) and inversion.
    const auto finishLane = [&, invertOutput = invert] (FloatQuad smoothed) noexcept
    {
        const auto clamped = quad::minFirst (one, quad::maxFirst (zero, quad::mulFirst (smoothed, gain)));
        return quad::firstLane (invertOutput ? quad::subFirst (one, clamped) : clamped);
    };

    const auto runWith = [&] (auto&& smooth) noexcept
    {
        if (scaleMode == decibels)
        {
            // Levels at or beyond the window's bounds map to its ends without the logarithm;
            // only levels inside it call it.
            const auto below = FloatQuad::first (belowWindow), above = FloatQuad::first (aboveWindow);
            const auto belowN = FloatQuad::first (belowValue), aboveN = FloatQuad::first (aboveValue);

            for (size_t i = first; i < numSamples; ++i)
            {
                detected = followLane (detected, FloatQuad::loadFirst (data + i), peakAttack, peakAttackRest, peakRelease, peakReleaseRest);
                level = followLane (level, detected, attack, attackRest, release, releaseRest);

                const auto isBelow = quad::lessOrEqualFirst (level, below);
                const auto isAbove = quad::greaterOrEqualFirst (level, above);
                auto n = quad::bitOr (quad::bitAnd (isBelow, belowN), quad::bitAndNot (isBelow, aboveN));

                if (quad::signBits (quad::bitOr (isBelow, isAbove)) == 0) [[unlikely]]
                    n = FloatQuad::first (applyWindow (quad::firstLane (level)));

                data[i] = finishLane (smooth (n));
            }
        }
        else
        {
            // jlimit as minimum and maximum in the order that gives its result for NaN and -0.
            const auto low = FloatQuad::first (linearMin), high = FloatQuad::first (linearMax);
            const auto range = FloatQuad::first (linearMax - linearMin);

            for (size_t i = first; i < numSamples; ++i)
            {
                detected = followLane (detected, FloatQuad::loadFirst (data + i), peakAttack, peakAttackRest, peakRelease, peakReleaseRest);
                level = followLane (level, detected, attack, attackRest, release, releaseRest);
                const auto n = quad::divFirst (quad::subFirst (quad::minFirst (high, quad::maxFirst (low, level)), low), range);
                data[i] = finishLane (smooth (n));
            }
        }
    };

    if (smoothingMode == slewLimiter)
    {
        // SlewLimiter's step: up by at most the rise step, down by at most the fall step, with
        // std::min and std::max as minimum and maximum in the order that gives their results.
        const auto rise = FloatQuad::first (slew.getRiseStep()), fall = FloatQuad::first (slew.getFallStep());
        auto value = FloatQuad::first (slew.getValue (channel));

        runWith ([&] (FloatQuad n) noexcept
        {
            const auto rising = quad::lessThanFirst (value, n);
            const auto up = quad::minFirst (n, quad::addFirst (value, rise));
            const auto down = quad::maxFirst (n, quad::subFirst (value, fall));
            return value = quad::bitOr (quad::bitAnd (rising, up), quad::bitAndNot (rising, down));
        });

        slew.valueOf (channel) = quad::firstLane (value);
    }
    else
    {
        // The one-pole low-pass, as InlineFirstOrderFilter computes it.
        const auto coefficient = FloatQuad::first (onePole.getCoefficient());
        auto state = FloatQuad::first (onePole.stateOf (channel));

        runWith ([&] (FloatQuad n) noexcept
        {
            const auto v = quad::mulFirst (coefficient, quad::subFirst (n, state));
            const auto y = quad::addFirst (v, state);
            state = quad::addFirst (y, v);
            return y;
        });

        onePole.stateOf (channel) = quad::firstLane (state);
    }

    detectedLevel = quad::firstLane (detected);
    ballisticsLevel = quad::firstLane (level);
}
#endif

bool EnvelopeFollower::isAtRestFor (float input, float& restOutput) const noexcept
{
    if (detectorMode != peak || peakDetector.isDualRelease() || ballistics.isDualRelease()
        || inputGain[0].isSmoothing() || outputGain[0].isSmoothing()
        || (smoothingMode == slewLimiter && slew.isSnapPending (0)))
        return false;

    // Bit patterns, not values: -0 and +0 compare equal but may not give the same output.
    const auto same = [] (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    };

    // One step of processSample on copies of the states.
    const auto y = input * inputGain[0].getTargetValue();
    auto detected = peakDetector.levelOf (0);
    follow (detected, juce::jmax (y, 0.0f), peakDetector.getAttackCoefficient(), peakDetector.getReleaseCoefficient());
    auto level = ballistics.levelOf (0);
    follow (level, detected, ballistics.getAttackCoefficient(), ballistics.getReleaseCoefficient());

    if (! same (detected, peakDetector.levelOf (0)) || ! same (level, ballistics.levelOf (0)))
        return false;

    const auto n = applyWindow (level);
    float smoothed;

    if (smoothingMode == slewLimiter)
    {
        smoothed = slew.peekSample (0, n);

        if (! same (smoothed, slew.getValue (0)))
            return false;
    }
    else
    {
        auto state = onePole.stateOf (0);
        smoothed = onePole.processSampleWithState (state, n);

        if (! same (state, onePole.stateOf (0)))
            return false;
    }

    restOutput = finish (smoothed * outputGain[0].getTargetValue());
    return true;
}

void EnvelopeFollower::processSamples (const float* input, float* output, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // The fused run needs the plain peak detector and gains at rest; anything else takes the
    // sample-by-sample road.
    if (! canRunFused (0) || inputGain[0].isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            output[i] = processSample (input[i]);

        return;
    }

    const auto gain = inputGain[0].getTargetValue();

    runFused (0, [input, gain] (size_t i) noexcept { return juce::jmax (input[i] * gain, 0.0f); },
              output, static_cast<size_t> (numSamples));
}

void EnvelopeFollower::process (const juce::dsp::AudioBlock<float>& input,
                                const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numIn = juce::jmin (input.getNumChannels(), static_cast<size_t> (2));
    const auto numOut = juce::jmin (output.getNumChannels(), static_cast<size_t> (2));
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());
    const auto peakMode = detectorMode == peak;

    if (numIn == 0 || numOut == 0)
        return;

    // In place with a steady input gain, the rectification and the gain are read inside the
    // fused run instead of in passes of their own.
    if (peakMode && numIn == numOut && numSamples <= output.getNumSamples())
    {
        auto inPlace = true;

        for (size_t ch = 0; ch < numOut; ++ch)
            inPlace = inPlace && input.getChannelPointer (ch) == output.getChannelPointer (ch)
                   && canRunFused (ch) && ! inputGain[ch].isSmoothing();

        if (inPlace)
        {
            for (size_t ch = 0; ch < numOut; ++ch)
            {
                auto* data = output.getChannelPointer (ch);
                const auto target = inputGain[ch].getTargetValue();

                // As SmoothedGain::process applies a steady gain: a gain of exactly 1 is skipped.
                if (target == 1.0f)
                    runFused (ch, [data] (size_t i) noexcept { return juce::jmax (data[i], 0.0f); }, data, numSamples);
                else
                {
                    const auto factor = inputGain[ch].isDividing() ? 1.0f / target : target;
                    runFused (ch, [data, factor] (size_t i) noexcept { return juce::jmax (data[i], 0.0f) * factor; },
                              data, numSamples);
                }
            }

            onePole.snapToZero();
            return;
        }
    }

    // 1. Bring the input's channels into the output, which from here on is the work buffer.
    //    Each sample is read from every input channel before anything is written, so the
    //    input and output may share channels.
    if (numIn == numOut)
    {
        for (size_t ch = 0; ch < numOut; ++ch)
        {
            const auto* in = input.getChannelPointer (ch);
            auto* out = output.getChannelPointer (ch);

            if (peakMode)
                for (size_t i = 0; i < numSamples; ++i)
                    out[i] = juce::jmax (in[i], 0.0f);
            else if (in != out)
                std::copy (in, in + numSamples, out);
        }
    }
    else
    {
        const auto* in0 = input.getChannelPointer (0);
        const auto* in1 = input.getChannelPointer (numIn - 1);
        const auto scale = 1.0f / static_cast<float> (numIn);

        for (size_t i = 0; i < numSamples; ++i)
        {
            // Peak: the larger rectified channel; RMS: the average of the channels.
            const auto combined = peakMode ? juce::jmax (in0[i], in1[i], 0.0f)
                                           : (numIn == 2 ? in0[i] + in1[i] : in0[i]) * scale;

            for (size_t ch = 0; ch < numOut; ++ch)
                output.getChannelPointer (ch)[i] = combined;
        }
    }

    const auto block = output.getSubBlock (0, numSamples);

    // 2. Detection, ballistics, window, smoothing, output gain, clamping and inversion, per
    //    channel (the channels' states are independent).
    for (size_t ch = 0; ch < numOut; ++ch)
    {
        const auto channel = static_cast<int> (ch);
        auto channelBlock = block.getSingleChannelBlock (ch);
        inputGain[ch].process (channelBlock);

        auto* data = block.getChannelPointer (ch);

        if (peakMode && canRunFused (ch))
        {
            runFused (ch, [data] (size_t i) noexcept { return data[i]; }, data, numSamples);
            continue;
        }

        if (peakMode)
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = follow (peakDetector.levelOf (channel), data[i], peakDetector.getAttackCoefficient(),
                                  peakDetector.getReleaseCoefficient());
        else
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = rmsDetector.processSample (channel, data[i]);

        for (size_t i = 0; i < numSamples; ++i)
            data[i] = applyWindow (follow (ballistics.levelOf (channel), data[i], ballistics.getAttackCoefficient(),
                                           ballistics.getReleaseCoefficient()));

        if (smoothingMode == slewLimiter)
            slew.process (channel, data, static_cast<int> (numSamples));
        else
            for (size_t i = 0; i < numSamples; ++i)
                data[i] = onePole.processSample (channel, data[i]);

        outputGain[ch].process (channelBlock);

        for (size_t i = 0; i < numSamples; ++i)
            data[i] = finish (data[i]);
    }

    onePole.snapToZero();
}

} // namespace juce::tesk
