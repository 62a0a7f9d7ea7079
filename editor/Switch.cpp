/*
 * Draws a toggle button as one of two stacked frames of a PNG, either embedded or given as bytes.
 */
#include "editor/Switch.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

Switch::Switch()
    : Switch (DriftOwlResources::switch_png, (size_t) DriftOwlResources::switch_pngSize)
{
}

Switch::Switch (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

Switch::~Switch() = default;

void Switch::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    // On shows frame 1 and off shows frame 0; highlight and press are ignored.
    ImageStrip::drawStackedFrame (g, *image, button.getToggleState() ? 1 : 0, 2, button.getLocalBounds());
}
