#pragma once

#include "editor/FontAwesomeIcons.h"

namespace juce::tesk
{

/** The look of the update overlay's don't-ask box: a thin outline and, when ticked, a check
    glyph. Text, hover and pressed states are not drawn. */
class DontAskLAF : public LookAndFeel_V4,
                   public FontAwesomeIcons
{
public:
    DontAskLAF();
    ~DontAskLAF() override;

    void drawToggleButton (Graphics&, ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** The integer rectangle of the check glyph in a box of the given size. */
    static Rectangle<int> checkArea (Rectangle<int> box);
};

} // namespace juce::tesk
