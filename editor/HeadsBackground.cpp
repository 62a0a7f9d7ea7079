/*
 * Loads the heads picture, embedded or from given PNG bytes, once at construction and paints it as
 * a one-frame strip stretched over the component.
 */
#include "editor/HeadsBackground.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

HeadsBackground::HeadsBackground()
    : HeadsBackground (DriftOwlResources::heads_background_png, (size_t) DriftOwlResources::heads_background_pngSize)
{
}

HeadsBackground::HeadsBackground (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

HeadsBackground::~HeadsBackground() = default;

void HeadsBackground::paint (juce::Graphics& g)
{
    ImageStrip::drawStackedFrame (g, *image, 0, 1, getLocalBounds());
}
