#pragma once

// The controls' image strips, each frame drawn in the design units of its control's rectangle.

#include <juce_graphics/juce_graphics.h>

namespace Artwork
{
    /** 128 frames of 97 x 97 px, stacked, minimum to maximum: the large knob. */
    juce::Image drawKnobStrip();

    /** 128 frames of 98 x 98 px, stacked: the small knob of the sections. */
    juce::Image drawLittleKnobStrip();

    /** 2 frames of 92 x 120 px, off above on: the lever switch of the tabs and parameter switches. */
    juce::Image drawSwitchPicture();

    /** 2 frames of 101 x 103 px, off above on: the lit power push button. */
    juce::Image drawPowerPicture();

    /** 8 frames of 586 x 230 px, one per combination of heads that are on. */
    juce::Image drawTapsPicture();

    /** The heads that are on in each frame of the heads picture, in frame order. */
    struct HeadsOn { bool head1, head2, head3; };
    HeadsOn headsOnInTapsFrame (int frame);
}
