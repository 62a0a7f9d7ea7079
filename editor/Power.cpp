/*
 * Loads the two-frame switch picture once per look and paints the button's toggle state, frame 1
 * when on and frame 0 when off.
 */
#include "editor/Power.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

Power::Power()
    : Power (DriftOwlResources::power_png, (size_t) DriftOwlResources::power_pngSize)
{
}

Power::Power (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

Power::~Power() = default;

void Power::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    ImageStrip::drawStackedFrame (g, *image, button.getToggleState() ? 1 : 0, 2, button.getLocalBounds());
}
