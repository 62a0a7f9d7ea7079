#pragma once

// The background and the four section panels. All of them are cut from one face (the chassis
// with everything that is visible in every view printed on it), so that a panel lies over the
// background without a seam; each panel then adds its own section's captions and scales.

#include <juce_graphics/juce_graphics.h>

namespace Artwork
{
    /** The chassis with every caption of the controls that are visible in every view. */
    juce::Image drawCommonFace();

    /** background_png: the common face with the output section's captions, 1700 x 1326. */
    juce::Image drawBackground (const juce::Image& commonFace);

    /** The panels, each cut from the common face at its rectangle: 1700 x 576, 551, 540, 539. */
    juce::Image drawMainBackground (const juce::Image& commonFace);
    juce::Image drawHeadsBackground (const juce::Image& commonFace);
    juce::Image drawTapeBackground (const juce::Image& commonFace);
    juce::Image drawMotorBackground (const juce::Image& commonFace);
}
