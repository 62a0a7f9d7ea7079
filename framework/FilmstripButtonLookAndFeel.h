#pragma once

#include "framework/FilmstripFrame.h"

namespace juce::tesk
{

/** Draws a button as one of the first two frames of a filmstrip: frame 1 while the toggle
    state is on (off when invertState is set) or, for the background of a button that is not
    toggled, while it is held down; frame 0 otherwise. The frame is centred in the button.
    Constructed from the strip and its frame size; the members may be changed afterwards
    (message thread). */
class FilmstripButtonLookAndFeel : public LookAndFeel_V4
{
public:
    FilmstripButtonLookAndFeel (Image strip, int frameWidthInImage, int frameHeightInImage,
                                float scale = 1.0f, bool stackedVertically = true, bool invert = false);

    void drawButtonBackground (Graphics&, Button&, const Colour& background, bool highlighted, bool down) override;
    void drawToggleButton (Graphics&, ToggleButton&, bool highlighted, bool down) override;

    /** The frame a button shows: 1 when its toggle state differs from invertState, else 1
        while down (when that counts), else 0. */
    int frameFor (bool toggleState, bool down, bool downCounts) const noexcept;

    FilmstripFrame strip;
    /** The toggle state is read inverted. */
    bool invertState = false;
};

} // namespace juce::tesk
