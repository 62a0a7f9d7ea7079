#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Drawing of the editor's embedded pictures: a whole picture, or one frame of a strip whose
    frames are stacked top to bottom, always scaled into a component's whole area. */
namespace ImageStrip
{
    /** The picture decoded from PNG bytes, or taken from juce::ImageCache, which keys it by the
        bytes' address; an invalid image when the bytes do not decode. */
    std::unique_ptr<juce::Image> load (const void* pngData, size_t numBytes);

    /** The frame of a 128-frame knob strip for a value in [minimum, maximum]: the value's
        proportion times 127, rounded half up. */
    int knobFrame (double value, double minimum, double maximum);

    /** The frame of the heads picture for the decimal code 100 x head 1 + 10 x head 2 + head 3
        (1 for a head that is on); 0 for any code that is not one of the eight combinations. */
    int tapsFrame (int headsCode);

    /** Draws frame `frame` of a strip of `numFrames` stacked frames scaled into `area`. An
        invalid picture draws nothing. */
    void drawStackedFrame (juce::Graphics&, const juce::Image& strip, int frame, int numFrames,
                           juce::Rectangle<int> area);
}
