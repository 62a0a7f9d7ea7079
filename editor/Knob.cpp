/*
 * Draws each rotary slider as one frame of the knob strip, which the look loads once, chosen from
 * the slider's value by ImageStrip::knobFrame.
 */
#include "editor/Knob.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

namespace
{
    // Must match the strip's frame count and the 0 to 127 range knobFrame returns.
    constexpr int numFrames = 128;
}

Knob::Knob()
    : Knob (DriftOwlResources::knob_png, (size_t) DriftOwlResources::knob_pngSize)
{
}

Knob::Knob (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

Knob::~Knob() = default;

void Knob::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider& slider)
{
    // Done on every paint, so the text box goes whatever style the slider had.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    const auto frame = ImageStrip::knobFrame (slider.getValue(), slider.getMinimum(), slider.getMaximum());
    ImageStrip::drawStackedFrame (g, *image, frame, numFrames, slider.getLocalBounds());
}
