/*
 * Draws each channel's smoothed display levels as a stroked line over a filled background, using
 * the points and levels the spectrum base class keeps and the decibel range and line thickness
 * from its settings.
 */
#include "visualisation/SpectrumLineComponent.h"

namespace juce::tesk
{

SpectrumLineComponent::~SpectrumLineComponent()
{
    detachFromMasterClock();
}

void SpectrumLineComponent::setColours (Colour backgroundToUse, Array<Colour> channelColoursToUse)
{
    background = backgroundToUse;
    channelColours = std::move (channelColoursToUse);
    repaint();
}

void SpectrumLineComponent::paintSpectrum (Graphics& g)
{
    const auto width = (float) currentWidth.load();
    const auto height = (float) currentHeight.load();
    const auto spectrum = getSpectrumSettings();
    const auto range = spectrum.maxDecibels - spectrum.minDecibels;

    g.fillAll (background);

    // An empty colour list draws no lines rather than choosing a colour modulo zero.
    if (width < 1.0f || height < 1.0f || channelColours.isEmpty())
        return;

    for (int c = 0; c < levels.size(); ++c)
    {
        Path line;

        for (int j = 0; j < numPoints; ++j)
        {
            // The range is above zero after sanitising; -50 dB in -100 .. 0 gives 0.5, which is
            // mid-height, and levels outside the range sit on the top or bottom edge.
            const auto proportion = jlimit (0.0f, 1.0f, (levels[c][j] - spectrum.minDecibels) / range);
            const Point<float> p (xPositions[j] * (width - 1.0f), (1.0f - proportion) * (height - 1.0f));

            if (j == 0)
                line.startNewSubPath (p);
            else
                line.lineTo (p);
        }

        // Colours repeat across channels: with two colours, a third channel takes the first.
        g.setColour (channelColours[c % channelColours.size()]);
        g.strokePath (line, PathStrokeType (spectrum.lineThickness));
    }
}

} // namespace juce::tesk
