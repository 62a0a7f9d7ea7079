/*
 * Reduces incoming audio to minimum/maximum pairs, one pair per samplesPerPoint samples, and draws
 * them as a scrolling band per channel. On the audio thread pushChannelBlock folds samples into
 * per-channel running extremes and a fractional countdown that carry over between blocks, then
 * writes each finished pair into ring i's storage channels 2i and 2i + 1. analyseAudio copies each
 * ring's newest window into displayMinima and displayMaxima, which paintVisualisation draws.
 * allocateHistoryBuffers sizes those display buffers from windowPoints, which allocateAudioBuffers
 * sets.
 */
#include "visualisation/MinMaxWaveformComponent.h"

namespace juce::tesk
{

MinMaxWaveformComponent::MinMaxWaveformComponent (int numChannelsToUse, float samplesPerPointToUse, bool filled)
    : AudioVisualisationComponent (numChannelsToUse),
      samplesPerPoint (jmax (1.0f, samplesPerPointToUse)),
      fillShapes (filled)
{
    runningMin.allocate ((size_t) jmax (1, numChannels), false);
    runningMax.allocate ((size_t) jmax (1, numChannels), false);
    // A zero countdown makes the first sample after construction or reset close a point on its
    // own.
    pointCountdown.allocate ((size_t) jmax (1, numChannels), true);

    for (int c = 0; c < numChannels; ++c)
    {
        // The sentinel lets any real sample lower the minimum; paint also reads it as a point
        // never written.
        runningMin[c] = noMinimum;
        runningMax[c] = -noMinimum;
    }
}

MinMaxWaveformComponent::~MinMaxWaveformComponent()
{
    // Detaching comes first so that a clock tick cannot reach analysis or paint while these
    // members are torn down.
    detachFromMasterClock();
    stopDisplay();
    stopAnalysis();
    stopAudio();
}

//==============================================================================
void MinMaxWaveformComponent::allocateAudioBuffers()
{
    const ScopedLock sl (settingsLock);

    auto length = settings.windowLength;

    if (settings.windowInMs)
        length *= sampleRate.load() / 1000.0;

    // For example, 10 ms at 48000 Hz is 480 samples; at 100 samples per point that is 4.8, rounded
    // to 5 points, so each ring holds 40.
    const auto window = jmax (2, roundHalfEven (length / samplesPerPoint));

    // Locks follow the base order settings, analysis, audio; holding both of the last two keeps
    // pushes and analysis away from rings being replaced.
    const ScopedLock analysis (analysisLock);
    const RingLock::ScopedLockType audio (audioLock);

    // Ring i keeps its minima in storage channel 2i and its maxima in 2i + 1.
    const auto lengthChanged = audioBuffer.getNumSamples() != 8 * window;
    audioRings.resize ((size_t) numChannels);

    for (auto& ring : audioRings)
        ring = std::make_unique<SampleRing> (8 * window, window);

    audioBuffer.setSize (2 * numChannels, 8 * window, false, true, true);
    windowPoints = window;

    // Only a change of length is reported, so reallocating at the same size does not trigger a
    // resize.
    if (lengthChanged)
        buffersResized = true;
}

void MinMaxWaveformComponent::allocateHistoryBuffers()
{
    AudioVisualisationComponent::allocateHistoryBuffers();

    const ScopedLock analysis (analysisLock);
    displayMinima.setSize (numChannels, windowPoints);
    displayMaxima.setSize (numChannels, windowPoints);
    displayMinima.clear();
    displayMaxima.clear();
}

void MinMaxWaveformComponent::resetAudioBuffers()
{
    AudioVisualisationComponent::resetAudioBuffers();

    // The running extremes and countdown belong to the audio thread's push, so they are reset only
    // under audioLock.
    const RingLock::ScopedLockType audio (audioLock);

    for (int c = 0; c < numChannels; ++c)
    {
        runningMin[c] = noMinimum;
        runningMax[c] = -noMinimum;
        pointCountdown[c] = 0.0f;
    }
}

// Replays the countdown without changing it, so planWrite learns how many points this block will
// produce. With 100.5 samples per point, a zero countdown and 256 samples, points close at samples
// 0, 101 and 201, giving 3.
int MinMaxWaveformComponent::countPoints (int channel, int numSamples) const noexcept
{
    auto countdown = pointCountdown[channel];
    auto points = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        if (countdown <= 0.0f)
        {
            ++points;
            countdown += samplesPerPoint;
        }

        countdown -= 1.0f;
    }

    return points;
}

void MinMaxWaveformComponent::pushChannelBlock (const dsp::AudioBlock<float>& block, int ringIndex, float gain)
{
    if (! isPositiveAndBelow (ringIndex, (int) audioRings.size()) || 2 * ringIndex + 1 >= audioBuffer.getNumChannels())
        return;

    auto& ring = *audioRings[(size_t) ringIndex];
    const auto numSamples = (int) block.getNumSamples();
    // The ring holds points, not samples, so the write is planned with the point count.
    const auto span = ring.planWrite (countPoints (ringIndex, numSamples));
    const auto allowed = span.firstPart + span.wrappedPart;
    auto* minima = audioBuffer.getWritePointer (2 * ringIndex);
    auto* maxima = audioBuffer.getWritePointer (2 * ringIndex + 1);
    const auto* samples = block.getChannelPointer (0);
    auto& lo = runningMin[ringIndex];
    auto& hi = runningMax[ringIndex];
    auto& countdown = pointCountdown[ringIndex];
    auto written = 0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto v = gain * samples[i];
        lo = jmin (lo, v);
        hi = jmax (hi, v);

        if (countdown <= 0.0f)
        {
            // Points past the ring's free space are dropped; the countdown goes on.
            if (written < allowed)
            {
                // Points in the first part follow writePos; the rest wrap to index 0.
                const auto index = written < span.firstPart ? span.start + written : written - span.firstPart;
                storeSample (minima + index, lo);
                storeSample (maxima + index, hi);
                ++written;
            }

            countdown += samplesPerPoint;
            // Each point covers the samples since the previous point, including the one that
            // closed it.
            lo = noMinimum;
            hi = -noMinimum;
        }

        countdown -= 1.0f;
    }

    // The release store in commitWrite publishes the new writePos after all pair stores.
    ring.commitWrite (span);
}

//==============================================================================
void MinMaxWaveformComponent::analyseAudio()
{
    AudioVisualisationComponent::analyseAudio();

    const auto channels = jmin ((int) audioRings.size(), displayMinima.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        auto& ring = *audioRings[(size_t) c];
        const auto span = ring.planRead();
        // Clamped so that a window longer than the display buffers cannot overrun them.
        const auto length = jmin (span.length, displayMinima.getNumSamples());
        const auto* minima = audioBuffer.getReadPointer (2 * c);
        const auto* maxima = audioBuffer.getReadPointer (2 * c + 1);

        // Publishing the window start stops the writer wrapping onto it while the copy runs;
        // resetting to capacity afterwards frees the ring.
        ring.readGuard.store (span.start, std::memory_order_release);

        for (int i = 0; i < length; ++i)
        {
            const auto index = (span.start + i) % ring.capacity;
            displayMinima.setSample (c, i, loadSample (minima + index));
            displayMaxima.setSample (c, i, loadSample (maxima + index));
        }

        ring.readGuard.store (ring.capacity, std::memory_order_release);
    }
}

void MinMaxWaveformComponent::resetDisplay()
{
    displayMinima.clear();
    displayMaxima.clear();
}

void MinMaxWaveformComponent::paintVisualisation (Graphics& g)
{
    const auto width = (float) currentWidth.load();
    const auto height = (float) currentHeight.load();
    const auto points = displayMinima.getNumSamples();

    g.fillAll (background);

    if (numChannels < 1 || points < 2 || width < 1.0f || height < 1.0f)
        return;

    const auto strip = height / (float) numChannels;
    // Dividing by points - 1 puts the last point on the right edge; points < 2 was returned early,
    // which avoids dividing by zero.
    const auto step = width / (float) (points - 1);
    g.setColour (traceColour);

    for (int c = 0; c < jmin (numChannels, displayMinima.getNumChannels()); ++c)
    {
        const auto centre = strip * ((float) c + 0.5f);
        const auto scale = strip * 0.5f;
        // A point not yet written keeps its reset values: it is drawn at the centre line.
        auto y = [&] (float v) { return centre - jlimit (-1.0f, 1.0f, std::abs (v) >= noMinimum ? 0.0f : v) * scale; };
        Path shape;

        // The outline runs along the maxima left to right, then back along the minima, and closes
        // into one band.
        shape.startNewSubPath (0.0f, y (displayMaxima.getSample (c, 0)));

        for (int i = 1; i < points; ++i)
            shape.lineTo ((float) i * step, y (displayMaxima.getSample (c, i)));

        for (int i = points - 1; i >= 0; --i)
            shape.lineTo ((float) i * step, y (displayMinima.getSample (c, i)));

        shape.closeSubPath();

        if (fillShapes)
            g.fillPath (shape);
        else
            g.strokePath (shape, PathStrokeType (1.0f));
    }
}

} // namespace juce::tesk
