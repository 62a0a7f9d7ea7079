// The layout container's grouped visibility and its title band.
#include "framework/SuperPluginLayoutComponent.h"

#include <gtest/gtest.h>

namespace super_plugin_layout_component_tests
{

using juce::tesk::SuperPluginLayoutComponent;

// The container lives in an inner scope so the test can check afterwards that destroying it leaves
// its items usable; the items belong to the unique_ptrs.
TEST (SuperPluginLayout, ItemsFollowTheContainersVisibilityAndOutliveIt)
{
    auto item1 = std::make_unique<juce::Component>(), item2 = std::make_unique<juce::Component>();

    {
        SuperPluginLayoutComponent layout ("Group");
        layout.addItem (item1.get());
        layout.addItem (item2.get());
        // A second add of item1 and an add of nullptr must both be ignored, which is why the count
        // is 2 and not 4.
        layout.addItem (item1.get());
        layout.addItem (nullptr);
        EXPECT_EQ (layout.getNumItems(), 2);

        layout.setVisible (true);
        EXPECT_TRUE (item1->isVisible() && item2->isVisible() && layout.isVisible());

        layout.setVisible (false);
        EXPECT_FALSE (item1->isVisible() || item2->isVisible() || layout.isVisible());
    }

    item1->setVisible (true);  // still alive after the container is gone
    EXPECT_TRUE (item1->isVisible());
}

TEST (SuperPluginLayout, TheTitleIsDrawnOnlyWithinItsBand)
{
    // Each case paints into a cleared image and counts non-transparent pixels above and below
    // titleHeight. An empty title, or a height of 1 against a band of 20, must put nothing in the
    // band.
    const struct { const char* title; int titleHeight, height; bool drawn; } cases[] = {
        { "Group", 20, 100, true },
        { "", 20, 100, false },
        { "Group", 20, 1, false },  // one pixel high: no room for the title, and no fault
    };

    for (const auto& c : cases)
    {
        SuperPluginLayoutComponent layout (c.title, c.titleHeight, juce::Font (16.0f));
        // White text, so any title pixel has a nonzero alpha against the cleared image.
        layout.setColour (juce::Label::textColourId, juce::Colours::white);
        layout.setSize (200, c.height);

        juce::Image image (juce::Image::ARGB, 200, c.height, true);
        juce::Graphics g (image);
        layout.paintEntireComponent (g, false);

        auto inBand = 0, below = 0;

        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    ++(y < c.titleHeight ? inBand : below);

        EXPECT_EQ (inBand > 0, c.drawn) << c.title << " " << c.height;
        // In every case nothing at all is drawn below the band, not even a background.
        EXPECT_EQ (below, 0);
    }
}

} // namespace super_plugin_layout_component_tests
