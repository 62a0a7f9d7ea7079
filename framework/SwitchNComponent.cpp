/*
 * Holds named positions and a current one, maps pointer heights to positions, and turns clicks
 * into position changes whose listeners are told later. mouseDown picks a target either from
 * getPositionAt or by advancing one position. setCurrentPosition stores the target, repaints and
 * schedules handleAsyncUpdate, which calls each listener that is still registered. Hovering only
 * records which position lies under the pointer for painting. Drawing is left to a look-and-feel
 * of the framework's family.
 */
#include "framework/SwitchNComponent.h"

#include "framework/CustomLookAndFeelGeneral.h"

namespace juce::tesk
{

SwitchNComponent::SwitchNComponent (const StringArray& names)
    : positionNames (names)
{
}

SwitchNComponent::~SwitchNComponent()
{
    // Drops an update that is still queued, so handleAsyncUpdate never runs on a destroyed switch.
    cancelPendingUpdate();
}

String SwitchNComponent::getPositionName (int index) const
{
    return isPositiveAndBelow (index, getNumPositions()) ? positionNames[index] : String();
}

void SwitchNComponent::setPositionNames (const StringArray& names)
{
    positionNames = names;
    repaint();
}

void SwitchNComponent::setCurrentPosition (int index, NotificationType notification)
{
    if (! active)
        return;

    currentPosition = index;

    if (notification != dontSendNotification)
        triggerAsyncUpdate();

    repaint();
}

void SwitchNComponent::handleAsyncUpdate()
{
    // A listener may remove itself, or another one, or delete the switch while being told.
    const BailOutChecker checker (this);

    // Loops over a copy, so listeners added or removed during a callback do not disturb the loop;
    // the contains check skips any listener removed meanwhile.
    for (auto* listener : Array<Listener*> (listeners))
    {
        if (checker.shouldBailOut())
            return;

        if (listeners.contains (listener))
            listener->switchNComponentChanged (this);
    }
}

void SwitchNComponent::paint (Graphics& g)
{
    // The switch has no look of its own: only a look-and-feel of the framework's family draws it.
    if (auto* lf = dynamic_cast<CustomLookAndFeelGeneral*> (&getLookAndFeel()))
        lf->drawSwitchNComponent (g, *this);
}

int SwitchNComponent::getPositionAt (float y) const noexcept
{
    const auto n = getNumPositions();

    if (n < 1)
        return -1;

    // The last pixel row maps to the far end; a one-pixel switch cannot divide by zero.
    const auto span = (float) jmax (1, getHeight() - 1);

    if (hasGaps())
    {
        // With 3 positions there are 5 bands. On a 101-pixel switch the span is 100, so y = 50
        // gives band floor (5 * 50 / 100) = 2, which is even, meaning position 1. y = 30 gives
        // band 1, a gap, so the result is -1.
        const auto bands = 2 * n - 1;
        const auto band = jlimit (0, bands - 1, (int) std::floor ((float) bands * y / span));
        return band % 2 == 0 ? band / 2 : -1;
    }

    return jlimit (0, n - 1, (int) std::floor ((float) n * y / span));
}

void SwitchNComponent::setHoveredPosition (int index)
{
    if (hoveredPosition.exchange (index) != index)
        repaint();
}

void SwitchNComponent::mouseMove (const MouseEvent& e)
{
    if (! active)
        return;

    const auto n = getNumPositions();
    // Hover counts only inside the left cell column, one cell wide: for a height of 90 and 3
    // positions, that is x from 0 to 30.
    const auto insideCellColumn = n > 0 && e.x >= 0 && e.x <= getHeight() / n;

    setHoveredPosition (insideCellColumn ? getPositionAt ((float) e.y) : -1);
}

void SwitchNComponent::mouseExit (const MouseEvent&)
{
    if (active)
        setHoveredPosition (-1);
}

void SwitchNComponent::mouseDown (const MouseEvent& e)
{
    const auto n = getNumPositions();

    if (! active || n < 1)
        return;

    const auto current = getCurrentPosition();
    const auto next = (current + 1) % n;

    if (hasGaps())
    {
        const auto index = getPositionAt ((float) e.y);
        const auto target = index < 0 ? next : index;

        if (target != current)
            setCurrentPosition (target, sendNotificationAsync);
    }
    else if (clickCycles)
    {
        setCurrentPosition (next, sendNotificationAsync);
    }
    else
    {
        const auto index = getPositionAt ((float) e.y);

        if (index != current)
            setCurrentPosition (index, sendNotificationAsync);
    }
}

} // namespace juce::tesk
