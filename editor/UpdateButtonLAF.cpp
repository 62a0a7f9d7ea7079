/*
 * Draws the update icon in one colour, turned one step further at each paint, so it spins as often
 * as the button repaints.
 */
#include "editor/UpdateButtonLAF.h"

#include "DriftOwlResources.h"

namespace juce::tesk
{

UpdateButtonLAF::UpdateButtonLAF (Colour colour)
    : iconColour (colour)
{
}

UpdateButtonLAF::~UpdateButtonLAF() = default;

void UpdateButtonLAF::drawToggleButton (Graphics& g, ToggleButton& button, bool, bool)
{
    // Wraps by subtraction: for example, 6.2 plus 0.2 gives 6.4, which becomes about 0.117.
    angle += step;

    if (angle >= fullTurn)
        angle -= fullTurn;

    const auto w = (float) button.getWidth(), h = (float) button.getHeight();

    // Rebuilt from the stored shape at each paint, so that transforms never accumulate.
    iconPath.loadPathFromData (DriftOwlResources::update_icon_path, (size_t) DriftOwlResources::update_icon_pathSize);
    // Fitted with a 2-pixel margin and kept in proportion, then turned about the button's centre.
    iconPath.applyTransform (iconPath.getTransformToScaleToFit (2.0f, 2.0f, w - 4.0f, h - 4.0f, true));
    iconPath.applyTransform (baseTransform.followedBy (AffineTransform::rotation (angle, w * 0.5f, h * 0.5f)));

    g.setColour (iconColour);
    g.fillPath (iconPath);
    iconPath.clear();
}

} // namespace juce::tesk
