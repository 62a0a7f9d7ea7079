/*
 * Runs a stereo vector scope in three stages. pushBlock applies gain to each block, low-passes and
 * decimates it when decimation is above 1, and queues the pairs into inputFifo. analyseAudio turns
 * the newest pairs into polar points, updates the smoothed balance and correlation, and queues
 * scaled points into pointFifo. paintVisualisation fades a persistent trace image and strokes the
 * queued points as one path. The two FIFOs are the only hand-off between stages, and each consumer
 * drops the oldest entries past 1024. startAudio must run before pushBlock, because an empty work
 * buffer would stop pushBlock's chunk loop from advancing.
 */
#include "visualisation/VectorScopeComponent.h"

#include <algorithm>
#include <cmath>

namespace juce::tesk
{

VectorScopeComponent::VectorScopeComponent (int decimationToUse)
    : AudioVisualisationComponent (2),
      decimation (jmax (1, decimationToUse))
{
    // Until startRefreshTimer prepares them at the refresh rate, the envelopes assume 60 updates
    // per second.
    balanceEnvelope.prepare (60.0, 1);
    correlationEnvelope.prepare (60.0, 1);
}

VectorScopeComponent::~VectorScopeComponent()
{
    // The base class's activities are stopped here, while this object's queues, filters and images
    // still exist.
    detachFromMasterClock();
    stopDisplay();
    stopAnalysis();
    stopAudio();
}

//==============================================================================
void VectorScopeComponent::startAudio (double newSampleRate, int newMaximumBlockSize, bool resetBuffers)
{
    const ScopedLock sl (settingsLock);

    sampleRate = newSampleRate;
    maximumBlockSize = newMaximumBlockSize;
    allocateAudioBuffers();

    {
        const RingLock::ScopedLockType audio (audioLock);
        // The buffer is kept at least one sample long so that the chunk loops in pushBlock always
        // advance.
        workBuffer.setSize (2, jmax (1, newMaximumBlockSize));
    }

    // Just below the Nyquist frequency of the decimated rate.
    const auto cutoff = 0.499 * newSampleRate / decimation;

    for (size_t c = 0; c < filters.size(); ++c)
    {
        const ScopedLock fl (filterLocks[c]);
        filters[c].setCoefficients (IIRCoefficients::makeLowPass (newSampleRate, cutoff));
    }

    if (resetBuffers)
        resetAudioBuffers();

    audioRunning = true;
}

void VectorScopeComponent::pushBlock (const dsp::AudioBlock<float>& block, float gain)
{
    if (block.getNumChannels() != 2)
        return;

    const auto numSamples = (int) block.getNumSamples();

    if (decimation < 2)
    {
        auto* left = workBuffer.getWritePointer (0);
        auto* right = workBuffer.getWritePointer (1);

        for (int start = 0; start < numSamples; start += workBuffer.getNumSamples())
        {
            const auto n = jmin (workBuffer.getNumSamples(), numSamples - start);
            FloatVectorOperations::multiply (left, block.getChannelPointer (0) + start, gain, n);
            FloatVectorOperations::multiply (right, block.getChannelPointer (1) + start, gain, n);
            queuePairs (left, right, n, 1);
        }

        return;
    }

    for (int start = 0; start < numSamples; start += workBuffer.getNumSamples())
    {
        const auto n = jmin (workBuffer.getNumSamples(), numSamples - start);

        for (int c = 0; c < 2; ++c)
        {
            auto* work = workBuffer.getWritePointer (c);
            FloatVectorOperations::multiply (work, block.getChannelPointer ((size_t) c) + start, gain, n);

            // The filter is only try-locked, so the audio thread never waits while startAudio or
            // resetScope holds its lock; for that chunk the samples pass through unfiltered.
            const ScopedTryLock fl (filterLocks[(size_t) c]);

            if (fl.isLocked())
                filters[(size_t) c].processSamples (work, n);
        }

        // The phase carries over, so one pair in every decimation reaches the queue whatever
        // the block sizes.
        const auto first = (decimation - decimationPhase) % decimation;
        queuePairs (workBuffer.getReadPointer (0) + first, workBuffer.getReadPointer (1) + first,
                    n > first ? (n - first + decimation - 1) / decimation : 0, decimation);
        decimationPhase = (decimationPhase + n) % decimation;
    }
}

void VectorScopeComponent::queuePairs (const float* left, const float* right, int numPairs, int stride)
{
    // Pairs that do not fit in the free space are never written, so a full queue drops the newest
    // audio.
    const auto scope = inputFifo.write (jmin (numPairs, inputFifo.getFreeSpace()));
    auto* queueL = inputQueue.getWritePointer (0);
    auto* queueR = inputQueue.getWritePointer (1);
    auto i = 0;

    scope.forEach ([&] (int index)
    {
        queueL[index] = left[i * stride];
        queueR[index] = right[i * stride];
        ++i;
    });
}

//==============================================================================
void VectorScopeComponent::analyseAudio()
{
    AudioVisualisationComponent::analyseAudio();

    // Only the newest pairs count; older ones are dropped.
    const auto excess = inputFifo.getNumReady() - maximumPairsPerAnalysis;

    if (excess > 0)
        inputFifo.read (excess);

    const auto scope = inputFifo.read (inputFifo.getNumReady());
    const auto* queueL = inputQueue.getReadPointer (0);
    const auto* queueR = inputQueue.getReadPointer (1);
    auto count = 0;
    auto balanceSum = 0.0, correlationSum = 0.0;
    auto largest = 0.0f;

    scope.forEach ([&] (int index)
    {
        const auto l = queueL[index], r = queueR[index];
        // Turns the mono direction (L = R) to the vertical.
        const auto angle = std::atan2 (r, l) - 2.3561945f;
        const auto radius = std::sqrt (l * l + r * r);

        analysed[(size_t) count++] = { radius, angle };
        largest = jmax (largest, radius);
        balanceSum += std::sin (2.0f * angle);
        // This is the sign of L × R: +1 for the same sign, -1 for opposite signs, and 0 when
        // either side is 0.
        correlationSum += (l == 0.0f || r == 0.0f) ? 0.0 : (double) (l * r / (std::abs (l) * std::abs (r)));
    });

    // Below this the signal counts as silence.
    constexpr float silentRadius = 0.001f;
    // A silent analysis feeds 0 to both envelopes, so the readings decay toward 0 instead of
    // holding.
    const auto loud = count > 0 && largest >= silentRadius;
    const auto newBalance = loud ? (float) (balanceSum / count) : 0.0f;
    const auto newCorrelation = loud ? jlimit (-1.0f, 1.0f, (float) (correlationSum / count)) : 0.0f;

    balance = jlimit (-1.0f, 1.0f, balanceEnvelope.processSample (0, newBalance));
    correlation = jlimit (-1.0f, 1.0f, correlationEnvelope.processSample (0, newCorrelation));

    analysePairs (count);

    // Scale so the loudest point reaches the edge, magnifying quiet signals at most 8 times.
    const auto scale = largest < 1.0e-6f ? 1.0f : jmin (8.0f, 1.0f / largest);
    const auto points = pointFifo.write (jmin (count, pointFifo.getFreeSpace()));
    auto i = 0;

    points.forEach ([&] (int index)
    {
        pointQueue[(size_t) index] = { analysed[(size_t) i].radius * scale, analysed[(size_t) i].angle };
        ++i;
    });
}

void VectorScopeComponent::analysePairs (int count)
{
    // The points are sorted by angle, so the painted path sweeps around the centre instead of
    // following time order.
    std::sort (analysed.begin(), analysed.begin() + count,
               [] (const ScopePoint& a, const ScopePoint& b) { return a.angle < b.angle; });
}

void VectorScopeComponent::resetAnalysis()
{
    AudioVisualisationComponent::resetAnalysis();
    pointFifo.reset();
}

void VectorScopeComponent::resetScope()
{
    for (size_t c = 0; c < filters.size(); ++c)
    {
        const ScopedLock fl (filterLocks[c]);
        filters[c].reset();
    }

    inputFifo.reset();
    pointFifo.reset();
    balance = 0.0f;
    correlation = 0.0f;
    balanceEnvelope.reset (0.0f);
    correlationEnvelope.reset (0.0f);
}

void VectorScopeComponent::startRefreshTimer()
{
    AudioVisualisationComponent::startRefreshTimer();

    const auto s = getVisualisationSettings();

    for (auto* envelope : { &balanceEnvelope, &correlationEnvelope })
    {
        envelope->setAttackTime (s.attackMs);
        envelope->setReleaseTime (s.releaseMs);
        // Each analysis feeds each envelope one sample, so the envelopes are prepared at the
        // refresh rate (at least 1 Hz) rather than the audio rate.
        envelope->prepare ((double) jmax (1, s.refreshRateHz), 1);
    }
}

//==============================================================================
void VectorScopeComponent::paintVisualisation (Graphics& g)
{
    const auto width = currentWidth.load(), height = currentHeight.load();

    if (width < 1 || height < 1)
        return;

    if (trace.getWidth() != width || trace.getHeight() != height)
        trace = Image (Image::ARGB, width, height, true);

    // Margins: 10 around the square, 30 more below it for the readings.
    constexpr float margin = 10.0f, readingsHeight = 30.0f;
    // For a 300 × 250 component, the side is min(300, 220) - 20 = 200, centred in the 300 × 220
    // area above the readings.
    const auto side = jmax (0.0f, jmin ((float) width, (float) height - readingsHeight) - 2.0f * margin);
    const auto square = Rectangle<float> ((float) width, (float) height - readingsHeight).withSizeKeepingCentre (side, side);

    {
        Graphics tg (trace);
        // The fill is partly transparent, so older traces fade a little each paint. At persistence
        // 0.7 the alpha is about 77 out of 255.
        tg.setColour (colours.background.withAlpha ((uint8) roundToInt ((1.0f - persistence) * 255.0f)));
        tg.fillAll();
        drawTrace (tg, square);
    }

    g.fillAll (colours.background);
    g.drawImageAt (trace, 0, 0);

    g.setColour (colours.text);
    g.setFont (13.0f);
    const auto readings = Rectangle<float> (0.0f, (float) height - readingsHeight, (float) width, readingsHeight);
    g.drawText ("Correlation " + String (getCorrelation(), 2) + "    Balance " + String (getBalance(), 2),
                readings, Justification::centred, false);
}

void VectorScopeComponent::drawTrace (Graphics& g, Rectangle<float> square)
{
    // Dashes and gaps of 5 pixels along both diagonals.
    const float dashes[] = { 5.0f, 5.0f };
    g.setColour (colours.guides);
    g.drawDashedLine ({ square.getTopLeft(), square.getBottomRight() }, dashes, 2, 1.0f);
    g.drawDashedLine ({ square.getBottomLeft(), square.getTopRight() }, dashes, 2, 1.0f);

    // Only the newest 1024 points are drawn; older ones are discarded unread.
    const auto excess = pointFifo.getNumReady() - maximumPointsPerPaint;

    if (excess > 0)
        pointFifo.read (excess);

    const auto centre = square.getCentre();
    const auto halfSide = square.getWidth() * 0.5f;
    Path line;
    auto started = false;

    pointFifo.read (pointFifo.getNumReady()).forEach ([&] (int index)
    {
        const auto p = pointQueue[(size_t) index];
        // A radius of 1 lands on the edge of the inscribed circle of the square.
        const Point<float> position (centre.x + std::cos (p.angle) * p.radius * halfSide,
                                     centre.y + std::sin (p.angle) * p.radius * halfSide);

        // All the points of a paint form one connected subpath, joining one analysis's batch to
        // the next.
        if (started)
            line.lineTo (position);
        else
            line.startNewSubPath (position);

        started = true;
    });

    g.setColour (colours.trace);
    g.strokePath (line, PathStrokeType (1.0f));
}

} // namespace juce::tesk
