#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** A strip of equal frames in one image, frames one below the other or side by side. */
struct FilmstripFrame
{
    Image filmstrip;
    int frameWidth = 0, frameHeight = 0;
    /** Drawing scale of a frame. */
    float frameScale = 1.0f;
    bool framesStackedVertically = true;

    /** Frames the image holds whole. */
    int getNumFramesInImage() const noexcept;

    /** Where frame k lands in target: centred at frame size times the scale (rounded to the
        nearest pixel, halves to even). Empty when there is nothing to draw. */
    Rectangle<int> getDestination (Rectangle<int> target) const noexcept;

    /** Draws frame k centred in target. k is limited to the frames the image holds; an empty
        image or a frame without size draws nothing. */
    void draw (Graphics&, int k, Rectangle<int> target) const;
};

} // namespace juce::tesk
