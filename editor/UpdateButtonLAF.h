#pragma once

#include "editor/FontAwesomeIcons.h"

namespace juce::tesk
{

/** The look of the editor's update button: the update icon in one colour, turned a little
    further at every paint, so that the owner's regular repaints make it spin. The same in every
    button state. */
class UpdateButtonLAF : public LookAndFeel_V4,
                        public FontAwesomeIcons
{
public:
    /** Radians the icon turns per paint. */
    static constexpr float step = 0.2f;
    /** A full turn in single precision; the angle wraps when it reaches it. */
    static constexpr float fullTurn = 6.2831855f;

    explicit UpdateButtonLAF (Colour iconColour);
    ~UpdateButtonLAF() override;

    void drawToggleButton (Graphics&, ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    /** The icon's current rotation in radians, 0 <= angle < fullTurn. */
    float getAngle() const noexcept { return angle; }

private:
    Colour iconColour;
    float angle = 0.0f;
    AffineTransform baseTransform;
    Path iconPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateButtonLAF)
};

} // namespace juce::tesk
