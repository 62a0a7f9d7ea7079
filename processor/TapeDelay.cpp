#include "processor/TapeDelay.h"

#include "processor/TapeShaping.h"

#include "dsp/FloatQuad.h"
#include "dsp/StateVariableLanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using juce::tesk::FloatQuad;
using juce::tesk::IntQuad;
namespace quad = juce::tesk::quad;
using juce::tesk::StateVariableLanes;

namespace
{
    /** Asks for the cache lines of numValues floats from first on, ahead of their use. */
    inline void prefetch (const float* first, int numValues) noexcept
    {
       #if DRIFT_OWL_SIMD_VECTOR
        const auto* bytes = reinterpret_cast<const char*> (first);
        const auto numBytes = (std::ptrdiff_t) numValues * (std::ptrdiff_t) sizeof (float);

        for (std::ptrdiff_t offset = 0; offset < numBytes + 63; offset += 64)
            __builtin_prefetch (bytes + juce::jmin (offset, numBytes - 1));
       #else
        juce::ignoreUnused (first, numValues);
       #endif
    }

    /** Sets the first n values of a row of the chunk plan to value. With steady gains a row
        holds one value, which is stored as it is, without the set-up of a fill of any length. */
    inline void fillRow (float* row, int n, float value) noexcept
    {
        if (n == 1)
            row[0] = value;
        else
            std::fill (row, row + n, value);
    }

    /** What reaches the tape: at most +-2, and nothing for a value that is not finite, so a
        NaN or inf can never stay on the tape and circulate. Written with comparisons only, so
        that loops of it vectorise. */
    inline float limitForTape (float x) noexcept
    {
        const auto limited = x < -2.0f ? -2.0f : (2.0f < x ? 2.0f : x);
        return std::abs (x) <= std::numeric_limits<float>::max() ? limited : 0.0f;
    }

    /** The record signal of two channels, limited for the tape, into interleaved frames from t
        on: samples from .. to - 1 of left and right. */
    void recordFrames (float* t, const float* left, const float* right, int from, int to) noexcept
    {
        auto k = from;

       #if DRIFT_OWL_SIMD_VECTOR
        const auto two = FloatQuad::all (2.0f);
        const auto minusTwo = FloatQuad::all (-2.0f);
        const auto largest = FloatQuad::all (std::numeric_limits<float>::max());
        const auto magnitude = quad::bitsAsFloats (IntQuad::all (0x7fffffff));

        // limitForTape on four values: the same clamp, and 0 where not finite
        const auto limit = [&] (FloatQuad x) noexcept
        {
            const auto limited = quad::max (quad::min (x, two), minusTwo);
            return quad::bitAnd (quad::lessOrEqual (quad::bitAnd (x, magnitude), largest), limited);
        };

        for (; k + 4 <= to; k += 4)
        {
            const auto l = limit (FloatQuad::load (left + k));
            const auto r = limit (FloatQuad::load (right + k));
            quad::store (t + 2 * (k - from), quad::interleaveLow (l, r));
            quad::store (t + 2 * (k - from) + 4, quad::interleaveHigh (l, r));
        }
       #endif

        for (; k < to; ++k)
        {
            t[2 * (k - from)] = limitForTape (left[k]);
            t[2 * (k - from) + 1] = limitForTape (right[k]);
        }
    }

    /** The tape frames i0 and fractions f of one head's reads over a chunk: the delay limited to
        0 .. the tape length less one (0 for a delay that is not a number), subtracted from the
        write position plus a length; one step back brings that onto the tape, since it lies
        below two lengths; i0 is its floor (truncation, as it is above 0) and f the rest. */
    template <bool oneDelay>
    void findReadPositions (const float* delays, const float* writePositions, int numSamples,
                            float lengthAsFloat, float longestDelay, float* fraction, int* index) noexcept
    {
        // With oneDelay, delays[0] is every sample's delay.
        int k = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        const auto zero = FloatQuad::zero();
        const auto longest = FloatQuad::all (longestDelay);
        const auto length = FloatQuad::all (lengthAsFloat);

        const auto limited = [&] (FloatQuad delay) noexcept
        {
            const auto aboveLongest = quad::greaterThan (delay, longest);
            const auto y = quad::select (aboveLongest, longest, delay);
            return quad::bitAnd (quad::greaterOrEqual (delay, zero), y);
        };

        const auto steadyDelay = limited (FloatQuad::all (delays[0]));

        for (; k + 4 <= numSamples; k += 4)
        {
            const auto y = oneDelay ? steadyDelay : limited (FloatQuad::load (delays + k));
            auto p = quad::sub (FloatQuad::load (writePositions + k), y);
            p = quad::sub (p, quad::bitAnd (quad::greaterOrEqual (p, length), length));

            const auto i0 = quad::truncate (p);
            quad::store (fraction + k, quad::sub (p, quad::toFloats (i0)));
            i0.store (index + k);
        }
       #endif

        for (; k < numSamples; ++k)
        {
            auto y = delays[oneDelay ? 0 : k];
            y = ! (y >= 0.0f) ? 0.0f : (y > longestDelay ? longestDelay : y);

            auto p = writePositions[k] - y;
            p = p >= lengthAsFloat ? p - lengthAsFloat : p;

            const auto i0 = (int) p;
            fraction[k] = p - (float) i0;
            index[k] = i0;
        }
    }
}

TapeDelay::TapeDelay()
{
    for (auto& delay : headDelay)
        delay.setCurrentAndTargetValue (2000.0f);

    for (auto& pending : headDelaySamples)
        pending.store (2000.0f);

    speed.setCurrentAndTargetValue (1.0f);

    for (size_t f = 0; f < headFilters.size(); ++f)
    {
        const auto isHighPass = f % 2 == 0;

        for (int channel = 0; channel < 2; ++channel)
            headFilters[f].add (new Filter())->setMode (isHighPass ? 2 : 0);
    }

    for (auto& smoother : delaySmoothers)
        smoother.update();
}

void TapeDelay::prepare (double newSampleRate, int maximumBlockSize)
{
    TapeCharacter::prepare (newSampleRate, maximumBlockSize);

    capacity = juce::jmax (1, maximumBlockSize);
    tapeLength = juce::roundToInt (newSampleRate * 2.5);

    recordBuffer.setSize (2, capacity);
    recordBuffer.clear();
    tape.assign ((size_t) (2 * (tapeLength + 1)), 0.0f);
    headSumBuffer.setSize (2, capacity);

    sampleRate = newSampleRate;
    writeIndex = 0;

    setModulationFrequency (modulationFrequency.getNextValue());

    for (int i = 0; i < numHeads; ++i)
    {
        pan[(size_t) i].reset (sampleRate, 0.05);
        gain[(size_t) i].reset (sampleRate, 0.05);
        highPassCutoff[(size_t) i].reset (sampleRate, 0.05);
        lowPassCutoff[(size_t) i].reset (sampleRate, 0.05);
        active[(size_t) i].reset (sampleRate, 0.01);
        headDelay[(size_t) i].reset (sampleRate, 0.0);
    }

    sustain.reset (sampleRate, 0.05);
    modulationFrequency.reset (sampleRate, 0.05);
    modulationDepth.reset (sampleRate, 0.05);
    speed.reset (sampleRate, 0.05);
    feedbackNormaliser.reset (sampleRate, 0.01);
    eraseFade.reset (sampleRate, 0.005);
    outputNormaliser.reset (sampleRate, 0.005);

    for (size_t f = 0; f < headFilters.size(); ++f)
    {
        for (auto* filter : headFilters[f])
        {
            filter->prepare (sampleRate, 1);
            filter->setMode (f % 2 == 0 ? 2 : 0);
        }
    }

    lanesHoldHeadStates = false;

    for (auto& smoother : delaySmoothers)
    {
        smoother.prepare (sampleRate);
        smoother.setCutoffFrequency (2.0);
    }

    for (auto& output : headOutputs)
    {
        output.setSize (2, capacity);
        output.clear();
    }

    modulationOutput.setSize (1, capacity);
}

void TapeDelay::reset()
{
    lanesHoldHeadStates = false;

    for (auto& filters : headFilters)
        for (auto* filter : filters)
            filter->reset();

    clearTape();

    for (int i = 0; i < numHeads; ++i)
        delaySmoothers[(size_t) i].reset ((double) headDelaySamples[(size_t) i].load());

    eraseRequest.exchange (false);
    eraseFlag.exchange (false);
    writeIndex = 0;
    startingUp = true;
}

void TapeDelay::jumpToTargets() noexcept
{
    const auto settle = [] (Ramp& ramp) { ramp.setCurrentAndTargetValue (ramp.getTargetValue()); };
    takeHeadStatesFromLanes();

    for (int i = 0; i < numHeads; ++i)
    {
        const auto h = (size_t) i;

        for (auto* ramp : { &pan[h], &gain[h], &active[h], &highPassCutoff[h], &lowPassCutoff[h] })
            settle (*ramp);

        for (auto* filter : headFilters[2 * h])
            filter->setCutoffFrequency (highPassCutoff[h].getTargetValue());

        for (auto* filter : headFilters[2 * h + 1])
            filter->setCutoffFrequency (lowPassCutoff[h].getTargetValue());
    }

    for (auto* ramp : { &feedbackNormaliser, &sustain, &speed, &modulationDepth, &modulationFrequency })
        settle (*ramp);

    updatePhaseIncrement();
    outputNormaliser.reset (sampleRate, 0.005);

    for (int i = 0; i < numHeads; ++i)
        delaySmoothers[(size_t) i].reset ((double) (speed.getTargetValue() * headDelay[(size_t) i].getTargetValue()));
}

void TapeDelay::clearTape() noexcept
{
    std::fill (tape.begin(), tape.end(), 0.0f);
}

void TapeDelay::updateWrapFrame() noexcept
{
    frame (-1)[0] = frame (tapeLength - 1)[0];
    frame (-1)[1] = frame (tapeLength - 1)[1];
}

//==============================================================================
void TapeDelay::setHeadActive (int head, bool shouldBeActive) noexcept
{
    if (! isValidHead (head))
        return;

    active[(size_t) head].setTargetValue (shouldBeActive ? 1.0f : 0.0f);

    auto sum = 0.0f;
    for (auto& a : active)
        sum += a.getTargetValue();

    const auto norm = 1.0f / (float) juce::jmax (1, juce::roundToInt (sum));
    feedbackNormaliser.setTargetValue (juce::jmin (norm + 0.1f, 1.0f));

    if (outputNormaliser.getTargetValue() != norm)
        outputNormaliser.setTargetValue (norm);
}

void TapeDelay::setHeadGain (int head, float newGain) noexcept
{
    if (isValidHead (head))
        gain[(size_t) head].setTargetValue (newGain);
}

void TapeDelay::setHeadPan (int head, float newPan) noexcept
{
    if (isValidHead (head))
        pan[(size_t) head].setTargetValue (newPan);
}

void TapeDelay::setHeadHighPass (int head, float hz) noexcept
{
    if (isValidHead (head))
        highPassCutoff[(size_t) head].setTargetValue (hz);
}

void TapeDelay::setHeadLowPass (int head, float hz) noexcept
{
    if (isValidHead (head))
        lowPassCutoff[(size_t) head].setTargetValue (hz);
}

void TapeDelay::setHeadDelay (int head, float samples) noexcept
{
    if (! isValidHead (head))
        return;

    headDelaySamples[(size_t) head].store (samples);
    newDelaysFlag.exchange (true);
}

void TapeDelay::setDelaySmoothing (float hz) noexcept
{
    for (auto& smoother : delaySmoothers)
        smoother.setCutoffFrequency ((double) hz);
}

void TapeDelay::setSpeed (float ratio) noexcept
{
    if (sampleRate <= 0.0)
        return;

    speed.setTargetValue (ratio);

    const auto shortest = 0.025f * (float) sampleRate;
    const auto longest = 1.19f * (float) sampleRate;

    for (auto& delay : headDelay)
        delay.setCurrentAndTargetValue (juce::jlimit (shortest, longest, ratio * delay.getTargetValue()));
}

void TapeDelay::setModulationFrequency (float hz) noexcept
{
    modulationFrequency.setTargetValue (hz);
    updatePhaseIncrement();
}

void TapeDelay::updatePhaseIncrement() noexcept
{
    phaseIncrement = (float) ((double) (modulationFrequency.getNextValue() * twoPi) / sampleRate);
}

void TapeDelay::setModulationDepth (float depth) noexcept
{
    modulationDepth.setTargetValue (depth);
}

void TapeDelay::setSustain (float amount) noexcept
{
    sustain.setTargetValue (amount);
}

void TapeDelay::requestErase() noexcept
{
    // The fade itself is restarted by the audio thread at the start of its next block, so a
    // request from another thread never touches the ramp while a block runs.
    eraseRequest.exchange (true);
    eraseFlag.exchange (true);
}

//==============================================================================
void TapeDelay::process (juce::AudioBuffer<float>& buffer, int numInputChannels, int numOutputChannels,
                         bool drySignalPresent) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    numOutputChannels = juce::jmin (numOutputChannels, 2, buffer.getNumChannels());
    numInputChannels = juce::jmin (numInputChannels, buffer.getNumChannels());

    if (numOutputChannels <= 0 || numSamples <= 0)
        return;

    if (tapeLength <= 0)
    {
        for (int c = 0; c < numOutputChannels; ++c)
            buffer.clear (c, 0, numSamples);
        return;
    }

    // Plain reads first: the locked exchanges only when there is something to take up.
    if (newDelaysFlag.load() && newDelaysFlag.exchange (false))
    {
        for (int i = 0; i < numHeads; ++i)
        {
            const auto samples = headDelaySamples[(size_t) i].load();

            if (std::isfinite (samples))
                headDelay[(size_t) i].setTargetValue (samples);
        }
    }

    if (std::exchange (startingUp, false))
        jumpToTargets();

    if (eraseRequest.load() && eraseRequest.exchange (false))
    {
        eraseFade.startRamp (1.0f, 0.0f);
        eraseFlag.exchange (true);
    }

    auto erasing = eraseFlag.load();

    // Blocks longer than the prepared maximum are taken in segments that fit the work buffers.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto segmentLength = juce::jmin (capacity, numSamples - start);

        for (int chunkStart = 0; chunkStart < segmentLength; chunkStart += chunkLength)
        {
            const auto length = juce::jmin (chunkLength, segmentLength - chunkStart);
            const auto chunkWriteIndex = writeIndex;

            readChunk (buffer, start + chunkStart, chunkStart, length, numInputChannels, numOutputChannels);

            // Only the channels that were recorded are coloured: in mono, channel 1 of the record
            // buffer holds nothing of this block.
            auto record = juce::dsp::AudioBlock<float> (recordBuffer)
                              .getSubsetChannelBlock (0, (size_t) numOutputChannels)
                              .getSubBlock ((size_t) chunkStart, (size_t) length);
            TapeCharacter::process (record, drySignalPresent);

            writeIndex = chunkWriteIndex;
            erasing = writeChunk (buffer, start + chunkStart, chunkStart, length, numOutputChannels, erasing);
        }
    }
}

void TapeDelay::filterHeadsTogether (int chunkStart, int numSamples, int numOutputChannels) noexcept
{
    // Every head's high-pass then low-pass, on every channel: up to six independent cascades,
    // run as two groups of four SIMD lanes (the spare lanes filter a scratch signal), so the
    // recursions advance together. Each lane computes exactly what the filter's processSample
    // would.
    constexpr int numLanes = 8;
    float scratch[chunkLength] {};
    Filter* highPass[numLanes] {};
    Filter* lowPass[numLanes] {};
    float* data[numLanes];
    int lanes = 0;

    for (int i = 0; i < numHeads; ++i)
    {
        for (int c = 0; c < numOutputChannels; ++c)
        {
            highPass[lanes] = headFilters[(size_t) (2 * i)].getUnchecked (c);
            lowPass[lanes] = headFilters[(size_t) (2 * i + 1)].getUnchecked (c);
            data[lanes] = headOutputs[(size_t) i].getWritePointer (c) + chunkStart;
            ++lanes;
        }
    }

    for (int j = lanes; j < numLanes; ++j)
        data[j] = scratch;

    StateVariableLanes hpA, hpB, lpA, lpB;
    hpA.loadFrom (highPass);
    hpB.loadFrom (highPass + 4);
    lpA.loadFrom (lowPass);
    lpB.loadFrom (lowPass + 4);

    for (int k = 0; k < numSamples; ++k)
    {
        const auto xA = FloatQuad::of (data[0][k], data[1][k], data[2][k], data[3][k]);
        const auto xB = FloatQuad::of (data[4][k], data[5][k], data[6][k], data[7][k]);
        const auto yA = lpA.stepLowPass (hpA.step (xA).highPass);
        const auto yB = lpB.stepLowPass (hpB.step (xB).highPass);

        alignas (16) float out[numLanes];
        yA.storeAligned (out);
        yB.storeAligned (out + 4);

        for (int j = 0; j < numLanes; ++j)
            data[j][k] = out[j];
    }

    hpA.storeTo (highPass);
    hpB.storeTo (highPass + 4);
    lpA.storeTo (lowPass);
    lpB.storeTo (lowPass + 4);
}

void TapeDelay::readChunk (juce::AudioBuffer<float>& buffer, int bufferStart, int chunkStart, int numSamples,
                           int numInputChannels, int numOutputChannels) noexcept
{
    jassert (numSamples <= chunkLength);

    const bool stereoOut = numOutputChannels == 2;
    const auto n = numSamples;
    const float* input[2] = { buffer.getReadPointer (0), buffer.getReadPointer (numInputChannels == 2 ? 1 : 0) };

    // The chunk is taken in passes, each over all its samples: the ramps, the modulation, the
    // read positions, the tape reads, the head filters and the sums. Every ramp, the phase and
    // every smoother is its own recursion, so stepping each over the chunk at once gives the
    // values the sample-by-sample order gives.
    // While no head's cutoff moves, the head filters run over the whole chunk together with
    // their states in registers; otherwise they follow their cutoffs sample by sample.
    auto filtersMove = false;
    for (int i = 0; i < numHeads; ++i)
        filtersMove = filtersMove || highPassCutoff[(size_t) i].isSmoothing() || lowPassCutoff[(size_t) i].isSmoothing();

    // In stereo with steady gains, every sample of the chunk has the same pan gains, levels and
    // feedback: only the first of each is filled, and the stereo passes take it for all.
    const auto steadyGains = stereoOut && ! filtersMove && ! gainsMove();
    const auto numGains = steadyGains ? 1 : n;

    ChunkPlan plan;
    fillPanGains (plan, numGains, stereoOut);
    fillLevels (plan, numGains);
    fillFeedback (plan, numGains);
    plan.steadyRates = fillSpeedRates (plan.rates, modulationOutput.getWritePointer (0) + chunkStart, n);
    findChunkReadPositions (plan, n);

    if (stereoOut && ! filtersMove)
    {
        if (steadyGains)
            readAndFilterStereo<true> (input, bufferStart, chunkStart, plan, n);
        else
            readAndFilterStereo<false> (input, bufferStart, chunkStart, plan, n);

        return;
    }

    takeHeadStatesFromLanes();
    readHeads (plan, chunkStart, n, numOutputChannels);

    if (filtersMove)
        filterHeadsFollowingCutoffs (chunkStart, n, numOutputChannels);
    else
        filterHeadsTogether (chunkStart, n, numOutputChannels);

    sumHeads (input, bufferStart, chunkStart, n, numOutputChannels, plan.feedback);
}

bool TapeDelay::gainsMove() const noexcept
{
    auto moving = sustain.isSmoothing() || feedbackNormaliser.isSmoothing();

    for (size_t i = 0; i < (size_t) numHeads; ++i)
        moving = moving || pan[i].isSmoothing() || gain[i].isSmoothing() || active[i].isSmoothing();

    return moving;
}

void TapeDelay::fillPanGains (ChunkPlan& plan, int n, bool stereoOut) noexcept
{
    float values[chunkLength];

    for (int i = 0; i < numHeads; ++i)
    {
        auto* left = plan.panGain[i][0];
        auto* right = plan.panGain[i][1];

        if (stereoOut && ! pan[(size_t) i].isSmoothing())
        {
            // a steady pan: one pair of gains for the whole chunk
            const auto value = pan[(size_t) i].getTargetValue();
            fillRow (left, n, juce::jmin (1.0f - value, 1.0f));
            fillRow (right, n, juce::jmin (1.0f + value, 1.0f));
        }
        else if (stereoOut)
        {
            TapeShaping::fillWithNextValues (pan[(size_t) i], values, n);

            for (int k = 0; k < n; ++k)
            {
                left[k] = juce::jmin (1.0f - values[k], 1.0f);
                right[k] = juce::jmin (1.0f + values[k], 1.0f);
            }
        }
        else
        {
            // in mono the pan still moves on, but every gain is 1
            TapeShaping::fillWithNextValues (pan[(size_t) i], values, n);
            std::fill (left, left + n, 1.0f);
            std::fill (right, right + n, 1.0f);
        }
    }
}

void TapeDelay::fillProduct (Ramp& first, Ramp& second, float* destination, int n) noexcept
{
    if (! first.isSmoothing() && ! second.isSmoothing())
    {
        fillRow (destination, n, first.getTargetValue() * second.getTargetValue());
        return;
    }

    float firstValues[chunkLength], secondValues[chunkLength];
    TapeShaping::fillWithNextValues (first, firstValues, n);
    TapeShaping::fillWithNextValues (second, secondValues, n);

    for (int k = 0; k < n; ++k)
        destination[k] = firstValues[k] * secondValues[k];
}

void TapeDelay::fillLevels (ChunkPlan& plan, int n) noexcept
{
    for (int i = 0; i < numHeads; ++i)
        fillProduct (gain[(size_t) i], active[(size_t) i], plan.level[i], n);
}

void TapeDelay::fillFeedback (ChunkPlan& plan, int n) noexcept
{
    fillProduct (sustain, feedbackNormaliser, plan.feedback, n);
}

bool TapeDelay::fillSpeedRates (float* rates, float* modulation, int n) noexcept
{
    // The phase of each sample (the increment follows a moving frequency before each step),
    // then the waveform, the speed factor and the meter value.
    float phases[chunkLength];

    if (modulationFrequency.isSmoothing())
    {
        for (int k = 0; k < n; ++k)
        {
            if (modulationFrequency.isSmoothing())
                updatePhaseIncrement();

            phases[k] = phase;
            phase += phaseIncrement;
            while (phase >= twoPi)
                phase -= twoPi;
        }
    }
    else
    {
        float steps[] { phase };
        TapeShaping::stepPhases (steps, { phaseIncrement }, phases, n);
        phase = steps[0];
    }

    // Without modulation (a depth of 0 throughout) a finite wave only counts times 0: with the
    // phases inside one turn the wave is finite, and 0 stands for it.
    const auto noModulation = ! modulationDepth.isSmoothing() && modulationDepth.getTargetValue() == 0.0f
                           && ! modulationFrequency.isSmoothing() && phases[0] >= 0.0f && phases[0] < twoPi
                           && phaseIncrement >= 0.0f && phaseIncrement < twoPi;

    const auto meterOffset = (1.0f - modulationDepth.getTargetValue()) * 0.5f;

    if (noModulation && ! speed.isSmoothing() && std::isfinite (speed.getTargetValue()))
    {
        // Each m below is 0 (a finite wave times a depth of 0), so each rate is v + 0, the
        // speed itself, and each meter value 0.5 less the offset.
        std::fill (rates, rates + n, speed.getTargetValue());
        std::fill (modulation, modulation + n, 0.5f - meterOffset);
        return true;
    }

    float waves[chunkLength];
    if (noModulation)
        std::fill (waves, waves + n, 0.0f);
    else if (waveform == 0)
        for (int k = 0; k < n; ++k)
            waves[k] = juce::dsp::FastMathApproximations::sin (phases[k]);
    else
        for (int k = 0; k < n; ++k)
            waves[k] = (std::abs (2.0f * phases[k] / twoPi - 1.0f) - 0.5f) * 2.0f;

    float depths[chunkLength], speeds[chunkLength];
    TapeShaping::fillWithNextValues (modulationDepth, depths, n);
    TapeShaping::fillWithNextValues (speed, speeds, n);

    for (int k = 0; k < n; ++k)
    {
        const auto m = waves[k] * depths[k];
        const auto v = speeds[k];
        rates[k] = v + v * 0.1f * m;
        modulation[k] = (m * 0.5f + 0.5f) - meterOffset;
    }

    return false;
}

int TapeDelay::fillWritePositions (float* writePositions, int n) const noexcept
{
    // Each sample's write position plus one tape length.
    const auto length = tapeLength;
    auto nextWriteIndex = writeIndex;

    if (n <= length)
    {
        // The chunk wraps at most once. Every value is an integer below 2^24, exact as a float.
        int k = 0;

       #if DRIFT_OWL_SIMD_VECTOR
        const auto lengthAsFloat = FloatQuad::all ((float) length);
        const auto twoLengths = FloatQuad::all ((float) (2 * length));
        auto positions = quad::add (FloatQuad::all ((float) (writeIndex + length)), FloatQuad::of (0.0f, 1.0f, 2.0f, 3.0f));

        for (; k + 4 <= n; k += 4)
        {
            const auto wrapped = quad::sub (positions, quad::bitAnd (quad::greaterOrEqual (positions, twoLengths), lengthAsFloat));
            quad::store (writePositions + k, wrapped);
            positions = quad::add (positions, FloatQuad::all (4.0f));
        }
       #endif

        for (; k < n; ++k)
        {
            auto position = writeIndex + k;
            position = position >= length ? position - length : position;
            writePositions[k] = (float) (position + length);
        }

        return writeIndex + n >= length ? writeIndex + n - length : writeIndex + n;
    }

    for (int k = 0; k < n; ++k)
    {
        writePositions[k] = (float) (nextWriteIndex + length);
        if (++nextWriteIndex >= length)
            nextWriteIndex = 0;
    }

    return nextWriteIndex;
}

bool TapeDelay::smoothDelays (const float* rates, bool steadyRates, float (&delays)[numHeads][chunkLength], int n) noexcept
{
    // Three independent recursions, their states and coefficients in registers.
    double states[numHeads], coefficients[numHeads];
    float targets[numHeads];
    for (int i = 0; i < numHeads; ++i)
    {
        states[i] = delaySmoothers[(size_t) i].state;
        coefficients[i] = delaySmoothers[(size_t) i].G;
        targets[i] = headDelay[(size_t) i].getTargetValue();
    }

    // Under a rate that stays the same over the chunk, a smoother whose step leaves its
    // state as it is stays there: every sample of the chunk gives the same delay.
    auto settled = steadyRates || std::all_of (rates + 1, rates + n, [rates] (float r) { return r == rates[0]; });
    float settledDelays[numHeads];

    for (int i = 0; i < numHeads && settled; ++i)
    {
        const auto v = coefficients[i] * ((double) (rates[0] * targets[i]) - states[i]);
        const auto y = v + states[i];
        settled = y + v == states[i];
        settledDelays[i] = (float) y;
    }

    if (settled)
    {
        for (int i = 0; i < numHeads; ++i)
            delays[i][0] = settledDelays[i];

        return true;
    }

    for (int k = 0; k < n; ++k)
    {
        for (int i = 0; i < numHeads; ++i)
        {
            const auto v = coefficients[i] * ((double) (rates[k] * targets[i]) - states[i]);
            const auto y = v + states[i];
            states[i] = y + v;
            delays[i][k] = (float) y;
        }
    }

    for (int i = 0; i < numHeads; ++i)
        delaySmoothers[(size_t) i].state = states[i];

    return false;
}

void TapeDelay::findChunkReadPositions (ChunkPlan& plan, int n) noexcept
{
    // Each head's smoothed delay, read between tape frames i0 - 1 (weight 1 - f) and i0.
    float delays[numHeads][chunkLength];
    float writePositions[chunkLength];
    const auto nextWriteIndex = fillWritePositions (writePositions, n);
    const auto settled = smoothDelays (plan.rates, plan.steadyRates, delays, n);

    const auto length = (float) tapeLength, longest = (float) (tapeLength - 1);

    for (int i = 0; i < numHeads; ++i)
    {
        if (settled)
            findReadPositions<true> (delays[i], writePositions, n, length, longest, plan.fraction[i], plan.index[i]);
        else
            findReadPositions<false> (delays[i], writePositions, n, length, longest, plan.fraction[i], plan.index[i]);
    }

    writeIndex = nextWriteIndex;
    prefetchNextReads (plan, n);
}

void TapeDelay::prefetchNextReads (const ChunkPlan& plan, int n) noexcept
{
    // The tape frames that this chunk will write once coloured and that the next chunk will
    // read at the delays of this one: fetched now, rather than missed then.
    const auto length = tapeLength;
    const auto prefetchFrames = [this, length, n] (int fromFrame) noexcept
    {
        fromFrame = fromFrame >= length ? fromFrame - length : fromFrame;
        if (fromFrame >= 0 && fromFrame < length)
            prefetch (frame (fromFrame - 1), 2 * juce::jmin (n + 1, length - fromFrame + 1));
    };

    prefetchFrames (writeIndex + length - n);

    for (int i = 0; i < numHeads; ++i)
        prefetchFrames (plan.index[i][n - 1] + 1);
}

void TapeDelay::readHeads (const ChunkPlan& plan, int chunkStart, int n, int numOutputChannels) noexcept
{
    // The reads of a chunk never depend on what it records (every delay exceeds a chunk). Frame
    // i0 - 1 of channel c is at tape[2 i0 + c], frame i0 two values further.
    for (int i = 0; i < numHeads; ++i)
    {
        const auto* fraction = plan.fraction[i];
        const auto* index = plan.index[i];

        for (int c = 0; c < numOutputChannels; ++c)
        {
            const auto* t = tape.data() + c;
            const auto* panGain = plan.panGain[i][c];
            auto* out = headOutputs[(size_t) i].getWritePointer (c) + chunkStart;

            for (int k = 0; k < n; ++k)
                out[k] = ((1.0f - fraction[k]) * t[2 * index[k]] + fraction[k] * t[2 * index[k] + 2])
                       * panGain[k] * plan.level[i][k];
        }
    }
}

void TapeDelay::filterHeadsFollowingCutoffs (int chunkStart, int n, int numOutputChannels) noexcept
{
    for (int k = 0; k < n; ++k)
    {
        for (int i = 0; i < numHeads; ++i)
        {
            if (highPassCutoff[(size_t) i].isSmoothing())
            {
                const auto hz = highPassCutoff[(size_t) i].getNextValue();
                for (auto* filter : headFilters[(size_t) (2 * i)])
                    filter->setCutoffFrequency (hz);
            }

            if (lowPassCutoff[(size_t) i].isSmoothing())
            {
                const auto hz = lowPassCutoff[(size_t) i].getNextValue();
                for (auto* filter : headFilters[(size_t) (2 * i + 1)])
                    filter->setCutoffFrequency (hz);
            }
        }

        for (int c = 0; c < numOutputChannels; ++c)
        {
            for (int i = 0; i < numHeads; ++i)
            {
                auto& x = headOutputs[(size_t) i].getWritePointer (c)[chunkStart + k];
                const auto highPassed = headFilters[(size_t) (2 * i)].getUnchecked (c)->processSample (x);
                x = headFilters[(size_t) (2 * i + 1)].getUnchecked (c)->processSample (highPassed);
            }
        }
    }
}

void TapeDelay::sumHeads (const float* const* input, int bufferStart, int chunkStart, int n, int numOutputChannels,
                          const float* feedback) noexcept
{
    for (int c = 0; c < numOutputChannels; ++c)
    {
        const auto* h0 = headOutputs[0].getReadPointer (c) + chunkStart;
        const auto* h1 = headOutputs[1].getReadPointer (c) + chunkStart;
        const auto* h2 = headOutputs[2].getReadPointer (c) + chunkStart;
        const auto* x = input[c] + bufferStart;
        auto* sums = headSumBuffer.getWritePointer (c) + chunkStart;
        auto* recorded = recordBuffer.getWritePointer (c) + chunkStart;

        for (int k = 0; k < n; ++k)
        {
            const auto sum = (h1[k] + h0[k]) + h2[k];
            sums[k] = sum;

            // A non-finite input is not recorded: it would stay in the colouring stages' state.
            const auto r = x[k] - sum * feedback[k];
            recorded[k] = std::abs (r) <= std::numeric_limits<float>::max() ? r : 0.0f;
        }
    }
}

template <bool steadyGains>
void TapeDelay::readAndFilterStereo (const float* const* input, int bufferStart, int chunkStart,
                                     const ChunkPlan& plan, int n) noexcept
{
    // Stereo with steady head filters, in three passes: the reads, the filters, the sums. Each
    // pass does the same operations in the same order as one sample at a time.
    StereoLanes reads, filtered;
    readStereoLanes<steadyGains> (plan, n, reads);

    if (canShapeNoiseAhead ((size_t) n))
    {
        auto shaper = shapeNoiseAhead (2, (size_t) n);
        filterHeadsShapingNoise (reads, filtered, n, shaper);
    }
    else
    {
        filterStereoLanes (reads, filtered, n, [] (int) noexcept {});
    }

    sumStereoLanes<steadyGains> (filtered, input, bufferStart, chunkStart, n, plan.feedback);
}

template <bool steadyGains>
void TapeDelay::readStereoLanes (const ChunkPlan& plan, int n, StereoLanes& reads) const noexcept
{
    // (1 - f) a + f b of frames i0 - 1 and i0 (one load fetches both channels of both), times
    // the pan gain and the level. They go out sample by sample in the lanes the filters take
    // them in: heads 1 and 2 as left, right, left, right, head 3 as left, right. With steady
    // gains, sample 0's gains stand for every sample.
    const auto* t = tape.data();
    const auto at = [] (const float* values, int sample) noexcept { return steadyGains ? values[0] : values[sample]; };
    int k = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    // With steady gains, each head's three quads of them, taken once for the chunk.
    FloatQuad steady[numHeads][3] {};

    if (steadyGains)
        for (int i = 0; i < numHeads; ++i)
            for (int j = 0; j < 3; ++j)
                steady[i][j] = FloatQuad::all (j < 2 ? plan.panGain[i][j][0] : plan.level[i][0]);

    // gain j (left pan, right pan, level) of head i for four samples from k on
    const auto gainsAt = [&plan, &steady] (int i, int j, int sample) noexcept
    {
        return steadyGains ? steady[i][j] : FloatQuad::load ((j < 2 ? plan.panGain[i][j] : plan.level[i]) + sample);
    };

    for (; k + 4 <= n; k += 4)
    {
        FloatQuad left[numHeads], right[numHeads];

        for (int i = 0; i < numHeads; ++i)
        {
            // four samples' frames, turned into aL, aR, bL, bR across the samples
            const auto* index = plan.index[i] + k;
            auto a = FloatQuad::load (t + 2 * (std::ptrdiff_t) index[0]);
            auto b = FloatQuad::load (t + 2 * (std::ptrdiff_t) index[1]);
            auto c = FloatQuad::load (t + 2 * (std::ptrdiff_t) index[2]);
            auto d = FloatQuad::load (t + 2 * (std::ptrdiff_t) index[3]);
            quad::transpose (a, b, c, d);

            const auto f = FloatQuad::load (plan.fraction[i] + k);
            const auto g = quad::sub (FloatQuad::all (1.0f), f);
            const auto l = gainsAt (i, 2, k);
            left[i] = quad::mul (quad::mul (quad::add (quad::mul (a, g), quad::mul (c, f)), gainsAt (i, 0, k)), l);
            right[i] = quad::mul (quad::mul (quad::add (quad::mul (b, g), quad::mul (d, f)), gainsAt (i, 1, k)), l);
        }

        auto a = left[0], b = right[0], c = left[1], d = right[1];
        quad::transpose (a, b, c, d);
        quad::storeAligned (reads.ab + 4 * k, a);
        quad::storeAligned (reads.ab + 4 * k + 4, b);
        quad::storeAligned (reads.ab + 4 * k + 8, c);
        quad::storeAligned (reads.ab + 4 * k + 12, d);
        quad::storeAligned (reads.c + 2 * k, quad::interleaveLow (left[2], right[2]));
        quad::storeAligned (reads.c + 2 * k + 4, quad::interleaveHigh (left[2], right[2]));
    }
   #endif

    for (; k < n; ++k)
    {
        for (int i = 0; i < numHeads; ++i)
        {
            const auto f = plan.fraction[i][k];
            const auto* frames = t + 2 * plan.index[i][k];
            auto* out = i < 2 ? reads.ab + 4 * k + 2 * i : reads.c + 2 * k;

            for (int c = 0; c < 2; ++c)
                out[c] = (frames[c] * (1.0f - f) + frames[c + 2] * f) * at (plan.panGain[i][c], k) * at (plan.level[i], k);
        }
    }

    // (the spare values after the last pair are loaded with it and dropped)
    reads.c[2 * n] = reads.c[2 * n + 1] = 0.0f;
}

void TapeDelay::filterHeadsShapingNoise (const StereoLanes& reads, StereoLanes& filtered, int n,
                                         WowFlutterModulator::NoiseShaper& shaper) noexcept
{
    // The one place where the tape runs another stage's loop inside its own: the shaping of
    // the wow-and-flutter and modulation noises that the colouring of this chunk will use
    // (their low-pass recursions, see WowFlutterModulator::NoiseShaper) is stepped with the
    // head filters, sample by sample. Neither depends on the other; each is a chain of
    // dependent multiplies and adds, and interleaved their latencies overlap: the processor at
    // its defaults runs several percent faster than with the noise shaped in a loop of its own.
    auto lanes = shaper;
    filterStereoLanes (reads, filtered, n, [&lanes] (int s) noexcept { lanes.step ((size_t) s); });
    shaper = lanes;
    shaper.finish();
}

template <typename Alongside>
void TapeDelay::filterStereoLanes (const StereoLanes& reads, StereoLanes& filtered, int n, Alongside&& alongside) noexcept
{
    // Heads 1 and 2 (both channels) through their high-passes in one set of lanes and their
    // low-passes in another; head 3's high-pass (lanes 0, 1) and low-pass (lanes 2, 3) share a
    // third, the low-pass a sample behind, taking the high-pass's previous output.
    // alongside (s) runs with sample s. The lanes are stepped in local copies, which the
    // compiler keeps in registers.
    const auto& lanes = headFilterLanes();
    auto highAB = lanes.highAB, lowAB = lanes.lowAB, bothC = lanes.bothC;

    const auto zero = FloatQuad::zero();
    // a0, a1, b2, b3: the low lanes of one, the high lanes of another
    const auto lowThenHigh = [] (FloatQuad a, FloatQuad b) noexcept { return quad::shuffle<0, 1, 2, 3> (a, b); };

    const auto stepAB = [&] (int s) noexcept
    {
        lowAB.stepLowPass (highAB.step (FloatQuad::load (reads.ab + 4 * s)).highPass).store (filtered.ab + 4 * s);
    };

    // Sample 0: head 3's low-pass lanes have no input yet; they are stepped and put back.
    StateVariableLanes::Outputs c;
    {
        const auto z1 = bothC.z1, z2 = bothC.z2;
        c = bothC.step (quad::lowHalves (FloatQuad::load (reads.c), zero));
        bothC.z1 = lowThenHigh (bothC.z1, z1);
        bothC.z2 = lowThenHigh (bothC.z2, z2);
        stepAB (0);
        alongside (0);
    }

    const auto stepSample = [&] (int s) noexcept
    {
        c = bothC.step (quad::lowHalves (FloatQuad::load (reads.c + 2 * s), c.highPass));
        // lanes 2, 3: head 3's low-pass output of the previous sample
        c.lowPass.storeHighPair (filtered.c + 2 * (s - 1));
        stepAB (s);
        alongside (s);
    };

    // Sample 1 on its own, so that the loop's steps are all alike for what runs alongside
    // (which may fill a pipeline over the first samples, as the noise shaper does).
    if (n > 1)
        stepSample (1);

    for (int s = 2; s < n; ++s)
        stepSample (s);

    // The last sample's low-pass; the high-pass lanes are put back.
    const auto z1 = bothC.z1, z2 = bothC.z2;
    c = bothC.step (quad::lowHalves (zero, c.highPass));
    c.lowPass.storeHighPair (filtered.c + 2 * (n - 1));
    bothC.z1 = lowThenHigh (z1, bothC.z1);
    bothC.z2 = lowThenHigh (z2, bothC.z2);

    highAB.settle();
    lowAB.settle();
    bothC.settle();
    headLanes = { highAB, lowAB, bothC };
}

void TapeDelay::headFiltersByLane (Filter* (&sets)[3][4]) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < 2; ++i)
        {
            sets[0][2 * i + c] = headFilters[(size_t) (2 * i)].getUnchecked (c);
            sets[1][2 * i + c] = headFilters[(size_t) (2 * i + 1)].getUnchecked (c);
        }

        sets[2][c] = headFilters[4].getUnchecked (c);
        sets[2][2 + c] = headFilters[5].getUnchecked (c);
    }
}

const TapeDelay::HeadFilterLanes& TapeDelay::headFilterLanes() noexcept
{
    if (! lanesHoldHeadStates)
    {
        Filter* sets[3][4];
        headFiltersByLane (sets);
        headLanes.highAB.loadFrom (sets[0]);
        headLanes.lowAB.loadFrom (sets[1]);
        headLanes.bothC.loadFrom (sets[2]);
        lanesHoldHeadStates = true;
    }

    return headLanes;
}

void TapeDelay::takeHeadStatesFromLanes() noexcept
{
    if (! std::exchange (lanesHoldHeadStates, false))
        return;

    Filter* sets[3][4];
    headFiltersByLane (sets);
    headLanes.highAB.storeTo (sets[0]);
    headLanes.lowAB.storeTo (sets[1]);
    headLanes.bothC.storeTo (sets[2]);
}

template <bool steadyGains>
void TapeDelay::sumStereoLanes (const StereoLanes& filtered, const float* const* input, int bufferStart, int chunkStart,
                                int n, const float* feedback) noexcept
{
    // Each head's output, (h2 + h1) + h3 and the record signal.
    float* heads[numHeads][2];
    for (int i = 0; i < numHeads; ++i)
        for (int c = 0; c < 2; ++c)
            heads[i][c] = headOutputs[(size_t) i].getWritePointer (c) + chunkStart;

    float* sums[2] = { headSumBuffer.getWritePointer (0) + chunkStart, headSumBuffer.getWritePointer (1) + chunkStart };
    float* recorded[2] = { recordBuffer.getWritePointer (0) + chunkStart, recordBuffer.getWritePointer (1) + chunkStart };
    const float* x[2] = { input[0] + bufferStart, input[1] + bufferStart };
    int k = 0;

   #if DRIFT_OWL_SIMD_VECTOR
    const auto largest = FloatQuad::all (std::numeric_limits<float>::max());
    const auto magnitude = quad::bitsAsFloats (IntQuad::all (0x7fffffff));

    for (; k + 4 <= n; k += 4)
    {
        auto a = FloatQuad::loadAligned (filtered.ab + 4 * k);
        auto b = FloatQuad::loadAligned (filtered.ab + 4 * k + 4);
        auto c = FloatQuad::loadAligned (filtered.ab + 4 * k + 8);
        auto d = FloatQuad::loadAligned (filtered.ab + 4 * k + 12);
        quad::transpose (a, b, c, d);
        const auto early = FloatQuad::loadAligned (filtered.c + 2 * k);
        const auto late = FloatQuad::loadAligned (filtered.c + 2 * k + 4);
        const FloatQuad out[numHeads][2] = { { a, b }, { c, d },
                                             { quad::shuffle<0, 2, 0, 2> (early, late),
                                               quad::shuffle<1, 3, 1, 3> (early, late) } };
        const auto fb = steadyGains ? FloatQuad::all (feedback[0]) : FloatQuad::load (feedback + k);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < numHeads; ++i)
                quad::store (heads[i][ch] + k, out[i][ch]);

            const auto sum = quad::add (quad::add (out[1][ch], out[0][ch]), out[2][ch]);
            quad::store (sums[ch] + k, sum);

            // A non-finite input is not recorded: it would stay in the colouring stages' state.
            const auto r = quad::sub (FloatQuad::load (x[ch] + k), quad::mul (sum, fb));
            quad::store (recorded[ch] + k, quad::bitAnd (quad::lessOrEqual (quad::bitAnd (r, magnitude), largest), r));
        }
    }
   #endif

    for (; k < n; ++k)
    {
        for (int c = 0; c < 2; ++c)
        {
            const auto h0 = filtered.ab[4 * k + c];
            const auto h1 = filtered.ab[4 * k + 2 + c];
            const auto h2 = filtered.c[2 * k + c];
            heads[0][c][k] = h0;
            heads[1][c][k] = h1;
            heads[2][c][k] = h2;

            const auto sum = (h1 + h0) + h2;
            sums[c][k] = sum;

            // A non-finite input is not recorded: it would stay in the colouring stages' state.
            const auto r = x[c][k] - sum * feedback[steadyGains ? 0 : k];
            recorded[c][k] = std::abs (r) <= std::numeric_limits<float>::max() ? r : 0.0f;
        }
    }
}

bool TapeDelay::writeChunk (juce::AudioBuffer<float>& buffer, int bufferStart, int chunkStart, int numSamples,
                            int numOutputChannels, bool erasing) noexcept
{
    float* output[2] = { buffer.getWritePointer (0), buffer.getWritePointer (numOutputChannels == 2 ? 1 : 0) };

    if (! erasing)
    {
        writeSteadily (output, bufferStart, chunkStart, numSamples, numOutputChannels);
        return false;
    }

    return writeWhileErasing (output, bufferStart, chunkStart, numSamples, numOutputChannels);
}

void TapeDelay::writeSteadily (float* const* output, int bufferStart, int chunkStart, int numSamples,
                               int numOutputChannels) noexcept
{
    // No erase: the erase gain is 1 throughout, so the tape takes the limited record signal
    // and the output the normalised head sum, in at most two runs either side of the wrap.
    jassert (numSamples <= chunkLength);
    const auto firstRun = juce::jmin (numSamples, tapeLength - writeIndex);

    if (numOutputChannels == 2)
    {
        // both channels into their interleaved frames at once
        const auto* left = recordBuffer.getReadPointer (0) + chunkStart;
        const auto* right = recordBuffer.getReadPointer (1) + chunkStart;
        recordFrames (frame (writeIndex), left, right, 0, firstRun);

        if (firstRun < numSamples)
            recordFrames (frame (0), left, right, firstRun, numSamples);
    }
    else
    {
        const auto* r = recordBuffer.getReadPointer (0) + chunkStart;

        for (int k = 0; k < firstRun; ++k)
            frame (writeIndex)[2 * k] = limitForTape (r[k]);

        for (int k = firstRun; k < numSamples; ++k)
            frame (0)[2 * (k - firstRun)] = limitForTape (r[k]);
    }

    // The output is the head sum times the normaliser (one value while it stands still).
    const auto scaleHeadSums = [&] (auto&& normaliserAt) noexcept
    {
        for (int c = 0; c < numOutputChannels; ++c)
        {
            const auto* h = headSumBuffer.getReadPointer (c) + chunkStart;
            auto* out = output[c] + bufferStart;

            for (int k = 0; k < numSamples; ++k)
                out[k] = normaliserAt (k) * h[k];
        }
    };

    if (! outputNormaliser.isSmoothing())
    {
        scaleHeadSums ([g = outputNormaliser.getTargetValue()] (int) noexcept { return g; });
    }
    else
    {
        float normaliser[chunkLength];
        TapeShaping::fillWithNextValues (outputNormaliser, normaliser, numSamples);
        scaleHeadSums ([&normaliser] (int k) noexcept { return normaliser[k]; });
    }

    writeIndex += numSamples;
    if (writeIndex >= tapeLength)
        writeIndex -= tapeLength;

    updateWrapFrame();
}

bool TapeDelay::writeWhileErasing (float* const* output, int bufferStart, int chunkStart, int numSamples,
                                   int numOutputChannels) noexcept
{
    // The erase fades the tape and the output out, clears the tape once silent and fades both
    // in again; the erase ends when the fade in reaches 1.
    const float* record[2] = { recordBuffer.getReadPointer (0), recordBuffer.getReadPointer (1) };
    const float* headSum[2] = { headSumBuffer.getReadPointer (0), headSumBuffer.getReadPointer (1) };
    auto erasing = true;

    for (int k = 0; k < numSamples; ++k)
    {
        const auto s = chunkStart + k;
        auto g = 1.0f;

        if (erasing)
        {
            if (eraseFade.isSmoothing())
            {
                g = eraseFade.getNextValue();
            }
            else
            {
                g = eraseFade.getTargetValue();

                if (g == 0.0f)
                {
                    clearTape();
                    eraseFade.setTargetValue (1.0f);
                }
                else
                {
                    eraseFlag.exchange (false);
                    erasing = false;
                }
            }
        }

        const auto o = outputNormaliser.getNextValue();

        for (int c = 0; c < numOutputChannels; ++c)
        {
            frame (writeIndex)[c] = limitForTape (record[c][s]) * g;
            output[c][bufferStart + k] = o * g * headSum[c][s];
        }

        if (++writeIndex >= tapeLength)
            writeIndex = 0;
    }

    updateWrapFrame();
    return erasing;
}
