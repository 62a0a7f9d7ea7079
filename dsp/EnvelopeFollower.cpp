#include "dsp/EnvelopeFollower.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined (__GNUC__)
 // The steps of the fused runs go per sample inside their loops; called instead of inlined,
 // their states would go through memory on every step, on the recursions' critical paths.
 #define ENVELOPE_ALWAYS_INLINE __attribute__ ((always_inline))
#else
 #define ENVELOPE_ALWAYS_INLINE
#endif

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

   #if DRIFT_OWL_SIMD_VECTOR
    const auto kept = [] (float detector, float level) noexcept { return FloatQuad::of (detector, level, 0.0f, 0.0f); };
    const auto peakAttack = peakDetector.getAttackCoefficient(), peakRelease = peakDetector.getReleaseCoefficient();
    const auto attack = ballistics.getAttackCoefficient(), release = ballistics.getReleaseCoefficient();
    staggeredCoefficients = { kept (peakAttack, attack), kept (peakRelease, release),
                              kept (1.0f - peakAttack, 1.0f - attack), kept (1.0f - peakRelease, 1.0f - release) };
    ballisticsCoefficients = { FloatQuad::first (attack), FloatQuad::first (release),
                               FloatQuad::first (1.0f - attack), FloatQuad::first (1.0f - release) };
   #endif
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

namespace
{
    /** The logarithm's and the window's constants, each in all four lanes. The runs keep one
        set in memory for the whole run and read each as an operand, where a constant written
        in the expression is built again from one float every time. */
    struct LogConstants
    {
        static LogConstants make() noexcept
        {
            return { FloatQuad::all (127.0f), FloatQuad::all (1.41421356f),
                     FloatQuad::all (0.5f), FloatQuad::all (1.0f), FloatQuad::all (2.0f),
                     { FloatQuad::all (2.0f / 9.0f), FloatQuad::all (2.0f / 7.0f), FloatQuad::all (2.0f / 5.0f), FloatQuad::all (2.0f / 3.0f) },
                     FloatQuad::all (0.693359375f), FloatQuad::all (-2.12194440e-4f), FloatQuad::all (8.68588963806503655f),
                     FloatQuad::all (-200.0f) };
        }

        FloatQuad exponentBias, rootTwo, half, one, two;
        FloatQuad series[4];
        FloatQuad ln2High, ln2Low, nepersToDecibels, floor;
    };

    /** EnvelopeFollower::decibelsOf, inlined into the runs. */
    ENVELOPE_ALWAYS_INLINE inline FloatQuad decibelsInLanes (FloatQuad levels, const LogConstants& k) noexcept
    {
        // level = 2^e (1 + f) with 1 + f in [sqrt 1/2, sqrt 2). With s = f / (2 + f),
        // ln (1 + f) = 2 atanh s = f - f^2 / 2 + s (f^2 / 2 + R), R = 2 s^2 / 3 + 2 s^4 / 5 + ...,
        // |s| <= 0.1716, R's series to s^8 (what follows is below 1e-9 of the result); f and
        // f^2 / 2 come nearly exact, so the rounding of the series hardly reaches the result.
        const auto bits = quad::floatsAsBits (levels);
        auto mantissa = quad::bitsAsFloats (quad::bitOr (quad::bitAnd (bits, IntQuad::all (0x007fffff)), IntQuad::all (0x3f800000)));
        // The biased exponent: the bits above the mantissa's, as the sign bit of a positive
        // level is clear (any other level's result is replaced by the window).
        auto exponent = quad::toFloats (quad::shiftRightLogical<23> (bits)) - k.exponentBias;

        // Above the square root of 2 the mantissa is halved and the exponent grows by one: a
        // multiplication by 1 or 1/2 and an addition of 0 or 1, exact either way.
        const auto aboveRootTwo = quad::greaterThan (mantissa, k.rootTwo);
        mantissa = mantissa * (k.one - quad::bitAnd (aboveRootTwo, k.half));
        exponent = exponent + quad::bitAnd (aboveRootTwo, k.one);

        const auto f = mantissa - k.one;
        const auto s = f / (k.two + f);
        const auto z = s * s;
        auto series = k.series[0];
        series = series * z + k.series[1];
        series = series * z + k.series[2];
        series = series * z + k.series[3];
        const auto r = z * series;
        const auto halfSquare = k.half * f * f;

        // e ln 2 in two parts, the first exact for any exponent; then from nepers to decibels.
        const auto naturalLog = exponent * k.ln2High
                              - ((halfSquare - (s * (halfSquare + r) + exponent * k.ln2Low)) - f);
        return naturalLog * k.nepersToDecibels;
    }

    /** EnvelopeFollower::decibelWindowOf for a window from low to high dB (range: high - low),
        inlined into the runs. */
    ENVELOPE_ALWAYS_INLINE inline FloatQuad decibelWindowInLanes (FloatQuad levels, FloatQuad low, FloatQuad high,
                                                                 FloatQuad range, const LogConstants& k) noexcept
    {
        const auto positive = quad::lessThan (FloatQuad::zero(), levels);
        const auto db = quad::select (positive, quad::max (decibelsInLanes (levels, k), k.floor), k.floor);
        // jlimit as minimum and maximum in the order that gives its result for -0.
        return (quad::min (high, quad::max (low, db)) - low) / range;
    }
} // namespace

FloatQuad EnvelopeFollower::decibelsOf (FloatQuad levels) noexcept
{
    return decibelsInLanes (levels, LogConstants::make());
}

FloatQuad EnvelopeFollower::decibelWindowOf (FloatQuad levels) const noexcept
{
    return decibelWindowInLanes (levels, FloatQuad::all (decibelMin), FloatQuad::all (decibelMax),
                                 FloatQuad::all (decibelMax - decibelMin), LogConstants::make());
}

void EnvelopeFollower::updateDecibelBounds() noexcept
{
    // A hundredth below the level of the window's bottom, or above that of its top, lies some
    // 0.09 dB beyond the edge, far more than the logarithm's rounding, so every level at or
    // beyond it is limited to the edge: the window gives there what it gives at the bound.
    // At the bottom only while the -200 dB floor lies at or below the window.
    const auto levelOf = [] (float db) noexcept { return std::pow (10.0f, db / 20.0f); };
    belowWindow = decibelMin >= -200.0f ? levelOf (decibelMin) * 0.99f : std::numeric_limits<float>::quiet_NaN();
    aboveWindow = levelOf (decibelMax) * 1.01f;
    belowValue = decibelWindowOf (FloatQuad::first (belowWindow)).firstLane();
    aboveValue = decibelWindowOf (FloatQuad::first (aboveWindow)).firstLane();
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
    // recursions.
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

    const auto decibelWindow = [this] (float x) noexcept { return decibelWindowOf (FloatQuad::first (x)).firstLane(); };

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
    ENVELOPE_ALWAYS_INLINE inline FloatQuad followLane (FloatQuad state, FloatQuad x, FloatQuad attack, FloatQuad attackRest, FloatQuad release, FloatQuad releaseRest) noexcept
    {
        const auto rising = quad::lessThanFirst (state, x);
        const auto up = quad::addFirst (quad::mulFirst (state, attack), quad::mulFirst (x, attackRest));
        const auto down = quad::addFirst (quad::mulFirst (state, release), quad::mulFirst (x, releaseRest));
        return quad::select (rising, up, down);
    }

    /** The peak detector and the ballistics in the low lane: their coefficients and levels.
        The detector's coefficients are the staggered ones, whose lane 0 is the detector's
        (followLane uses lane 0 only). */
    struct LevelLanes
    {
        using Coefficients = EnvelopeFollower::LevelCoefficients;

        LevelLanes (const Coefficients& staggered, const Coefficients& ballistics,
                    float detectedLevel, float ballisticsLevel) noexcept
            : peakAttack (staggered.attack),
              peakRelease (staggered.release),
              peakAttackRest (staggered.attackRest),
              peakReleaseRest (staggered.releaseRest),
              attack (ballistics.attack),
              release (ballistics.release),
              attackRest (ballistics.attackRest),
              releaseRest (ballistics.releaseRest),
              detected (FloatQuad::first (detectedLevel)),
              level (FloatQuad::first (ballisticsLevel))
        {
        }

        /** The ballistics level after the gained and rectified sample *x. */
        ENVELOPE_ALWAYS_INLINE FloatQuad step (const float* x) noexcept
        {
            detected = followLane (detected, FloatQuad::loadFirst (x), peakAttack, peakAttackRest, peakRelease, peakReleaseRest);
            level = followLane (level, detected, attack, attackRest, release, releaseRest);
            return level;
        }

        FloatQuad peakAttack, peakRelease, peakAttackRest, peakReleaseRest;
        FloatQuad attack, release, attackRest, releaseRest;
        FloatQuad detected, level;
    };

    /** The linear window on four levels: jlimit as minimum and maximum in the order that gives
        its result for NaN and -0. */
    struct LinearWindowLanes
    {
        ENVELOPE_ALWAYS_INLINE FloatQuad operator() (FloatQuad level) const noexcept
        {
            return (quad::min (high, quad::max (low, level)) - low) / range;
        }

        FloatQuad low, high, range;
    };

    /** The decibel window on four levels; four beyond the same bound of the window (a quiet or
        a loud stretch) take its value there without the logarithm. */
    struct DecibelWindowLanes
    {
        ENVELOPE_ALWAYS_INLINE FloatQuad operator() (FloatQuad levels) const noexcept
        {
            // One test first for four levels inside the window, the usual case.
            const auto isBelow = quad::lessOrEqual (levels, below);
            const auto isAbove = quad::greaterOrEqual (levels, above);

            if (quad::signBits (quad::bitOr (isBelow, isAbove)) == 15)
            {
                if (quad::signBits (isBelow) == 15)
                    return belowValue;

                if (quad::signBits (isAbove) == 15)
                    return aboveValue;
            }

            return decibelWindowInLanes (levels, low, high, range, constants);
        }

        FloatQuad low, high, range, below, above, belowValue, aboveValue;
        LogConstants constants;
    };

    /** Output gain, clamping (as EnvelopeFollower::finish: NaN passes) and inversion, on four
        lanes. */
    struct FinishLanes
    {
        ENVELOPE_ALWAYS_INLINE FloatQuad operator() (FloatQuad smoothed) const noexcept
        {
            const auto clamped = quad::min (one, quad::max (FloatQuad::zero(), smoothed * gain));
            return invert ? one - clamped : clamped;
        }

        FloatQuad gain, one;
        bool invert;
    };

    /** SlewLimiter's step in the low lane: up by at most the rise step, down by at most the
        fall step, with std::min and std::max as minimum and maximum in the order that gives
        their results. */
    struct SlewLane
    {
        ENVELOPE_ALWAYS_INLINE FloatQuad operator() (FloatQuad n) noexcept
        {
            const auto rising = quad::lessThanFirst (value, n);
            const auto up = quad::minFirst (n, quad::addFirst (value, rise));
            const auto down = quad::maxFirst (n, quad::subFirst (value, fall));
            return value = quad::select (rising, up, down);
        }

        /** The steps on the four lanes of n in turn; returns their four results. */
        ENVELOPE_ALWAYS_INLINE FloatQuad stepFour (FloatQuad n) noexcept
        {
            const auto y0 = (*this) (n);
            const auto y1 = (*this) (n.spread<1>());
            const auto y2 = (*this) (n.spread<2>());
            const auto y3 = (*this) (n.spread<3>());
            return quad::lowHalves (quad::interleaveLow (y0, y1), quad::interleaveLow (y2, y3));
        }

        FloatQuad rise, fall, value;
    };

    /** The one-pole low-pass in the low lane, as InlineFirstOrderFilter computes it. The
        coefficient is in every lane, and so is the state until the first step in the low
        lane. */
    struct OnePoleLane
    {
        ENVELOPE_ALWAYS_INLINE FloatQuad operator() (FloatQuad n) noexcept
        {
            const auto v = quad::mulFirst (coefficient, quad::subFirst (n, state));
            const auto y = quad::addFirst (v, state);
            state = quad::addFirst (y, v);
            return y;
        }

        /** The steps on the four lanes of n in turn; returns their four results. Each step
            works on every lane with the state in all of them and keeps the lane of its
            sample, so that no sample is moved to lane 0 and back: the other lanes' results
            are not used. The state must be in every lane, and stays so. */
        ENVELOPE_ALWAYS_INLINE FloatQuad stepFour (FloatQuad n) noexcept
        {
            const auto y0 = stepInLane<0> (n);
            const auto y1 = stepInLane<1> (n);
            const auto y2 = stepInLane<2> (n);
            const auto y3 = stepInLane<3> (n);
            // (y0, y1, y2, y3) from the lane each was formed in.
            return quad::shuffle<0, 2, 0, 2> (quad::shuffle<0, 0, 1, 1> (y0, y1), quad::shuffle<2, 2, 3, 3> (y2, y3));
        }

        template <int lane>
        ENVELOPE_ALWAYS_INLINE FloatQuad stepInLane (FloatQuad n) noexcept
        {
            const auto v = coefficient * (n - state);
            const auto y = v + state;
            state = (y + v).spread<lane>();
            return y;
        }

        FloatQuad coefficient, state;
    };

    /** Samples first .. numSamples - 1 of data through the levels, the window, the smoother
        and the finish, all in one loop so that the processor overlaps their recursions. */
    template <typename Window, typename Smooth>
    inline void runLanes (LevelLanes& levels, const Window& window, Smooth& smooth, const FinishLanes& finish,
                          float* data, size_t first, size_t numSamples) noexcept
    {
        // The states in locals: the vector type may alias the floats written, so through the
        // references they would be stored and loaded again on every sample.
        auto localLevels = levels;
        auto localSmooth = smooth;

        for (size_t i = first; i < numSamples; ++i)
            data[i] = quad::firstLane (finish (localSmooth (window (localLevels.step (data + i)))));

        levels = localLevels;
        smooth = localSmooth;
    }

    /** followLane on every lane. */
    ENVELOPE_ALWAYS_INLINE inline FloatQuad followLanes (FloatQuad state, FloatQuad x, FloatQuad attack, FloatQuad attackRest, FloatQuad release, FloatQuad releaseRest) noexcept
    {
        const auto rising = quad::lessThan (state, x);
        const auto up = state * attack + x * attackRest;
        const auto down = state * release + x * releaseRest;
        return quad::select (rising, up, down);
    }

    /** The two level stages of LevelLanes in one register: the peak detector in lane 0 and the
        ballistics in lane 1, one sample behind, so that one followLane steps both, lane 1 taking
        lane 0's previous level as its input. Each lane computes exactly what LevelLanes does.
        (Both sums are formed and one is chosen: choosing the weights first takes fewer
        instructions but puts the comparison on the recursion's path, which then runs slower.) */
    struct StaggeredLevels
    {
        /** Starts from the levels' states with the detector's step on the sample at x. */
        ENVELOPE_ALWAYS_INLINE StaggeredLevels (const LevelLanes& levels, const float* x) noexcept
            : attack (levels.peakAttack),
              release (levels.peakRelease),
              attackRest (levels.peakAttackRest),
              releaseRest (levels.peakReleaseRest),
              state (quad::interleaveLow (followLane (levels.detected, FloatQuad::loadFirst (x), levels.peakAttack,
                                                      levels.peakAttackRest, levels.peakRelease, levels.peakReleaseRest),
                                          levels.level))
        {
        }

        /** The detector takes the sample at x; lane 1 gives the ballistics level of the sample
            before it. */
        ENVELOPE_ALWAYS_INLINE FloatQuad step (const float* x) noexcept
        {
            return state = followLanes (state, quad::interleaveLow (FloatQuad::loadFirst (x), state),
                                       attack, attackRest, release, releaseRest);
        }

        /** The ballistics catches up with the last sample the detector took; the two states go
            back to levels, and the last ballistics level is returned in lane 1, as step
            returns it. */
        ENVELOPE_ALWAYS_INLINE FloatQuad catchUp (LevelLanes& levels) const noexcept
        {
            const auto caughtUp = followLanes (state, quad::interleaveLow (FloatQuad::zero(), state),
                                              attack, attackRest, release, releaseRest);
            levels.detected = FloatQuad::first (quad::firstLane (state));
            levels.level = FloatQuad::first (quad::firstLane (caughtUp.spread<1>()));
            return caughtUp;
        }

        /** catchUp, with the last ballistics level returned in lane 0. */
        ENVELOPE_ALWAYS_INLINE FloatQuad finish (LevelLanes& levels) const noexcept
        {
            catchUp (levels);
            return levels.level;
        }

        FloatQuad attack, release, attackRest, releaseRest, state;
    };

    /** runLanes with a window that works on four levels (one in lane 0, or four): the levels
        of four samples go through the window together, and their four results through the
        finish. The recursions still step sample by sample, the two level stages staggered in
        one register. */
    template <typename Window, typename Smooth>
    inline void runLanesInFours (LevelLanes& levels, const Window& window, Smooth& smooth, const FinishLanes& finish,
                                 float* data, size_t first, size_t numSamples) noexcept
    {
        auto i = first;

        if (numSamples - i >= 4)
        {
            auto localSmooth = smooth;
            StaggeredLevels staggered (levels, data + i);

            // The ballistics levels (lane 1 of l0 .. l3) of four samples through the window,
            // the smoother and the finish.
            const auto finishFour = [&] (FloatQuad l0, FloatQuad l1, FloatQuad l2, FloatQuad l3) noexcept
            {
                const FloatQuad n = window (quad::highHalves (quad::interleaveLow (l0, l1), quad::interleaveLow (l2, l3)));
                finish (localSmooth.stepFour (n)).store (data + i);
            };

            // At the top: lane 0 holds the detector at sample i, lane 1 the ballistics at i - 1.
            // (The steps are named so that they run in order, as arguments they might not.)
            for (; i + 4 < numSamples; i += 4)
            {
                const auto l0 = staggered.step (data + i + 1);
                const auto l1 = staggered.step (data + i + 2);
                const auto l2 = staggered.step (data + i + 3);
                finishFour (l0, l1, l2, staggered.step (data + i + 4));
            }

            // A last whole four takes the catching up as its fourth step; fewer samples go one
            // by one.
            if (i + 4 == numSamples)
            {
                const auto l0 = staggered.step (data + i + 1);
                const auto l1 = staggered.step (data + i + 2);
                const auto l2 = staggered.step (data + i + 3);
                finishFour (l0, l1, l2, staggered.catchUp (levels));
                i += 4;
            }
            else
            {
                data[i] = quad::firstLane (finish (localSmooth (window (staggered.finish (levels)))));
                ++i;
            }

            smooth = localSmooth;
        }

        if (i < numSamples)
            runLanes (levels, window, smooth, finish, data, i, numSamples);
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

    LevelLanes levels (staggeredCoefficients, ballisticsCoefficients, detectedLevel, ballisticsLevel);
    const FinishLanes finishLanes { FloatQuad::all (outputGain[ch].getTargetValue()), FloatQuad::all (1.0f), invert };

    const auto runWith = [&] (auto& smooth) noexcept
    {
        if (scaleMode == decibels)
        {
            const DecibelWindowLanes decibelWindow { FloatQuad::all (decibelMin), FloatQuad::all (decibelMax),
                                                     FloatQuad::all (decibelMax - decibelMin), FloatQuad::all (belowWindow), FloatQuad::all (aboveWindow),
                                                     FloatQuad::all (belowValue), FloatQuad::all (aboveValue),
                                                     LogConstants::make() };
            runLanesInFours (levels, decibelWindow, smooth, finishLanes, data, first, numSamples);
        }
        else
        {
            const LinearWindowLanes linearWindow { FloatQuad::all (linearMin), FloatQuad::all (linearMax),
                                                   FloatQuad::all (linearMax - linearMin) };
            runLanesInFours (levels, linearWindow, smooth, finishLanes, data, first, numSamples);
        }
    };

    if (smoothingMode == slewLimiter)
    {
        SlewLane smooth { FloatQuad::first (slew.getRiseStep()), FloatQuad::first (slew.getFallStep()),
                          FloatQuad::first (slew.getValue (channel)) };
        runWith (smooth);
        slew.valueOf (channel) = quad::firstLane (smooth.value);
    }
    else
    {
        OnePoleLane smooth { FloatQuad::all (onePole.getCoefficient()), FloatQuad::all (onePole.stateOf (channel)) };
        runWith (smooth);
        onePole.stateOf (channel) = quad::firstLane (smooth.state);
    }

    detectedLevel = quad::firstLane (levels.detected);
    ballisticsLevel = quad::firstLane (levels.level);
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

bool EnvelopeFollower::processInPlaceFused (const juce::dsp::AudioBlock<float>& output, size_t numChannels,
                                            size_t numSamples) noexcept
{
    for (size_t ch = 0; ch < numChannels; ++ch)
        if (! (canRunFused (ch) && ! inputGain[ch].isSmoothing()))
            return false;

    for (size_t ch = 0; ch < numChannels; ++ch)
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
    return true;
}

void EnvelopeFollower::bringIntoOutput (const juce::dsp::AudioBlock<float>& input, const juce::dsp::AudioBlock<float>& output,
                                        size_t numIn, size_t numOut, size_t numSamples) const noexcept
{
    const auto peakMode = detectorMode == peak;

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

        return;
    }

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

void EnvelopeFollower::processChannelInStages (const juce::dsp::AudioBlock<float>& block, size_t ch) noexcept
{
    const auto channel = static_cast<int> (ch);
    const auto numSamples = block.getNumSamples();
    const auto peakMode = detectorMode == peak;
    auto channelBlock = block.getSingleChannelBlock (ch);
    inputGain[ch].process (channelBlock);

    auto* data = block.getChannelPointer (ch);

    if (peakMode && canRunFused (ch))
    {
        runFused (ch, [data] (size_t i) noexcept { return data[i]; }, data, numSamples);
        return;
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

void EnvelopeFollower::process (const juce::dsp::AudioBlock<float>& input,
                                const juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numIn = juce::jmin (input.getNumChannels(), static_cast<size_t> (2));
    const auto numOut = juce::jmin (output.getNumChannels(), static_cast<size_t> (2));
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());

    if (numIn == 0 || numOut == 0)
        return;

    // In place with a steady input gain, the rectification and the gain are read inside the
    // fused run instead of in passes of their own.
    auto inPlace = detectorMode == peak && numIn == numOut;

    for (size_t ch = 0; ch < numOut && inPlace; ++ch)
        inPlace = input.getChannelPointer (ch) == output.getChannelPointer (ch);

    if (inPlace && processInPlaceFused (output, numOut, numSamples))
        return;

    // 1. Bring the input's channels into the output, which from here on is the work buffer.
    //    Each sample is read from every input channel before anything is written, so the
    //    input and output may share channels.
    bringIntoOutput (input, output, numIn, numOut, numSamples);

    // 2. Detection, ballistics, window, smoothing, output gain, clamping and inversion, per
    //    channel (the channels' states are independent).
    const auto block = output.getSubBlock (0, numSamples);

    for (size_t ch = 0; ch < numOut; ++ch)
        processChannelInStages (block, ch);

    onePole.snapToZero();
}

} // namespace juce::tesk
