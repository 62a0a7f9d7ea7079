/*
 * Picks frame 0 or 1 of a filmstrip from a button's toggle and press state and draws it centred in
 * the button's bounds.
 */
#include "framework/FilmstripButtonLookAndFeel.h"

namespace juce::tesk
{

FilmstripButtonLookAndFeel::FilmstripButtonLookAndFeel (Image image, int frameWidthInImage, int frameHeightInImage,
                                                        float scale, bool stackedVertically, bool invert)
    : strip { std::move (image), frameWidthInImage, frameHeightInImage, scale, stackedVertically },
      invertState (invert)
{
}

int FilmstripButtonLookAndFeel::frameFor (bool toggleState, bool down, bool downCounts) const noexcept
{
    // A toggle state that differs from invertState wins over the press: with invertState set, a
    // button that is off shows frame 1 whether pressed or not.
    if (toggleState != invertState)
        return 1;

    return downCounts && down ? 1 : 0;
}

void FilmstripButtonLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour&, bool, bool down)
{
    // For a button's background a press also shows frame 1; the colour and highlight are ignored.
    strip.draw (g, frameFor (button.getToggleState(), down, true), button.getLocalBounds());
}

void FilmstripButtonLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool down)
{
    // Toggle buttons ignore the press, so only their state chooses the frame.
    strip.draw (g, frameFor (button.getToggleState(), down, false), button.getLocalBounds());
}

} // namespace juce::tesk
