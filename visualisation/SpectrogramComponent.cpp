/*
 * Shows a scrolling spectrogram. Each analysis step turns the newest window of the first audio
 * ring into dB levels and stores them in the next slot of a circular set of spectra. Each paint
 * then rebuilds an image from those spectra, with time running left to right (oldest at the left)
 * and frequency bottom to top. Levels map onto a five-stop colour gradient over the settings' dB
 * range. imageLock guards the settings and the image. When the readout is on, the level under the
 * mouse is recovered by matching the pixel's colour back onto the gradient.
 */
#include "visualisation/SpectrogramComponent.h"

namespace juce::tesk
{

namespace
{
    /** The image's distance from the component's left, top and right edges, and from its bottom. */
    constexpr int edge = 20;
    // The larger bottom edge leaves room for the frequency and decibel range text under the image.
    constexpr int bottomEdge = 40;
}

SpectrogramComponent::SpectrogramComponent (const SpectrogramSettings& s)
    : AudioVisualisationComponent (1),
      spectrogramSettings (s)
{
    // The stops run from black at the lowest level to white at the highest; colourForLevel and
    // levelForColour both go through this gradient, so readouts invert exactly what is drawn.
    gradient.addColour (0.0, Colours::black);
    gradient.addColour (0.3, Colour (0xff4b1a7a));
    gradient.addColour (0.6, Colour (0xffd8303a));
    gradient.addColour (0.85, Colour (0xfff7d13b));
    gradient.addColour (1.0, Colours::white);
}

SpectrogramComponent::~SpectrogramComponent()
{
    detachFromMasterClock();
    stopDisplay();
    stopAnalysis();
}

void SpectrogramComponent::setSpectrogramSettings (const SpectrogramSettings& s)
{
    const auto analysisWasRunning = isAnalysisRunning();
    // Settings are only replaced while analysis is stopped, and analysis resumes afterwards only
    // if it was running before.
    stopAnalysis();

    {
        const ScopedLock sl (imageLock);
        spectrogramSettings = s;
        spectrogramSettings.numSpectra = jmax (1, s.numSpectra);

        // The negated test also catches NaN. An empty or inverted dB range is widened to one
        // decibel, so -80 .. -80 becomes -80 .. -79 and colourForLevel never divides by zero.
        if (! (spectrogramSettings.maxDecibels > spectrogramSettings.minDecibels))
            spectrogramSettings.maxDecibels = spectrogramSettings.minDecibels + 1.0f;
    }

    if (analysisWasRunning)
        startAnalysis();
}

SpectrogramComponent::SpectrogramSettings SpectrogramComponent::getSpectrogramSettings() const
{
    const ScopedLock sl (imageLock);
    return spectrogramSettings;
}

Rectangle<int> SpectrogramComponent::getImageArea() const noexcept
{
    // The image is inset 20 pixels left, top and right, and 40 at the bottom. For example, 400 x
    // 300 gives a 360 x 240 image at (20, 20).
    return { edge, edge, jmax (0, currentWidth.load() - 2 * edge), jmax (0, currentHeight.load() - edge - bottomEdge) };
}

//==============================================================================
void SpectrogramComponent::allocateHistoryBuffers()
{
    AudioVisualisationComponent::allocateHistoryBuffers();

    const ScopedLock analysis (analysisLock);
    // The window is an eighth of the first ring's capacity, e.g. 8192 gives 1024, or 1 when there
    // is no ring. spectra keeps one channel per stored spectrum, each one bin wide per sample.
    const auto windowLength = audioRings.empty() ? 1 : audioRings.front()->capacity / 8;
    transform.prepare (windowLength);
    spectra.setSize (jmax (1, spectrogramSettings.numSpectra), transform.getNumBins());
}

void SpectrogramComponent::resetAnalysis()
{
    AudioVisualisationComponent::resetAnalysis();

    // Slots are filled with the minimum level, so columns not yet analysed show the gradient's
    // lowest colour.
    for (int s = 0; s < spectra.getNumChannels(); ++s)
        FloatVectorOperations::fill (spectra.getWritePointer (s), spectrogramSettings.minDecibels, spectra.getNumSamples());

    // -1 means no spectrum yet; paintVisualisation skips redrawing until the first one arrives.
    newestSpectrum = -1;
    spectraStored = 0;
}

void SpectrogramComponent::analyseAudio()
{
    AudioVisualisationComponent::analyseAudio();

    if (audioRings.empty() || transform.getSize() == 0 || spectra.getNumChannels() < 1)
        return;

    auto& ring = *audioRings.front();
    transform.clearInput();
    const auto length = readNewestWindow (ring, audioBuffer, 0, transform.getInput(), ring.capacity / 8);

    // Advances round the circle, overwriting the oldest slot. With 100 slots, the slot after 99 is
    // 0.
    newestSpectrum = (newestSpectrum + 1) % spectra.getNumChannels();
    spectraStored = jmin (spectraStored + 1, spectra.getNumChannels());
    // Levels of 20 log10 of the magnitude, i.e. 10 log10 of the power, never below -100 dB.
    constexpr float floorDb = -100.0f;
    transform.computeLevels (length, spectra.getWritePointer (newestSpectrum), floorDb);
}

void SpectrogramComponent::resetDisplay()
{
    const ScopedLock sl (imageLock);
    image = {};

    if (spectrogramSettings.readoutOn)
        readoutDb = noReadingDb;
}

//==============================================================================
Colour SpectrogramComponent::colourForLevel (float db) const
{
    // For example, with a range of -100 to 0 dB, -25 dB gives 0.75. Levels outside the range are
    // clamped to the end colours.
    const auto proportion = (db - spectrogramSettings.minDecibels) / (spectrogramSettings.maxDecibels - spectrogramSettings.minDecibels);
    return gradient.getColourAtPosition (jlimit (0.0, 1.0, (double) proportion));
}

float SpectrogramComponent::levelForColour (Colour colour) const
{
    // Positions 0, 0.001 .. 1 of the gradient; the closest colour gives the level.
    constexpr int steps = 1000;
    auto best = 0;
    auto bestDistance = std::numeric_limits<int>::max();

    // Samples 1001 gradient positions and keeps the first one closest in squared RGB distance. The
    // readout's resolution is therefore a thousandth of the dB range, and a clamped colour reads
    // back as the nearer end.
    for (int i = 0; i <= steps; ++i)
    {
        const auto c = gradient.getColourAtPosition ((double) i / steps);
        const auto dr = (int) c.getRed() - (int) colour.getRed();
        const auto dg = (int) c.getGreen() - (int) colour.getGreen();
        const auto db = (int) c.getBlue() - (int) colour.getBlue();
        const auto distance = dr * dr + dg * dg + db * db;

        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }

    return spectrogramSettings.minDecibels
         + (float) best / steps * (spectrogramSettings.maxDecibels - spectrogramSettings.minDecibels);
}

float SpectrogramComponent::rowLevel (const float* spectrum, int row, int rows) const noexcept
{
    const auto rate = sampleRate.load();
    const auto bins = transform.getNumBins();

    if (rate <= 0.0 || bins < 2 || rows < 1)
        return spectrogramSettings.minDecibels;

    const auto lo = (double) spectrogramSettings.minFrequency;
    const auto hi = (double) spectrogramSettings.maxFrequency;
    // Rows are evenly spaced in frequency, the top row at the highest.
    const auto rowStep = rows > 1 ? (hi - lo) / (rows - 1) : 0.0;
    // For example, with 10 kHz at the top, a transform size of 1024 and a 48 kHz rate, the top row
    // reads bin round(10000 * 1024 / 48000) = 213.
    const auto binsPerHz = (double) transform.getSize() / rate;
    const auto frequency = hi - row * rowStep;
    auto binAt = [&] (double f) { return jlimit (0, bins - 1, (int) std::lround (f * binsPerHz)); };

    if (! spectrogramSettings.banded)
        return spectrum[binAt (frequency)];

    auto level = noReadingDb;
    // Banded rows take the loudest bin within half a row step either side. Because first never
    // exceeds last, at least one bin is always read.
    const auto first = binAt (frequency - 0.5 * rowStep), last = binAt (frequency + 0.5 * rowStep);

    for (int k = first; k <= last; ++k)
        level = jmax (level, spectrum[k]);

    return level;
}

void SpectrogramComponent::redrawImage()
{
    const auto area = getImageArea();

    if (area.isEmpty())
    {
        image = {};
        return;
    }

    // The image is reallocated only when the area changes size; otherwise every pixel is rewritten
    // in place.
    if (image.getWidth() != area.getWidth() || image.getHeight() != area.getHeight())
        image = Image (Image::RGB, area.getWidth(), area.getHeight(), true);

    const auto count = spectra.getNumChannels();
    const auto columns = image.getWidth(), rows = image.getHeight();
    const Image::BitmapData pixels (image, Image::BitmapData::writeOnly);

    for (int j = 0; j < columns; ++j)
    {
        // Column j shows a spectrum in proportion to j, the oldest kept at the left.
        const auto age = count - 1 - (j * count) / columns;
        // The doubled modulo keeps the index non-negative. For example, newest 3 with age 99 gives
        // (-96 % 100 + 100) % 100 = 4.
        const auto index = ((newestSpectrum - age) % count + count) % count;
        const auto* spectrum = spectra.getReadPointer (index);

        for (int k = 0; k < rows; ++k)
            pixels.setPixelColour (j, k, colourForLevel (rowLevel (spectrum, k, rows)));
    }
}

void SpectrogramComponent::paintVisualisation (Graphics& g)
{
    g.fillAll (Colour (0xff0c0e12));

    const auto area = getImageArea();

    {
        const ScopedLock sl (imageLock);

        // The image is rebuilt on every paint under imageLock, so it always reflects the current
        // spectra and settings.
        if (spectra.getNumChannels() > 0 && newestSpectrum >= 0)
            redrawImage();

        if (image.isValid())
            g.drawImageAt (image, area.getX(), area.getY());
    }

    g.setColour (Colour (0xffc0c4cc));
    g.setFont (12.0f);
    const auto s = getSpectrogramSettings();
    // The range text sits 4 pixels below the image, inside the bottom edge.
    const auto labels = Rectangle<int> (area.getX(), area.getBottom() + 4, area.getWidth(), 16);
    g.drawText ("Hz " + String (s.minFrequency, 0) + " .. " + String (s.maxFrequency, 0), labels, Justification::centredLeft, false);
    g.drawText ("dB " + String (s.minDecibels, 0) + " .. " + String (s.maxDecibels, 0), labels, Justification::centredRight, false);
}

//==============================================================================
void SpectrogramComponent::mouseMove (const MouseEvent& e)
{
    if (! spectrogramSettings.readoutOn)
        return;

    // It only tries the lock, so moving the mouse never waits on a paint or settings change in
    // progress.
    const ScopedTryLock sl (imageLock);
    const auto area = getImageArea();
    const auto p = e.getPosition() - area.getPosition();

    // Busy or outside the image: no reading.
    if (! sl.isLocked() || ! image.isValid() || ! image.getBounds().contains (p))
    {
        readoutDb = noReadingDb;
        return;
    }

    // The level is read back from the drawn colour rather than the stored spectra, so it matches
    // what is on screen.
    readoutDb = levelForColour (image.getPixelAt (p.x, p.y));
}

void SpectrogramComponent::mouseExit (const MouseEvent&)
{
    if (spectrogramSettings.readoutOn)
        readoutDb = noReadingDb;
}

} // namespace juce::tesk
