#include "processor/LoopSnap.h"

#include <cmath>
#include <cstring>

#include "dsp/FloatQuad.h"

LoopSnap::LoopSnap()
{
    // A one-sample pulse through these ballistics and the 50-per-second slew limiter makes a
    // smooth bump of a few milliseconds.
    envelope.setAttackTime (10.0f);
    envelope.setReleaseTime (10.0f);
    envelope.updateAttackRelease();
    envelope.setInputGain (1.0f);
    envelope.setDetectorMode (juce::tesk::EnvelopeFollower::peak);
    envelope.setScaleMode (juce::tesk::EnvelopeFollower::linear);
    envelope.setSmoothingMode (juce::tesk::EnvelopeFollower::slewLimiter);
    envelope.setSlewRates (50.0f, 50.0f);
}

void LoopSnap::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    depth.reset (newSampleRate, 0.0);
    ring.setSize (2, juce::roundToInt (newSampleRate));
    ring.clear();
    envelope.prepare (newSampleRate);
    envelope.reset (0.0f);
    restKnown = false;
    writeIndex = 0;
    counter = 0;
    period = juce::roundToInt (newSampleRate * 1.2);
}

void LoopSnap::reset() noexcept
{
    counter = 0;
    envelope.reset (0.0f);
    restKnown = false;
    writeIndex = 0;
}

void LoopSnap::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const float depthMs = depth.getTargetValue();
    const int numChannels = juce::jmin (2, (int) block.getNumChannels());

    if (depthMs == 0.0f || ring.getNumSamples() <= 0 || numChannels <= 0)
        return;

    const auto numSamples = (int) block.getNumSamples();
    Channels channels;
    channels.count = numChannels;

    for (int j = 0; j < numChannels; ++j)
    {
        channels.rings[j] = ring.getWritePointer (j);
        channels.data[j] = block.getChannelPointer ((size_t) j);
    }

    // The envelope's input is a pulse every period and silence otherwise. Once silence leaves
    // every state of its chain exactly as it is, its answer is the same value at every sample
    // up to the next pulse, and the envelope need not run; with that answer 0 the stage is a
    // delay of exactly one sample, done a run at a time. Elsewhere it runs sample by sample,
    // looking again for rest every few samples.
    for (int i = 0; i < numSamples;)
    {
        const int untilPulse = counter < period ? period - counter : (counter == period ? 0 : numSamples);
        const int quiet = juce::jmin (numSamples - i, untilPulse);
        float rest = 0.0f;

        if (quiet > 0 && isEnvelopeAtRest (rest))
            i = delayAtRest (channels, i, quiet, rest * depthMs);
        else
            i = delayFollowingEnvelope (channels, i, numSamples, depthMs);
    }
}

bool LoopSnap::isEnvelopeAtRest (float& rest) noexcept
{
    // Once at rest the envelope stays so until it runs again, on a pulse: silence leaves
    // every state of it as it is. So the answer is kept rather than asked for every block.
    if (! restKnown)
        restKnown = envelope.isAtRestFor (0.0f, restOutput);

    rest = restOutput;
    return restKnown;
}

int LoopSnap::delayAtRest (const Channels& channels, int i, int quiet, float e) noexcept
{
    const auto end = i + quiet;

    if (std::signbit (e) || e != 0.0f)
    {
        for (; i < end; ++i)
            delaySample (channels, i, e);
    }
    else
    {
        delayOneSample (channels.rings, channels.data, channels.count, i, quiet);
    }

    return end;
}

int LoopSnap::delayFollowingEnvelope (const Channels& channels, int i, int numSamples, float depthMs) noexcept
{
    // The envelope's answers for the run are computed first, in one call: its input (the
    // pulses) depends only on the counter, which advances by one per sample.
    constexpr int recheckInterval = 32;
    const int runLength = juce::jmin (numSamples - i, recheckInterval);
    float envelopeRun[recheckInterval] {};

    for (int k = 0, c = counter; k < runLength; ++k, ++c)
    {
        envelopeRun[k] = c == period ? 1.0f : 0.0f;
        if (c == period)
            c = 0;
    }

    envelope.processSamples (envelopeRun, envelopeRun, runLength);
    restKnown = false;

    // Long after a dip the envelope's states still decay, but its answer is already exactly
    // +0: a delay of +0 ms is the one-sample delay (as delayAtRest takes it), done a run at a
    // time, where no pulse falls into the run.
    if (counter + runLength <= period && isExactlyZero (envelopeRun, runLength, depthMs))
    {
        delayOneSample (channels.rings, channels.data, channels.count, i, runLength);
        return i + runLength;
    }

    for (int k = 0; k < runLength; ++k, ++i)
    {
        if (counter == period)
            counter = 0;

        delaySample (channels, i, envelopeRun[k] * depthMs);
    }

    return i;
}

bool LoopSnap::isExactlyZero (const float* envelopeRun, int runLength, float depthMs) noexcept
{
    // The delays, as delaySample is handed them, all +0 (a -0 or a NaN is not).
    uint32_t bits = 0;

    for (int k = 0; k < runLength; ++k)
    {
        uint32_t e;
        const auto delay = envelopeRun[k] * depthMs;
        std::memcpy (&e, &delay, sizeof (e));
        bits |= e;
    }

    return bits == 0;
}

void LoopSnap::delaySample (const Channels& channels, int i, float e) noexcept
{
    // Sample i at ring position writeIndex, delayed by e ms (scaled by depth).
    const int length = ring.getNumSamples();
    float p = (float) writeIndex - (float) sampleRate * e * 0.001f + (float) length;
    while (p >= (float) length)
        p -= (float) length;
    while (p < 0.0f)
        p += (float) length;

    // p is at least 0 here (or NaN), where truncation is the floor; the previous index of
    // any i0 above 0 is i0 - 1 without the modulo.
    const auto i0 = juce::jmin ((int) p, length - 1);
    const float q = p - (float) i0;
    const int iA = i0 > 0 ? i0 - 1 : (length + i0 - 1) % length;
    const float g = juce::jlimit (0.0f, 1.0f, 1.0f - 4.0f * e);

    for (int j = 0; j < channels.count; ++j)
    {
        const float a = channels.rings[j][iA];
        const float b = channels.rings[j][i0];
        channels.rings[j][writeIndex] = channels.data[j][i];
        channels.data[j][i] = ((1.0f - q) * a + q * b) * g;
    }

    if (++writeIndex >= length)
        writeIndex = 0;
    ++counter;
}

void LoopSnap::delayOneSample (float* const* rings, float* const* channels, int numChannels,
                               int start, int numSamples) noexcept
{
    const int length = ring.getNumSamples();

    // What the per-sample form computes with a delay of 0 ms: the read position is writeIndex
    // itself, so a = ring[writeIndex - 1] (the previous input), b = ring[writeIndex] (about to
    // be overwritten), q = 0 and g = 1. The expression stays as it is so that infinities and
    // NaNs in b give what they give there.
    constexpr float q = 0.0f;
    constexpr float g = 1.0f;
    constexpr int chunk = 64;

    for (int done = 0; done < numSamples;)
    {
        // Runs end where the ring wraps; a write index of 0 reads its a from the ring's end.
        int n = juce::jmin (numSamples - done, chunk, length - writeIndex);

        if (writeIndex == 0)
            n = 1;

        for (int j = 0; j < numChannels; ++j)
        {
            float* r = rings[j];
            float* __restrict x = channels[j] + start + done;
            const float* aBefore = writeIndex == 0 ? r + length - 1 : r + writeIndex - 1;

            if (n == 1)
            {
                const float a = *aBefore;
                const float b = r[writeIndex];
                r[writeIndex] = x[0];
                x[0] = ((1.0f - q) * a + q * b) * g;
                continue;
            }

            delayRun (r + writeIndex, x, n);
        }

        writeIndex += n;
        if (writeIndex >= length)
            writeIndex = 0;
        counter += n;
        done += n;
    }
}

void LoopSnap::delayRun (float* ring, float* x, int n) noexcept
{
    // ring[-1] holds the input before the run. Each sample becomes what delaySample makes of a
    // delay of 0 ms, ((1 - q) a + q b) g with q = 0 and g = 1, a the input before it and b the
    // ring's old value where it is written: a + 0 b (the products with 1 are exact), so that
    // an infinity or a NaN in b gives what it gives there. The run goes backwards, so that the
    // inputs before each sample are still in place when it is written.
    using juce::tesk::FloatQuad;
    namespace quad = juce::tesk::quad;
    const auto zero = FloatQuad::zero();
    const auto whole = n - n % 4;

    const auto delayOne = [ring, x] (int k) noexcept
    {
        const auto before = k > 0 ? x[k - 1] : ring[-1];
        const auto old = ring[k];
        ring[k] = x[k];
        x[k] = before + 0.0f * old;
    };

    // the last one to three samples, from the last
    switch (n - whole)
    {
        case 3:  delayOne (whole + 2); [[fallthrough]];
        case 2:  delayOne (whole + 1); [[fallthrough]];
        case 1:  delayOne (whole); break;
        default: break;
    }

    if (whole == 0)
        return;

    for (int k = whole - 4; k > 0; k -= 4)
    {
        const auto input = FloatQuad::load (x + k);
        const auto previous = FloatQuad::load (x + k - 1);
        const auto old = FloatQuad::load (ring + k);
        input.store (ring + k);
        (previous + zero * old).store (x + k);
    }

    const auto input = FloatQuad::load (x);
    const auto previous = quad::withFirstOf (quad::shiftLanesUp (input), FloatQuad::all (ring[-1]));
    const auto old = FloatQuad::load (ring);
    input.store (ring);
    (previous + zero * old).store (x);
}
