/*
 * Paints the frame of the tape-heads picture for the current heads code, which
 * ImageStrip::tapsFrame maps to a frame index.
 */
#include "editor/Taps.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

namespace
{
    // One frame per on/off combination of three heads: 2 x 2 x 2.
    constexpr int tapsFrames = 8;
}

Taps::Taps()
    : Taps (DriftOwlResources::taps_png, (size_t) DriftOwlResources::taps_pngSize)
{
}

Taps::Taps (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

Taps::~Taps() = default;

void Taps::paint (juce::Graphics& g)
{
    ImageStrip::drawStackedFrame (g, *image, ImageStrip::tapsFrame (headsCode), tapsFrames, getLocalBounds());
}
