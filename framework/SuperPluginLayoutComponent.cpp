/*
 * Keeps a list of borrowed item components whose visibility follows this component's own, and
 * paints only the optional title in a band at the top.
 */
#include "framework/SuperPluginLayoutComponent.h"

namespace juce::tesk
{

SuperPluginLayoutComponent::SuperPluginLayoutComponent (const String& titleToUse, int titleHeightToUse,
                                                        const Font& titleFontToUse)
    : title (titleToUse), titleHeight (titleHeightToUse), titleFont (titleFontToUse)
{
}

SuperPluginLayoutComponent::~SuperPluginLayoutComponent()
{
    // The items belong to someone else.
    items.clear();
}

void SuperPluginLayoutComponent::addItem (Component* item)
{
    // A null pointer is ignored and a pointer already listed is not stored again, so each item is
    // toggled once per setVisible call.
    if (item != nullptr)
        items.addIfNotAlreadyThere (item);
}

void SuperPluginLayoutComponent::setVisible (bool shouldBeVisible)
{
    for (auto* item : items)
        item->setVisible (shouldBeVisible);

    Component::setVisible (shouldBeVisible);
}

void SuperPluginLayoutComponent::paint (Graphics& g)
{
    if (title.isEmpty())
        return;

    g.setFont (titleFont);
    g.setColour (getLookAndFeel().findColour (Label::textColourId));
    // The band is clipped to the component's height, so a component shorter than titleHeight still
    // draws its title on a single line.
    g.drawFittedText (title, 0, 0, getWidth(), jmin (getHeight(), titleHeight), Justification::centredTop, 1);
}

} // namespace juce::tesk
