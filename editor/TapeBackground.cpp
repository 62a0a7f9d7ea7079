/*
 * A component that paints one PNG, either embedded or given as bytes, over its whole bounds.
 */
#include "editor/TapeBackground.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

TapeBackground::TapeBackground()
    : TapeBackground (DriftOwlResources::tape_background_png, (size_t) DriftOwlResources::tape_background_pngSize)
{
}

TapeBackground::TapeBackground (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

TapeBackground::~TapeBackground() = default;

void TapeBackground::paint (juce::Graphics& g)
{
    // Frame 0 of a strip of one frame, so the whole image.
    ImageStrip::drawStackedFrame (g, *image, 0, 1, getLocalBounds());
}
