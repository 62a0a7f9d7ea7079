// The small looks of the HQ, erase and preset-step buttons: each glyph at its size, which
// follows the button's width, in the colour of each toggle and mouse state. Hovering needs
// the mouse over a window on the desktop, which is why these run on a display.
#include "editor/EraseLAF.h"
#include "editor/HQLAF.h"
#include "editor/NextPresetLAF.h"
#include "editor/PreviousPresetLAF.h"

#include "DriftOwlResources.h"
#include "GuiTestSupport.h"
#include "editor/LookTestSupport.h"

#include <gtest/gtest.h>

namespace toggle_button_looks_tests
{

namespace
{
    using Icons = juce::tesk::FontAwesomeIcons;

    /** A window holding one toggle button, with the pointer moved onto it or away. */
    class ButtonWindow
    {
    public:
        ButtonWindow (juce::LookAndFeel& look, int width, int height)
        {
            window.setSize (200, 120);
            window.setOpaque (true);
            window.addAndMakeVisible (button);
            button.setBounds (40, 30, width, height);
            button.setLookAndFeel (&look);
            window.addToDesktop (0);
            window.setTopLeftPosition (100, 100);
            window.setVisible (true);
            gui_test::pumpMessages (20);
        }

        ~ButtonWindow() { button.setLookAndFeel (nullptr); }

        /** Moves the pointer onto the button or beside it, and reports the move through the
            window's peer as X would (X reports none for a pointer that a new window appeared
            under); true once the button agrees. */
        bool hover (bool over)
        {
            const auto at = over ? button.getBounds().getCentre() : juce::Point<int> (5, 5);
            juce::Desktop::getInstance().getMainMouseSource().setScreenPosition (window.localPointToGlobal (at).toFloat());
            window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), {},
                                                juce::MouseInputSource::defaultPressure,
                                                juce::MouseInputSource::defaultOrientation,
                                                juce::Time::currentTimeMillis());
            return gui_test::pumpUntil ([&] { return button.isMouseOver (false) == over; });
        }

        /** The button as its look draws it, over nothing. */
        juce::Image draw (bool on, bool highlightedArgument)
        {
            button.setToggleState (on, juce::dontSendNotification);
            return look_test::drawn (button.getWidth(), button.getHeight(), [&] (juce::Graphics& g)
            {
                button.getLookAndFeel().drawToggleButton (g, button, highlightedArgument, false);
            });
        }

        juce::Component window;
        juce::ToggleButton button;
    };

    /** The text or glyph drawn straight into a picture of the button's size, centred. */
    juce::Image reference (int width, int height, const std::function<void (juce::Graphics&, juce::Rectangle<float>)>& draw)
    {
        return look_test::drawn (width, height, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            draw (g, { 0.0f, 0.0f, (float) width, (float) height });
        });
    }

    juce::Image glyphReference (int width, int height, juce::juce_wchar glyph, float fontHeight)
    {
        return reference (width, height, [&] (juce::Graphics& g, juce::Rectangle<float> area)
        {
            Icons::drawGlyph (g, glyph, area, fontHeight);
        });
    }

    juce::Image hqReference (int width, int height, float fontHeight)
    {
        return reference (width, height, [&] (juce::Graphics& g, juce::Rectangle<float> area)
        {
            juce::Font bold (juce::Typeface::createSystemTypefaceFor (DriftOwlResources::proximabold_ttf,
                                                                      (size_t) DriftOwlResources::proximabold_ttfSize));
            g.setFont (bold.withHeight (fontHeight));
            g.drawFittedText ("HQ", area.toNearestInt(), juce::Justification::centred, 1, 0.0f);
        });
    }

    struct LookCase
    {
        const char* name;
        std::function<std::unique_ptr<juce::LookAndFeel>()> make;
        int width, height;
        juce::Image expectedShape;      // the glyph at its expected height, in black
        // Colours for: off at rest, off hovered, on at rest, on hovered.
        juce::uint32 colours[4];
        // Whether the look follows the pointer itself (it is then given the opposite
        // "highlighted" argument, which it must ignore) or the argument.
        bool followsPointer;
    };

    template <typename Look>
    std::function<std::unique_ptr<juce::LookAndFeel>()> maker()
    {
        return [] { return std::make_unique<Look>(); };
    }
}

TEST (ToggleButtonLooks, EachGlyphHasItsSizeAndTheColourOfEachStateAndHover)
{
    const LookCase cases[] = {
        { "HQLAF 30 wide", maker<HQLAF>(), 30, 30, hqReference (30, 30, 18.0f),
          { 0x801a1a1c, 0x731a1a1c, 0xff1a1a1c, 0xe61a1a1c }, true },
        { "HQLAF 60 wide", maker<HQLAF>(), 60, 40, hqReference (60, 40, 36.0f),
          { 0x801a1a1c, 0x731a1a1c, 0xff1a1a1c, 0xe61a1a1c }, true },
        { "EraseLAF 24 wide", maker<EraseLAF>(), 24, 24, glyphReference (24, 24, Icons::exclamationCircle, 12.0f),
          { 0x99c32722, 0x80c32722, 0xffc32722, 0xffc32722 }, true },
        { "PreviousPresetLAF 8 wide", maker<PreviousPresetLAF>(), 8, 15, glyphReference (8, 15, Icons::caretLeft, 16.0f),
          { 0xff1a1a1c, 0xff5b5b5c, 0xff1a1a1c, 0xff5b5b5c }, false },
        { "NextPresetLAF 12 wide", maker<NextPresetLAF>(), 12, 22, glyphReference (12, 22, Icons::caretRight, 24.0f),
          { 0xff1a1a1c, 0xff5b5b5c, 0xff1a1a1c, 0xff5b5b5c }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto look = c.make();
        ButtonWindow window (*look, c.width, c.height);
        const auto shape = look_test::inkBounds (c.expectedShape, 64);
        ASSERT_FALSE (shape.isEmpty());

        for (int state = 0; state < 4; ++state)
        {
            const bool on = state >= 2, hovered = (state % 2) == 1;
            ASSERT_TRUE (window.hover (hovered)) << "the pointer did not " << (hovered ? "reach" : "leave") << " the button";

            const auto image = window.draw (on, c.followsPointer ? ! hovered : hovered);
            const juce::Colour expected (c.colours[state]);
            EXPECT_PRED3 (look_test::near, look_test::mostOpaque (image), expected, 2)
                << (on ? "on" : "off") << (hovered ? ", hovered: " : ", at rest: ") << look_test::hex (look_test::mostOpaque (image))
                << " instead of " << look_test::hex (expected);

            // Where the ink is at least a quarter of the colour's opacity: the glyph's shape.
            EXPECT_EQ (look_test::inkBounds (image, expected.getAlpha() / 4), shape) << "state " << state;
        }
    }
}

} // namespace toggle_button_looks_tests
