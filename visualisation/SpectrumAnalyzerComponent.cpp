/*
 * Turns each channel's newest audio window into a dB spectrum during analysis and, at each paint,
 * resamples the newest stored spectrum onto the display points. analyseAudio writes one spectrum
 * of N / 2 + 1 bins per call into each channel's history ring. updateSpectrum reads that spectrum
 * back into spectrumFrame, derives slopes from it, asks pointValue for each point's value and
 * passes it through that point's envelope into levels. Nothing is analysed until
 * allocateHistoryBuffers has set fftSize, and updateSpectrum does nothing until startRefreshTimer
 * has sized spectrumFrame to the same N.
 */
#include "visualisation/SpectrumAnalyzerComponent.h"

#include <cmath>

namespace juce::tesk
{

SpectrumAnalyzerComponent::SpectrumAnalyzerComponent (int numChannelsToUse, const SpectrumSettings& settingsToUse)
    : AudioVisualisationComponent (numChannelsToUse),
      spectrumSettings (sanitised (settingsToUse))
{
    sizePoints();
}

SpectrumAnalyzerComponent::~SpectrumAnalyzerComponent()
{
    detachFromMasterClock();
    stopDisplay();
    stopAnalysis();
}

SpectrumAnalyzerComponent::SpectrumSettings SpectrumAnalyzerComponent::sanitised (SpectrumSettings s)
{
    // At least two points, so the divisions by numPoints - 1 never divide by zero; a lowest
    // frequency of at least 1 Hz keeps the log of the frequency ratio finite.
    s.numPoints = jmax (2, s.numPoints);
    s.minFrequency = jmax (1.0f, s.minFrequency);
    s.maxFrequency = jmax (s.minFrequency * 1.001f, s.maxFrequency);

    // The negated comparison also sends a NaN bound here; equal bounds of -100 become -100 .. -99,
    // so the decibel range the line display divides by is never zero.
    if (! (s.maxDecibels > s.minDecibels))
        s.maxDecibels = s.minDecibels + 1.0f;

    return s;
}

void SpectrumAnalyzerComponent::sizePoints()
{
    numPoints = numComputedPoints = spectrumSettings.numPoints;
    minFrequency = spectrumSettings.minFrequency;
    maxFrequency = spectrumSettings.maxFrequency;

    xPositions.resize (numPoints);

    // Spread evenly from 0 to 1: with 256 points, 0, 1/255, ..., 1.
    for (int j = 0; j < numPoints; ++j)
        xPositions.set (j, (float) j / (float) (numPoints - 1));

    levels.resize (numChannels);

    for (auto& channelLevels : levels)
    {
        channelLevels.resize (numPoints);
        channelLevels.fill (silenceDb);
    }

    // One envelope per point: grown to numPoints, then any surplus left by a larger earlier
    // setting is removed.
    while (pointEnvelopes.size() < numPoints)
        pointEnvelopes.add (new BallisticsEnvelope());

    pointEnvelopes.removeRange (numPoints, pointEnvelopes.size());
}

void SpectrumAnalyzerComponent::setSpectrumSettings (const SpectrumSettings& newSettings)
{
    // The settings and point arrays change under spectrumLock with the display stopped; the
    // display starts again only if it was running before.
    const auto displayWasRunning = isDisplayRunning();
    stopDisplay();

    {
        const ScopedLock sl (spectrumLock);
        spectrumSettings = sanitised (newSettings);
        sizePoints();
    }

    if (displayWasRunning)
        startDisplay();
}

SpectrumAnalyzerComponent::SpectrumSettings SpectrumAnalyzerComponent::getSpectrumSettings() const
{
    const ScopedLock sl (spectrumLock);
    return spectrumSettings;
}

int SpectrumAnalyzerComponent::getHistoryRingWindow (int channel) const
{
    const ScopedLock sl (analysisLock);
    // A channel out of range reads 0.
    return isPositiveAndBelow (channel, (int) historyRings.size()) ? historyRings[(size_t) channel]->window.load() : 0;
}

//==============================================================================
void SpectrumAnalyzerComponent::allocateHistoryBuffers()
{
    // settingsLock is taken before analysisLock.
    const ScopedLock sl (settingsLock);
    const ScopedLock analysis (analysisLock);

    // The analysis window is an eighth of the audio ring.
    const auto windowLength = audioRings.empty() ? 1 : audioRings.front()->capacity / 8;

    // prepare returns true only when the size changes, so fftSize and the scratch row are updated
    // only then.
    if (transform.prepare (windowLength))
    {
        fftSize = transform.getSize();
        analysisLevels.setSize (1, transform.getNumBins());
    }

    const auto bins = transform.getNumBins();
    // Room for eight whole spectra of N / 2 + 1 bins: with N = 1024, 8 * 512 + 8 = 4104 = 8 * 513.
    const auto capacity = spectraKept * (fftSize / 2) + spectraKept;

    // Every history ring is replaced, which drops spectra stored at a previous size.
    for (auto& ring : historyRings)
        ring = std::make_unique<SampleRing> (capacity, bins);

    if (historyBuffer.getNumSamples() != capacity || historyBuffer.getNumChannels() != numChannels)
        historyBuffer.setSize (numChannels, capacity);
}

void SpectrumAnalyzerComponent::resetAnalysis()
{
    for (auto& ring : historyRings)
    {
        // A read guard equal to the capacity is the value a finished read leaves, so no part of
        // the ring is held back.
        ring->writePos = 0;
        ring->readGuard = ring->capacity;
    }

    for (int c = 0; c < historyBuffer.getNumChannels(); ++c)
        FloatVectorOperations::fill (historyBuffer.getWritePointer (c), silenceDb, historyBuffer.getNumSamples());
}

void SpectrumAnalyzerComponent::analyseAudio()
{
    AudioVisualisationComponent::analyseAudio();

    // There is no transform before the first allocateHistoryBuffers.
    if (fftSize == 0)
        return;

    const auto channels = jmin ((int) audioRings.size(), (int) historyRings.size());

    for (int i = 0; i < channels; ++i)
    {
        auto& ring = *audioRings[(size_t) i];

        // Cleared first so that samples past a short window stay zero, padding it to N.
        transform.clearInput();
        const auto length = readNewestWindow (ring, audioBuffer, i, transform.getInput(), ring.capacity / 8);

        // One scratch row serves every channel, because each spectrum is copied into its ring
        // before the next one is computed.
        auto* bins = analysisLevels.getWritePointer (0);
        transform.computeLevels (length, bins, floorDb);
        writeToRing (*historyRings[(size_t) i], historyBuffer, i, bins, transform.getNumBins());
    }
}

//==============================================================================
void SpectrumAnalyzerComponent::startRefreshTimer()
{
    AudioVisualisationComponent::startRefreshTimer();

    const auto visualisation = getVisualisationSettings();
    // The frame and slopes hold N / 2 + 1 bins, the size updateSpectrum checks before it reads.
    const auto bins = fftSize / 2 + 1;

    spectrumFrame.setSize (1, bins);
    slopes.setSize (1, bins);
    spectrumFrame.clear();
    slopes.clear();

    for (auto* envelope : pointEnvelopes)
    {
        envelope->setAttackTime (visualisation.attackMs);
        envelope->setReleaseTime (visualisation.releaseMs);
        // The envelopes step once per refresh, so they run at the refresh rate (at least 1 Hz)
        // with at least one channel.
        envelope->prepare ((double) jmax (1, visualisation.refreshRateHz), jmax (1, numChannels));
        envelope->reset (silenceDb);
    }
}

void SpectrumAnalyzerComponent::resetDisplay()
{
    for (auto* envelope : pointEnvelopes)
        envelope->reset (silenceDb);

    for (auto& channelLevels : levels)
        channelLevels.fill (silenceDb);
}

void SpectrumAnalyzerComponent::paintVisualisation (Graphics& g)
{
    updateSpectrum();
    paintSpectrum (g);
}

//==============================================================================
float SpectrumAnalyzerComponent::pointValue (int lo, int hi, double d) const noexcept
{
    const auto half = fftSize / 2;
    const auto* frame = spectrumFrame.getReadPointer (0);

    // lo and hi are the bins below the band's lower and upper edges; at most one bin boundary
    // inside the band means the points are denser than the bins there.
    if (hi == lo || hi == lo + 1)
    {
        // Between two bins: cubic Hermite through them with central-difference slopes. A point
        // at or past the last bin (a frequency at or above half the sample rate) reads that bin.
        auto t = (float) (d - lo);

        // With t = 1 the polynomial equals frame[lo + 1], so such a point reads bin N / 2 exactly.
        if (d >= (double) half)
        {
            lo = half - 1;
            t = 1.0f;
        }

        const auto a = frame[lo];
        const auto diff = frame[lo + 1] - a;
        const auto k = slopes.getReadPointer (0)[lo];
        const auto l = slopes.getReadPointer (0)[lo + 1];
        return (((k + l - 2.0f * diff) * t + (3.0f * diff - 2.0f * k - l)) * t + k) * t + a;
    }

    auto value = silenceDb;

    // Otherwise the loudest bin above lo up to hi, limited to the last bin: lo = 10 and hi = 14
    // read bins 11 to 14.
    for (int bin = lo + 1; bin <= jmin (hi, half); ++bin)
        value = jmax (value, frame[bin]);

    return value;
}

void SpectrumAnalyzerComponent::updateSpectrum()
{
    const auto rate = sampleRate.load();
    const auto half = fftSize / 2;

    // Nothing happens before a transform exists, a sample rate is known, or startRefreshTimer has
    // sized the frame to the current N.
    if (half < 1 || rate <= 0.0 || spectrumFrame.getNumSamples() != half + 1)
        return;

    auto* frame = spectrumFrame.getWritePointer (0);
    auto* slope = slopes.getWritePointer (0);
    // Neighbouring points differ by a fixed frequency ratio: 20 Hz to 20 kHz over 256 points gives
    // 10^(3/255), about 1.0275.
    const auto ratioLog = std::log10 (maxFrequency / minFrequency) / (float) (numComputedPoints - 1);
    const auto ratio = std::pow (10.0, (double) ratioLog);
    // A point's band reaches halfway, on a log scale, to each of its neighbours.
    const auto lowEdge = std::pow (ratio, -0.5);
    const auto highEdge = std::pow (ratio, 0.5);

    // Bin indices beyond the spectrum are all treated alike, so they are limited before
    // conversion to int (a huge frequency must not overflow it).
    auto binBelow = [half] (double position) { return (int) std::floor (jlimit (0.0, (double) half + 1.0, position)); };

    // Only channels that have both a history ring and a levels row are updated.
    const auto channels = jmin (numChannels, (int) historyRings.size(), levels.size());

    for (int i = 0; i < channels; ++i)
    {
        readNewestWindow (*historyRings[(size_t) i], historyBuffer, i, frame, half + 1);

        // The slopes are rebuilt for each channel because its spectrum overwrites the shared
        // frame; the end bins get a slope of zero.
        slope[0] = slope[half] = 0.0f;

        for (int k = 1; k < half; ++k)
            slope[k] = (frame[k + 1] - frame[k - 1]) * 0.5f;

        // d is the point's fractional bin position, frequency * N / sampleRate: 20 Hz with N =
        // 1024 at 48 kHz gives about 0.427, so both band edges fall below bin 1 and the point
        // interpolates between bins 0 and 1.
        auto d = (double) ((float) fftSize * minFrequency) / rate;

        for (int j = 0; j < numComputedPoints; ++j)
        {
            const auto value = pointValue (binBelow (lowEdge * d), binBelow (highEdge * d), d);
            auto& envelope = *pointEnvelopes.getUnchecked (j);
            // Each envelope keeps one state per channel, selected by i.
            const auto smoothed = envelope.processSample (i, value);
            envelope.snapToZero();

            // The positions do not depend on the channel, so only the first pass writes them.
            if (i == 0)
                xPositions.set (j, (float) j / (float) (numComputedPoints - 1));

            levels.getReference (i).set (j, smoothed);
            d *= ratio;
        }
    }
}

} // namespace juce::tesk
