/*
 * Draws each small rotary slider as one frame of its own 128-frame strip, loaded once when the
 * look is made, with the frame picked from the slider's value and range.
 */
#include "editor/LittleKnob.h"

#include "editor/ImageStrip.h"

#include "DriftOwlResources.h"

namespace
{
    // Must match the strip's frame count and the 0 to 127 range knobFrame returns.
    constexpr int knobFrames = 128;
}

LittleKnob::LittleKnob()
    : LittleKnob (DriftOwlResources::little_knob_png, (size_t) DriftOwlResources::little_knob_pngSize)
{
}

LittleKnob::LittleKnob (const void* pngData, size_t numBytes)
    : image (ImageStrip::load (pngData, numBytes))
{
}

LittleKnob::~LittleKnob() = default;

void LittleKnob::drawRotarySlider (juce::Graphics& g, int, int, int, int, float, float, float, juce::Slider& slider)
{
    // Done on every paint, so the text box goes whatever style the slider had.
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    const auto frame = ImageStrip::knobFrame (slider.getValue(), slider.getMinimum(), slider.getMaximum());
    ImageStrip::drawStackedFrame (g, *image, frame, knobFrames, slider.getLocalBounds());
}
