// The light drop-down menu of the preset and Prefs boxes: item sizes, the double border, the
// etched separator, highlight, tick box and chevron, the box text's scaled bold face, the
// pop-up's options, and the Prefs box drawn as a three-bar icon. Drawn into pictures and
// compared with the same text or glyph drawn where it belongs.
#include "editor/WindowsBurgerComboBoxLAF.h"
#include "editor/WindowsComboBoxLAF.h"

#include "DriftOwlResources.h"
#include "editor/LookTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace windows_combo_box_laf_tests
{

using juce::Colour;
using juce::Rectangle;

namespace
{
    // The bundled menu typeface at 18 pixels high. The look must report this same face and height
    // for pop-up menus, so the expected pictures draw text exactly as the items should.
    juce::Font menuFace()
    {
        return juce::Font (juce::Typeface::createSystemTypefaceFor (DriftOwlResources::segoeui_ttf,
                                                                    (size_t) DriftOwlResources::segoeui_ttfSize)).withHeight (18.0f);
    }

    // The bundled bold face at its default height, used only to compare typeface name and style
    // with the font of the box's label.
    juce::Font boxFace()
    {
        return juce::Font (juce::Typeface::createSystemTypefaceFor (DriftOwlResources::proximabold_ttf,
                                                                    (size_t) DriftOwlResources::proximabold_ttfSize));
    }

    // One menu item's size and the four state flags that drawItem passes to drawPopupMenuItem.
    struct Item
    {
        int width, height;
        bool active, highlighted, ticked, subMenu;
    };

    // Draws one item that is not a separator, with no icon and no text-colour override, into an
    // image of the item's own size. The tests can then compare it pixel by pixel with a hand-drawn
    // expectation.
    juce::Image drawItem (WindowsComboBoxLAF& look, const Item& item, const juce::String& text = "Dub Spiral",
                          const juce::String& shortcut = {})
    {
        return look_test::drawn (item.width, item.height, [&] (juce::Graphics& g)
        {
            look.drawPopupMenuItem (g, { 0, 0, item.width, item.height }, false, item.active, item.highlighted, item.ticked,
                                    item.subMenu, text, shortcut, nullptr, nullptr);
        });
    }

    // The item highlight fill and the menu text colour. Inactive text uses the same RGB at alpha
    // 0x40.
    constexpr juce::uint32 highlight = 0xff91c9f7, text = 0xff383b3d;
}

TEST (WindowsComboBoxLAF, PlainItemsPutTheirHighlightAndTextWhereTheyBelong)
{
    struct Case
    {
        const char* name;
        Item item;
        Rectangle<int> fill;      // empty: none
        Rectangle<int> textArea;
        juce::uint32 textColour;
    };

    // Text runs from 40 plus the margin to the width minus the margin, with a margin of 5, or 3
    // when the item is narrow. At 200 wide that is x 45 to 195; at 60 wide it is 43 to 57. The
    // highlight is inset 4 on each side whatever the width, and an inactive item shows none even
    // when highlighted.
    const Case cases[] = {
        { "active", { 200, 27, true, false, false, false }, {}, { 45, 0, 150, 27 }, text },
        { "highlighted", { 200, 27, true, true, false, false }, { 4, 0, 192, 27 }, { 45, 0, 150, 27 }, text },
        { "highlighted but inactive", { 200, 27, false, true, false, false }, {}, { 45, 0, 150, 27 }, 0x40383b3d },
        { "inactive", { 200, 27, false, false, false, false }, {}, { 45, 0, 150, 27 }, 0x40383b3d },
        { "60 wide: a margin of 3", { 60, 27, true, false, false, false }, {}, { 43, 0, 14, 27 }, text },
        { "300 wide: the margin stays 5", { 300, 27, true, true, false, false }, { 4, 0, 292, 27 }, { 45, 0, 250, 27 }, text },
    };

    for (const auto& c : cases)
    {
        WindowsComboBoxLAF look;
        const auto expected = look_test::drawn (c.item.width, c.item.height, [&] (juce::Graphics& g)
        {
            g.setColour (Colour (highlight));
            g.fillRect (c.fill);
            g.setColour (Colour (c.textColour));
            g.setFont (menuFace());
            g.drawFittedText ("Dub Spiral", c.textArea, juce::Justification::centredLeft, 1, 0.0f);
        });

        // The look's picture must match the hand-drawn one to within 1, as measured by
        // largestDifference, so both highlight and text placement are checked at once.
        EXPECT_LE (look_test::largestDifference (drawItem (look, c.item), expected), 1) << c.name;
    }
}

TEST (WindowsComboBoxLAF, TickBoxIsTallerThanTheItemAndTintsTheText)
{
    WindowsComboBoxLAF look;

    for (const bool highlighted : { false, true })
    {
        SCOPED_TRACE (highlighted ? "highlighted" : "not highlighted");
        const auto image = drawItem (look, { 200, 27, true, highlighted, true, false });
        // The tick box is a darker blue on a highlighted item and the plain highlight colour
        // otherwise.
        const Colour box (highlighted ? 0xff54abf7 : highlight);

        // The box covers x 4 to 30 down to the item's bottom edge; the tick is inside it.
        for (const auto& [x, y] : { std::pair { 4, 0 }, { 30, 0 }, { 4, 26 }, { 30, 26 }, { 8, 20 } })
            EXPECT_EQ (image.getPixelAt (x, y), box) << x << ", " << y;

        // Columns 3 and 31 lie just outside the box. At x 34 only the item highlight shows, or
        // nothing when the item is not highlighted.
        EXPECT_NE (image.getPixelAt (3, 5), box);
        EXPECT_NE (image.getPixelAt (31, 5), box);
        EXPECT_EQ (image.getPixelAt (34, 5), highlighted ? Colour (highlight) : Colour (0));
        // Points along the tick stroke must be clearly darker than the box behind them, by more
        // than 0.2 in brightness.
        for (const auto& [x, y] : { std::pair { 16, 16 }, { 13, 13 }, { 21, 11 } })
            EXPECT_LT (image.getPixelAt (x, y).getBrightness(), box.getBrightness() - 0.2f) << "the tick at " << x << ", " << y;

        // Only the unhighlighted ticked item's text is checked. Its most opaque pixel must be near
        // the text colour at alpha 0xcc, within 2.
        if (! highlighted)
        {
            EXPECT_PRED3 (look_test::near, look_test::mostOpaque (image, { 45, 0, 150, 27 }), Colour (0xcc383b3d), 2)
                << "the text takes the tick's colour";
        }
    }
}

TEST (WindowsComboBoxLAF, SubMenuChevronSitsTwentyPixelsFromTheRight)
{
    WindowsComboBoxLAF look;
    // The chevron's width scales with the font's ascent, so its expected right edge is x plus a
    // quarter of the ascent.
    const auto ascent = menuFace().getAscent();

    // Two widths show that the chevron is placed from the right edge, not after the text.
    for (const int width : { 200, 320 })
    {
        const auto with = drawItem (look, { width, 27, true, false, false, true }, "Dub");
        const auto without = drawItem (look, { width, 27, true, false, false, false }, "Dub");
        const auto x = width - 20;

        // Without a submenu nothing is drawn in the 15-pixel strip starting 5 left of x. Any ink
        // found there with a submenu is therefore the chevron.
        EXPECT_TRUE (look_test::inkBounds (without, 0, { x - 5, 0, 15, 27 }).isEmpty());
        const auto chevron = look_test::inkBounds (with, 0, { x - 5, 0, 15, 27 });
        EXPECT_NEAR (chevron.getX(), x - 1, 1) << width;
        EXPECT_NEAR (chevron.getRight(), x + 0.25f * ascent + 1.0f, 1.5f) << width;
        // Vertically the chevron spans about rows 9 to 18 of the 27-high item.
        EXPECT_NEAR (chevron.getY(), 9, 1) << width;
        EXPECT_NEAR (chevron.getBottom(), 18, 1) << width;
    }
}

TEST (WindowsComboBoxLAF, SeparatorIsAnEtchedLineFrom39ToSixShortOfTheRight)
{
    WindowsComboBoxLAF look;
    const auto image = look_test::drawn (200, 13, [&] (juce::Graphics& g)
    {
        // With isSeparator true and empty text, only the etched line pair is drawn.
        look.drawPopupMenuItem (g, { 0, 0, 200, 13 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    });

    EXPECT_EQ (look_test::inkBounds (image), Rectangle<int> (39, 5, 155, 3)) << "lines centred on y 6 and 7";
    EXPECT_PRED3 (look_test::near, image.getPixelAt (100, 5), Colour (0x80dfdfdf), 2) << "upper half of the grey line";
    const auto shade = image.getPixelAt (100, 7);
    // The faint line's alpha is 0x1a. It covers half of the lower row, so that row reads about
    // 0x0d.
    EXPECT_NEAR (shade.getAlpha(), 0x1a / 2, 2) << "lower half of the faint line";

    // A separator's ideal size does not come from text: it is 13 high, and 50 wide when asked with
    // a standard height of 40.
    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize ({}, true, 40, width, height);
    EXPECT_EQ (width, 50);
    EXPECT_EQ (height, 13);
}

TEST (WindowsComboBoxLAF, ItemsAre27HighAndTheirTextPlus120WideWhateverTheStandardHeight)
{
    WindowsComboBoxLAF look;

    // Height is 27 for every label and every standard height, including 0. Width is the menu
    // font's string width rounded up plus 120, so an empty label gives exactly 120.
    for (const juce::String label : { "About", "Open presets folder", "Save As...", "" })
        for (const int standardHeight : { 0, 20, 40 })
        {
            int width = 0, height = 0;
            look.getIdealPopupMenuItemSize (label, false, standardHeight, width, height);
            EXPECT_EQ (height, 27) << label;
            EXPECT_EQ (width, (int) std::ceil (menuFace().getStringWidthFloat (label)) + 120) << label;
        }

    EXPECT_EQ (look.getPopupMenuBorderSize(), 5);
    EXPECT_EQ (look.getPopupMenuFont().getHeight(), 18.0f);
    EXPECT_EQ (look.getPopupMenuFont().getTypefaceName(), menuFace().getTypefaceName());
}

TEST (WindowsComboBoxLAF, MenuBackgroundIsLightGreyInsideADoubleBorder)
{
    WindowsComboBoxLAF look;
    // The background is drawn over the whole 120 by 60 menu area.
    const auto image = look_test::drawn (120, 60, [&] (juce::Graphics& g) { look.drawPopupMenuBackground (g, 120, 60); });

    struct Probe { int x, y; juce::uint32 colour; };
    // The outermost ring is 0xffcccccc, the next ring in is 0xffe4e4e4, and everything from 2
    // pixels in is 0xfff2f2f2. The probes sit on corners, edge midpoints and the centre.
    const Probe probes[] = {
        { 0, 0, 0xffcccccc }, { 119, 59, 0xffcccccc }, { 60, 0, 0xffcccccc }, { 0, 30, 0xffcccccc },
        { 1, 1, 0xffe4e4e4 }, { 118, 58, 0xffe4e4e4 }, { 60, 58, 0xffe4e4e4 }, { 118, 30, 0xffe4e4e4 },
        { 2, 2, 0xfff2f2f2 }, { 60, 30, 0xfff2f2f2 }, { 117, 57, 0xfff2f2f2 },
    };

    for (const auto& p : probes)
        EXPECT_EQ (image.getPixelAt (p.x, p.y), Colour (p.colour)) << p.x << ", " << p.y;
}

TEST (WindowsComboBoxLAF, BoxTextFillsTheBoxInABoldFaceScaledWithItsHeight)
{
    struct Case { int width, height; float fontHeight, kerning; };
    // The font height is 0.68 of the box height, and kerning is 0.002 per pixel of box height. So
    // 25 high gives 17 and 0.05, 50 gives 34 and 0.1, and 20 gives 13.6 and 0.04.
    const Case cases[] = { { 200, 25, 17.0f, 0.05f }, { 200, 50, 34.0f, 0.1f }, { 187, 20, 13.6f, 0.04f } };

    WindowsComboBoxLAF look;
    juce::ComboBox box;
    // The look is set before the item is added and before the resizes, so the label it lays out
    // takes its font. It is cleared again before the test ends.
    box.setLookAndFeel (&look);
    box.addItem ("Dub Spiral", 1);

    for (const auto& c : cases)
    {
        box.setSize (c.width, c.height);
        // The box's first child is the label that shows the selected text. After each resize it
        // sits one pixel inside the box on every side.
        const auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), Rectangle<int> (1, 1, c.width - 2, c.height - 2));
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.fontHeight);
        EXPECT_FLOAT_EQ (label->getFont().getExtraKerningFactor(), c.kerning);
        EXPECT_EQ (label->getFont().getTypefaceName(), boxFace().getTypefaceName());
        EXPECT_EQ (label->getFont().getTypefaceStyle(), boxFace().getTypefaceStyle());
        EXPECT_FLOAT_EQ (look.getComboBoxFont (box).getHeight(), c.fontHeight) << "the box font follows the last box";
    }

    box.setLookAndFeel (nullptr);
}

TEST (WindowsComboBoxLAF, PresetBoxLetsTheFaceShowThroughBehindItsText)
{
    // An empty box drawn over white: no background or outline, only LookAndFeel_V4's arrow
    // in its zone at the right end, dark like the text.
    WindowsComboBoxLAF look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.setColour (juce::ComboBox::textColourId, Colour (0xff1a1a1c));
    box.setSize (187, 20);

    // The box is painted over plain white. Any pixel below half brightness must then be ink that
    // the box drew itself.
    juce::Image image (juce::Image::RGB, 187, 20, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        box.paintEntireComponent (g, false);
    }

    // The arrow zone is the 20 by 20 square ending 10 pixels short of the right edge, x 157 to
    // 177.
    const auto arrowZone = Rectangle<int> (187 - 30, 0, 20, 20);
    int darkOutside = 0, darkArrow = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 187; ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
                ++(arrowZone.contains (x, y) ? darkArrow : darkOutside);

    EXPECT_EQ (darkOutside, 0) << "neither a background nor an outline";
    EXPECT_GT (darkArrow, 5) << "a dark arrow";
    box.setLookAndFeel (nullptr);
}

TEST (WindowsComboBoxLAF, PopupOpensOnTheBoxAsWideAsItsItemsWithNothingPreselected)
{
    WindowsComboBoxLAF look;
    juce::ComboBox box;
    box.addItem ("A", 1);
    box.addItem ("B", 2);
    box.setSelectedId (2);
    box.setSize (400, 25);
    juce::Label label;

    const auto options = look.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getTargetComponent(), &box);
    // Although item 2 is selected, the options ask for item 1 to be visible and pre-select
    // nothing. The minimum width of 20 is far below the box's 400, so the items decide the width.
    // A standard item height of 0 leaves item heights to getIdealPopupMenuItemSize.
    EXPECT_EQ (options.getItemThatMustBeVisible(), 1);
    EXPECT_EQ (options.getInitiallySelectedItemId(), 0);
    EXPECT_EQ (options.getMinimumWidth(), 20);
    EXPECT_EQ (options.getMaximumNumColumns(), 0);
    EXPECT_EQ (options.getStandardItemHeight(), 0);
}

TEST (WindowsBurgerComboBoxLAF, DrawsTheWholeBoxAsAThreeBarGlyphAsHighAsTheBoxIsWide)
{
    WindowsBurgerComboBoxLAF look;
    juce::ComboBox box;

    // Three sizes are used: square, non-square (18 by 16) and doubled (36 by 32). In each, the
    // glyph's font height equals the box's width.
    for (const auto& size : { Rectangle<int> (0, 0, 20, 20), Rectangle<int> (0, 0, 18, 16), Rectangle<int> (0, 0, 36, 32) })
    {
        box.setSize (size.getWidth(), size.getHeight());
        const auto image = look_test::drawn (size.getWidth(), size.getHeight(), [&] (juce::Graphics& g)
        {
            // The button area passed is the whole box, so the glyph is all that is drawn.
            look.drawComboBox (g, size.getWidth(), size.getHeight(), true, 0, 0, size.getWidth(), size.getHeight(), box);
        });
        const auto expected = look_test::drawn (size.getWidth(), size.getHeight(), [&] (juce::Graphics& g)
        {
            g.setColour (Colour (0xff1a1a1c));
            g.setFont (juce::tesk::FontAwesomeIcons::getIconFont ((float) size.getWidth()));
            // The expectation draws the icon font's glyph 0xf0c9 centred in 0xff1a1a1c at the
            // box's width. The look's picture must match it exactly.
            g.drawText (juce::String::charToString (0xf0c9), size.toFloat(), juce::Justification::centred, true);
        });

        EXPECT_EQ (look_test::largestDifference (image, expected), 0) << size.toString();
        // At least some pixels must pass the threshold of 128, so the exact match cannot come from
        // two blank images.
        EXPECT_FALSE (look_test::inkBounds (image, 128).isEmpty());
    }
}

} // namespace windows_combo_box_laf_tests
