#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce::tesk
{

/** A titled container that shows or hides a group of item components together. The items
    are not owned and need not be its children; it draws only its title, centred at the top
    in the look-and-feel's label text colour. Constructed with its title, the title band's
    height and the title's font. Message thread only. */
class SuperPluginLayoutComponent : public Component
{
public:
    explicit SuperPluginLayoutComponent (const String& titleToUse = {}, int titleHeightToUse = 20,
                                         const Font& titleFontToUse = Font (15.0f, Font::bold));
    ~SuperPluginLayoutComponent() override;

    /** Adds an item whose visibility follows this component's (not owned). */
    void addItem (Component* item);
    int getNumItems() const noexcept  { return items.size(); }

    /** Shows or hides every item, then this component. */
    void setVisible (bool shouldBeVisible) override;

    void paint (Graphics&) override;
    void resized() override {}

    String title;
    int titleHeight = 20;
    Font titleFont;

private:
    Array<Component*> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperPluginLayoutComponent)
};

} // namespace juce::tesk
