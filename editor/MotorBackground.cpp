/*
 * Loads the motor picture, embedded or from given PNG bytes, once at construction and paints it as
 * a one-frame strip stretched over the component.
 */
#include "editor/MotorBackground.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

MotorBackground::MotorBackground()
    : MotorBackground (DriftOwlResources::motor_background_png, (size_t) DriftOwlResources::motor_background_pngSize)
{
}

MotorBackground::MotorBackground (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

MotorBackground::~MotorBackground() = default;

void MotorBackground::paint (juce::Graphics& g)
{
    ImageStrip::drawStackedFrame (g, *image, 0, 1, getLocalBounds());
}
