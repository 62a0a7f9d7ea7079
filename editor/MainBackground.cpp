/*
 * Loads the main picture, embedded or from given PNG bytes, once at construction and paints it as
 * a one-frame strip stretched over the component.
 */
#include "editor/MainBackground.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

MainBackground::MainBackground()
    : MainBackground (DriftOwlResources::main_background_png, (size_t) DriftOwlResources::main_background_pngSize)
{
}

MainBackground::MainBackground (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

MainBackground::~MainBackground() = default;

void MainBackground::paint (juce::Graphics& g)
{
    ImageStrip::drawStackedFrame (g, *image, 0, 1, getLocalBounds());
}
