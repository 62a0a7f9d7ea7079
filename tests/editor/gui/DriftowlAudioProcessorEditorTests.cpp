// The product's editor under a display: where every child lies at several sizes, the size
// limits, the sections behind the tabs, the delay and sync knobs, the output-mode radio
// group, the Prefs menu (through a launcher that starts nothing), the knob bubble, the heads
// picture, and the meters lent by the processor across several openings.
#include "GuiTestSupport.h"
#include "PresetTestSupport.h"

#include "editor/DriftowlAudioProcessorEditor.h"
#include "editor/SystemOpener.h"

#include "DriftOwlResources.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <optional>

namespace driftowl_audio_processor_editor_tests
{

using EditorLayout::Kind;
using EditorLayout::Section;
using juce::Rectangle;
using juce::String;

namespace
{
    /** A click as the button's own mouse-up makes it, delivered through the message loop. */
    void click (juce::Button& button)
    {
        // The flag is set only by the lambda below, so the wait proves that the click travelled
        // through the message loop, with up to 2000 ms allowed before the expectation fails.
        auto clicked = false;
        button.onClick = [&clicked] { clicked = true; };
        button.triggerClick();
        EXPECT_TRUE (gui_test::pumpUntil ([&clicked] { return clicked; }, 2000));
        // The lambda captures a local by reference; clearing it stops a later click from writing
        // through a dangling reference after this function returns.
        button.onClick = nullptr;
    }

    /** Counts what the host hears of each parameter index. */
    struct HostRecorder : juce::AudioProcessorListener
    {
        // Each notification adds one to the count for its parameter index, so a test can tell one
        // report from several and see which parameter reported.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // Sums the counts of every index, so a test can check that nothing at all was reported
        // apart from the changes it expects.
        int totalChanges() const { int n = 0; for (auto& [i, c] : changes) n += c; return n; }
        std::map<int, int> changes;
    };

    // Fixture that opens one editor on a fresh processor for each test, on top of the preset
    // folder that the base class prepares.
    class EditorTest : public PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            PresetFolderTest::SetUp();
            // The editor is built only after the base set-up, so the preset folder already exists
            // when the editor first reads it.
            editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
        }

        void TearDown() override
        {
            // The editor goes first, before the base tears down the preset folder that it may
            // still refer to.
            editor.reset();
            PresetFolderTest::TearDown();
        }

        // Looks a child up by the name used in the design table: first the editor's named
        // controls, then the meters the processor owns, then the named accessors.
        juce::Component& child (const String& name) const
        {
            if (auto* c = editor->getControl (name))
                return *c;

            // These names follow the index order of processor.meters, so the name at position i
            // selects meters[i].
            const String meters[] = { "inputMeter", "outputMeter", "head1Light", "head2Light", "head3Light",
                                      "modulationLight", "duckingLight" };

            for (int i = 0; i < DriftowlAudioProcessor::numMeters; ++i)
                if (name == meters[i])
                    return *processor.meters[(size_t) i];

            if (name == "headsTab")  return editor->getTab (Section::heads);
            if (name == "tapeTab")   return editor->getTab (Section::tape);
            if (name == "motorTab")  return editor->getTab (Section::motor);
            if (name == "outputTab") return editor->getTab (Section::output);
            if (name == "prefsBox")  return editor->getPrefsBox();
            if (name == "presetBox") return editor->getPresetBox();
            if (name == "previousPresetButton") return editor->getPreviousPresetButton();
            if (name == "nextPresetButton")     return editor->getNextPresetButton();
            if (name == "aboutHotspot") return editor->getAboutHotspot();
            if (name == "closeHotspot") return editor->getCloseHotspot();

            // An unknown name fails the test but still returns a component (the editor itself), so
            // the caller's expression stays valid and the run goes on to report other failures.
            ADD_FAILURE() << "no child " << name;
            return *editor;
        }

        /** The section a tab click left open (Section::main for none). */
        Section openSection() const
        {
            // Tabs act as toggles: the first one found on is the open section, and if none is on
            // the main view is open.
            for (auto s : { Section::heads, Section::tape, Section::motor, Section::output })
                if (editor->getTab (s).getToggleState())
                    return s;

            return Section::main;
        }

        /** Every child of the tables is visible exactly in its own view; the delay and sync
            knobs also by their head's mode. */
        void expectView (Section open) const
        {
            // Both tables are walked, so every placed child is checked, not just the controls.
            for (const auto* table : { &EditorLayout::controls(), &EditorLayout::otherChildren() })
                for (const auto& place : *table)
                {
                    // The update button is left out because it has no fixed place in the layout,
                    // just as the design table leaves it out.
                    if (place.kind == Kind::updateButton)
                        continue;

                    // A child in Section::all shows in every view, and any other child shows only
                    // when its own section is open.
                    auto expected = place.section == Section::all || place.section == open;
                    const String id (place.name);

                    if (id.contains ("DELAY_TIME") || id.contains ("TIME_SYNC"))
                    {
                        // The head number is the single character at index 5: for
                        // "HEAD_2_DELAY_TIME" it is '2', so head becomes 1. The "TIME_IS_SYNCED"
                        // switches contain neither substring, so they are not filtered here.
                        const auto head = id.substring (5, 6).getIntValue() - 1;
                        // A synced head shows its TIME_SYNC knob and hides its DELAY_TIME knob,
                        // and an unsynced head does the reverse; both stay hidden outside their
                        // section.
                        expected = expected && processor.headTimeIsSynced[(size_t) head]->get() == id.contains ("TIME_SYNC");
                    }

                    // The message names the child and the view as a number, so a failure points at
                    // the exact control and section.
                    EXPECT_EQ (child (id).isVisible(), expected) << id << " in view " << (int) open;
                }
        }

        // The processor is declared before the editor, so it is built first and outlives it; the
        // editor is handed a reference to it.
        DriftowlAudioProcessor processor;
        std::unique_ptr<DriftowlAudioProcessorEditor> editor;
    };
}

//==============================================================================
namespace
{
    /** Every child's design rectangle, in units of the 850 x 663 face, written out here apart
        from the editor's own table so that a slip in either shows. */
    struct DesignRectangle { const char* name; float x, y, w, h; };

    // One entry per placed child, in design units; each one feeds expectedBounds at every window
    // size the test below tries.
    const DesignRectangle designRectangles[] = {
        { "MainBackground", 0, 171, 850, 288 },
        { "Taps", 265, 523, 293, 115 },
        { "INPUT", 233, 460, 48, 48 },
        { "OUTPUT", 577, 460, 48, 48 },
        { "SUSTAIN", 348, 460, 48, 48 },
        { "MIX", 462, 459, 48, 48 },
        { "HEAD_1_ACTIVE", 345, 536, 53, 32 },
        { "HEAD_2_ACTIVE", 399, 536, 53, 32 },
        { "HEAD_3_ACTIVE", 452, 536, 53, 32 },
        { "POWER", 92, 486, 50, 51 },
        { "HQ", 235, 61, 27, 27 },
        { "ERASE_TAPE", 272, 61, 27, 27 },
        { "HeadsBackground", 0, 157, 850, 276 },
        { "HEAD_1_DELAY_TIME", 258, 179, 48, 48 },
        { "HEAD_1_TIME_SYNC", 258, 179, 48, 48 },
        { "HEAD_1_VOL", 456, 179, 48, 48 },
        { "HEAD_1_PAN", 546, 179, 48, 48 },
        { "HEAD_1_HPF", 636, 179, 48, 48 },
        { "HEAD_1_LPF", 727, 179, 48, 48 },
        { "HEAD_2_DELAY_TIME", 258, 267, 48, 48 },
        { "HEAD_2_TIME_SYNC", 258, 267, 48, 48 },
        { "HEAD_2_VOL", 456, 267, 48, 48 },
        { "HEAD_2_PAN", 546, 267, 48, 48 },
        { "HEAD_2_HPF", 636, 267, 48, 48 },
        { "HEAD_2_LPF", 727, 267, 48, 48 },
        { "HEAD_3_DELAY_TIME", 258, 356, 48, 48 },
        { "HEAD_3_TIME_SYNC", 258, 356, 48, 48 },
        { "HEAD_3_VOL", 456, 356, 48, 48 },
        { "HEAD_3_PAN", 546, 356, 48, 48 },
        { "HEAD_3_HPF", 636, 356, 48, 48 },
        { "HEAD_3_LPF", 727, 356, 48, 48 },
        { "HEAD_1_TIME_IS_SYNCED", 342, 175, 46, 60 },
        { "HEAD_2_TIME_IS_SYNCED", 342, 264, 42, 60 },
        { "HEAD_3_TIME_IS_SYNCED", 342, 352, 42, 60 },
        { "TapeBackground", 0, 163, 850, 270 },
        { "HISS", 145, 236, 48, 48 },
        { "WOW", 362, 236, 48, 48 },
        { "FLUTTER", 439, 236, 48, 48 },
        { "TAPE_AGE", 362, 321, 48, 48 },
        { "SIGNAL_LOSS", 439, 321, 48, 48 },
        { "LOOP_SNAP_DEPTH", 616, 236, 48, 48 },
        { "HISS_STEREO", 224, 321, 46, 60 },
        { "HISS_AUTOMUTE", 224, 233, 46, 60 },
        { "MotorBackground", 0, 163, 850, 270 },
        { "HUM", 145, 236, 48, 48 },
        { "VARISPEED_SMOOTH", 362, 236, 48, 48 },
        { "VARISPEED_AMOUNT", 439, 236, 48, 48 },
        { "VARISPEED_MOD_DEPTH", 578, 236, 48, 48 },
        { "VARISPEED_MOD_FREQUENCY", 655, 236, 48, 48 },
        { "HUM_AUTOMUTE", 224, 233, 46, 60 },
        { "HUM_HZ", 224, 321, 46, 60 },
        { "VARISPEED_WAVEFORM", 657, 321, 46, 60 },
        { "DUCKING_AMOUNT", 145, 236, 48, 48 },
        { "DUCKING_SMOOTH", 223, 236, 48, 48 },
        { "TONE_BASS", 362, 236, 48, 48 },
        { "TONE_TREBLE", 439, 236, 48, 48 },
        { "HPF", 362, 321, 48, 48 },
        { "LPF", 439, 321, 48, 48 },
        { "MID_VOL", 578, 236, 48, 48 },
        { "SIDE_VOL", 655, 236, 48, 48 },
        { "DUCKING_DESTINATION", 224, 321, 46, 60 },
        { "OUTPUT_MONO", 566, 321, 46, 60 },
        { "OUTPUT_STEREO", 618, 321, 46, 60 },
        { "OUTPUT_FAKE_STEREO", 669, 321, 46, 60 },
        { "headsTab", 299, 100, 46, 60 },
        { "tapeTab", 366, 100, 46, 60 },
        { "motorTab", 433, 100, 46, 60 },
        { "outputTab", 500, 100, 46, 60 },
        { "prefsBox", 593, 66, 18, 16 },
        { "presetBox", 331.5f, 64, 187, 20.5f },
        { "previousPresetButton", 317, 67, 8, 15 },
        { "nextPresetButton", 527, 67, 8, 15 },
        { "aboutHotspot", 643, 64.5f, 150, 82.5f },
        { "closeHotspot", 45, 45, 175, 117 },
        { "inputMeter", 659, 457, 63.5f, 107.5f },
        { "outputMeter", 734, 458.5f, 65, 106 },
        { "head1Light", 90, 204, 10.5f, 10.5f },
        { "head2Light", 90, 294, 10.5f, 10.5f },
        { "head3Light", 90, 382, 10.5f, 10.5f },
        { "modulationLight", 574, 202, 10.5f, 10.5f },
        { "duckingLight", 139, 202, 10.5f, 10.5f },
    };

    /** The layout rule: each design value times the window's scale (width / 850, height / 663,
        in float), rounded to the nearest pixel with halves to even. */
    Rectangle<int> expectedBounds (const DesignRectangle& r, int width, int height)
    {
        // The scales are computed in float, as the layout rule says. At 638 x 497, sx = 0.7506 and
        // sy = 0.7496, so INPUT's x of 233 becomes 174.89.
        const auto sx = (float) width / 850.0f, sy = (float) height / 663.0f;
        // std::nearbyint rounds with the default mode, to nearest and halves to even: 331.5
        // becomes 332, while 20.5 and 82.5 become 20 and 82.
        const auto px = [] (float scale, float value) { return (int) std::nearbyint (scale * value); };
        return { px (sx, r.x), px (sy, r.y), px (sx, r.w), px (sy, r.h) };
    }
}

TEST_F (EditorTest, EveryChildLiesAtItsDesignRectangleScaledAndRoundedHalvesToEven)
{
    // The table must list every child except the update button, so adding a child to the editor
    // without adding it here makes this fail.
    ASSERT_EQ (std::size (designRectangles), EditorLayout::controls().size() + EditorLayout::otherChildren().size() - 1)
        << "every child but the update button, which has no place until an update is known";

    // Design size, three-quarter size, one and a half times, and double width with the height held
    // at its 1266 limit, so the horizontal and vertical scales differ at the last size.
    for (auto [w, h] : { std::pair (850, 663), std::pair (638, 497), std::pair (1275, 994), std::pair (1700, 1266) })
    {
        // Resizing places every child, including hidden ones, so the bounds can be checked without
        // opening any section.
        editor->setSize (w, h);

        // Hidden children are placed like visible ones; the About panel covers the whole face.
        for (const auto& r : designRectangles)
            EXPECT_EQ (child (r.name).getBounds(), expectedBounds (r, w, h)) << r.name << " at " << w << " x " << h;

        // The About panel is not in the design table; it always fills the editor's whole local
        // area.
        EXPECT_EQ (editor->getAboutPanel().getBounds(), Rectangle<int> (0, 0, w, h));
    }

    // A few worked out by hand: at 850 x 663 halves round to even; the MIX knob sits one unit
    // higher than the other large knobs; the head 2 sync switch is narrower than head 1's.
    struct Case { int width, height; const char* name; Rectangle<int> expected; };
    // At 1700 x 1266 sy is 1.9095, so INPUT's 48-unit height becomes 91.66, rounded to 92, while
    // its width becomes 96; the knob is no longer square.
    const Case cases[] = {
        { 850, 663, "presetBox", { 332, 64, 187, 20 } },
        { 850, 663, "aboutHotspot", { 643, 64, 150, 82 } },
        { 850, 663, "inputMeter", { 659, 457, 64, 108 } },
        { 850, 663, "outputMeter", { 734, 458, 65, 106 } },
        { 850, 663, "head1Light", { 90, 204, 10, 10 } },
        { 850, 663, "duckingLight", { 139, 202, 10, 10 } },
        { 850, 663, "HEAD_1_TIME_IS_SYNCED", { 342, 175, 46, 60 } },
        { 850, 663, "HEAD_2_TIME_IS_SYNCED", { 342, 264, 42, 60 } },
        { 850, 663, "MIX", { 462, 459, 48, 48 } },
        { 1275, 994, "INPUT", { 350, 690, 72, 72 } },
        { 1275, 994, "MainBackground", { 0, 256, 1275, 432 } },
        { 638, 497, "INPUT", { 175, 345, 36, 36 } },
        { 638, 497, "presetBox", { 249, 48, 140, 15 } },
        { 638, 497, "outputMeter", { 551, 344, 49, 79 } },
        { 638, 497, "head3Light", { 68, 286, 8, 8 } },
        { 1700, 1266, "INPUT", { 466, 878, 96, 92 } },
        { 1700, 1266, "presetBox", { 663, 122, 374, 39 } },
        { 1700, 1266, "aboutHotspot", { 1286, 123, 300, 158 } },
        { 1700, 1266, "HEAD_2_TIME_IS_SYNCED", { 684, 504, 84, 115 } },
        { 1700, 1266, "head3Light", { 180, 729, 21, 20 } },
    };

    // The fixed expected values are computed by hand, apart from expectedBounds, so an error in
    // that helper cannot hide an error in the layout.
    for (const auto& c : cases)
    {
        // Each case sets its own size, so the cases can run in any order.
        editor->setSize (c.width, c.height);
        EXPECT_EQ (child (c.name).getBounds(), c.expected) << c.name << " at " << c.width << " x " << c.height;
    }
}

TEST_F (EditorTest, OnADisplayScaledByTwoTheBackgroundIsThePictureItselfPixelForPixel)
{
    // The picture is drawn at twice the face's size: on a display (or in a host) that scales
    // the window by 2, each of its pixels is one pixel on the screen, as sharp as the knobs.
    const auto picture = juce::ImageCache::getFromMemory (DriftOwlResources::background_png, DriftOwlResources::background_pngSize);
    // The picture is exactly twice the 850 x 663 design size in width and 1326 = 2 x 663 in
    // height, so each design unit covers 2 x 2 of its pixels.
    ASSERT_EQ (picture.getWidth(), 1700);
    ASSERT_EQ (picture.getHeight(), 1326);
    // The editor is still at design size here, so a snapshot at scale 2 has the picture's own
    // resolution.
    ASSERT_EQ (editor->getWidth(), 850);

    // Regions of fine detail with no visible child over them (the hotspots there are
    // invisible): the maker's name, the product's logo and the footer's small print.
    for (const auto region : { Rectangle<int> (80, 50, 110, 45), Rectangle<int> (660, 60, 140, 90), Rectangle<int> (40, 640, 120, 16) })
    {
        // Only the background is painted in these regions, so every pixel should match the picture
        // with no resampling blur.
        const auto painted = editor->createComponentSnapshot (region, true, 2.0f);
        // A 110 x 45 region at scale 2 must give a 220 x 90 image whose origin is zero.
        ASSERT_EQ (painted.getBounds(), Rectangle<int> (0, 0, region.getWidth() * 2, region.getHeight() * 2));
        int largest = 0;
        double total = 0.0;

        for (int y = 0; y < painted.getHeight(); ++y)
            for (int x = 0; x < painted.getWidth(); ++x)
            {
                const auto a = painted.getPixelAt (x, y);
                // The picture pixel is the region's origin doubled plus the offset within the
                // snapshot, which lines up painted and source pixel by pixel.
                const auto b = picture.getPixelAt (region.getX() * 2 + x, region.getY() * 2 + y);

                // Alpha is not compared; only the three colour channels count toward the largest
                // and mean differences.
                for (const auto d : { std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                      std::abs (a.getBlue() - b.getBlue()) })
                {
                    largest = std::max (largest, d);
                    total += d;
                }
            }

        // A channel may differ by at most 1, which allows for rounding in blending but not for
        // scaling.
        EXPECT_LE (largest, 1) << region.toString();
        // The mean difference per channel must stay under 0.05, so only a few pixels may be off by
        // one.
        EXPECT_LT (total / (3.0 * painted.getWidth() * painted.getHeight()), 0.05) << region.toString();
    }
}

TEST_F (EditorTest, AZeroWidthBecomesTheDesignSizeInPlace)
{
    // A width of zero is not clamped by the constrainer; the editor falls back to the full design
    // size and keeps the requested position.
    editor->setBounds (30, 40, 0, 500);
    EXPECT_EQ (editor->getBounds(), Rectangle<int> (30, 40, 850, 663));
    // The children are laid out again at scale 1, so INPUT lands exactly on its design rectangle.
    EXPECT_EQ (child ("INPUT").getBounds(), Rectangle<int> (233, 460, 48, 48));
}

TEST_F (EditorTest, OpensAtTheDesignSizeAndResizesWithinLimitsAtAFixedAspect)
{
    EXPECT_EQ (editor->getWidth(), 850);
    EXPECT_EQ (editor->getHeight(), 663);
    EXPECT_TRUE (editor->isResizable());

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // 850 / 663 = 1.2820512821, so the window keeps the face's proportions at every size.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1.2820512821);

    // The height limit binds before the width limit when enlarging.
    struct Case { Rectangle<int> asked; int width, height; };
    // 3000 x 3000 stops at the height limit of 1266, and width = 1266 x 1.282 ≈ 1623; 100 x 100
    // grows to the minimum of 638 x 497; 1275 x 994 already fits.
    const Case cases[] = {
        { { 0, 0, 3000, 3000 }, 1623, 1266 },
        { { 0, 0, 100, 100 }, 638, 497 },
        { { 0, 0, 1275, 994 }, 1275, 994 },
    };

    for (const auto& c : cases)
    {
        editor->setBoundsConstrained (c.asked);
        // A tolerance of one pixel allows for how the constrainer rounds when it derives one side
        // from the other.
        EXPECT_NEAR (editor->getWidth(), c.width, 1) << c.asked.toString();
        EXPECT_NEAR (editor->getHeight(), c.height, 1) << c.asked.toString();
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1.2820512821, 0.002);
    }
}

//==============================================================================
TEST_F (EditorTest, TabsOpenOneSectionAtATimeAndTheCloseHotspotReturnsToTheMainView)
{
    // The value is set before the editor is built again, so the new editor reads the synced mode
    // at construction and expectView can check HEAD_2_TIME_SYNC from the first view on.
    processor.headTimeIsSynced[1]->setValueNotifyingHost (1.0f);
    editor.reset();
    editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
    expectView (Section::main);

    struct Step { const char* what; Section expected; };
    // Each step states the section open after the click; clicking the open tab again closes it,
    // and the close hotspot returns to main from any section.
    const Step steps[] = {
        { "tapeTab", Section::tape },
        { "motorTab", Section::motor },   // switches straight over, the tape tab goes off
        { "motorTab", Section::main },    // the open tab closes its section
        { "headsTab", Section::heads },
        { "outputTab", Section::output },
        { "closeHotspot", Section::main },
        { "headsTab", Section::heads },
        { "closeHotspot", Section::main },
    };

    for (const auto& step : steps)
    {
        // The design-table names resolve to buttons (tabs and the close hotspot), so the cast
        // holds for every step.
        click (static_cast<juce::Button&> (child (step.what)));
        EXPECT_EQ (openSection(), step.expected) << "after " << step.what;
        // After each step the whole face is checked, not only the tabs, so a child left visible
        // from the previous section fails here.
        expectView (step.expected);
    }
}

TEST_F (EditorTest, AHeadsSyncSwitchSwapsItsDelayAndSyncKnobs)
{
    processor.headTimeIsSynced[1]->setValueNotifyingHost (1.0f);
    click (editor->getTab (Section::heads));
    EXPECT_TRUE (child ("HEAD_2_TIME_SYNC").isVisible());
    EXPECT_FALSE (child ("HEAD_2_DELAY_TIME").isVisible());
    // Both knobs share one rectangle, so swapping them changes only which of the two is visible.
    EXPECT_EQ (child ("HEAD_2_TIME_SYNC").getBounds(), child ("HEAD_2_DELAY_TIME").getBounds());

    // The switch writes the parameter and swaps the visible knob at once, without waiting for a
    // poll.
    click (*editor->getSwitch ("HEAD_2_TIME_IS_SYNCED"));
    EXPECT_FALSE (processor.headTimeIsSynced[1]->get());
    EXPECT_TRUE (child ("HEAD_2_DELAY_TIME").isVisible());
    EXPECT_FALSE (child ("HEAD_2_TIME_SYNC").isVisible());

    // Outside the heads section a click shows neither.
    click (editor->getTab (Section::tape));
    // Clicking outside the heads section still toggles the parameter back to synced, but neither
    // knob appears, because the heads section is closed.
    click (*editor->getSwitch ("HEAD_2_TIME_IS_SYNCED"));
    EXPECT_TRUE (processor.headTimeIsSynced[1]->get());
    EXPECT_FALSE (child ("HEAD_2_DELAY_TIME").isVisible());
    EXPECT_FALSE (child ("HEAD_2_TIME_SYNC").isVisible());
}

TEST_F (EditorTest, AutomatedSyncModeMovesTheSwitchButTheKnobOnlyAtTheNextShow)
{
    processor.headTimeIsSynced[0]->setValueNotifyingHost (1.0f);
    click (editor->getTab (Section::heads));
    ASSERT_TRUE (child ("HEAD_1_TIME_SYNC").isVisible());

    // A change from the host, unlike a click on the switch, reaches the face only through the
    // control poll.
    processor.headTimeIsSynced[0]->setValueNotifyingHost (0.0f);
    // The control poll runs every 50 ms; a loaded machine may make it late.
    EXPECT_TRUE (gui_test::pumpUntil ([&] { return ! editor->getSwitch ("HEAD_1_TIME_IS_SYNCED")->getToggleState(); }));
    // The poll moves the switch but not the knobs; the TIME_SYNC knob stays on show until the
    // section is shown again.
    EXPECT_TRUE (child ("HEAD_1_TIME_SYNC").isVisible());

    // Showing the heads section again reads the current mode and swaps the knobs to match it.
    editor->showSection (&editor->getTab (Section::heads));
    EXPECT_TRUE (child ("HEAD_1_DELAY_TIME").isVisible());
    EXPECT_FALSE (child ("HEAD_1_TIME_SYNC").isVisible());
}

TEST_F (EditorTest, OutputModeSwitchesFormARadioGroup)
{
    click (editor->getTab (Section::output));
    // These are the three parameters behind the switches, in the same order as the ids below, so
    // index m names the same mode in both arrays.
    DriftowlAudioProcessor::Bool* const modes[] = { processor.outputMono, processor.outputStereo, processor.outputFakeStereo };
    const char* const ids[] = { "OUTPUT_MONO", "OUTPUT_STEREO", "OUTPUT_FAKE_STEREO" };

    // From each mode, a click on each switch (the one already on included) leaves only it on.
    for (int from = 0; from < 3; ++from)
        for (int clicked = 0; clicked < 3; ++clicked)
        {
            // The switches show what the control poll last read; a loaded machine may make it late.
            const auto switchesShow = [&] (int on)
            {
                // Polls until all three switches agree with the wanted mode, returning false if
                // they never do before pumpUntil's limit.
                return gui_test::pumpUntil ([&]
                {
                    for (int m = 0; m < 3; ++m)
                        if (editor->getSwitch (ids[m])->getToggleState() != (m == on))
                            return false;
                    return true;
                });
            };

            // Only the starting mode is set from the host side; the other two are cleared, so each
            // round starts from exactly one mode on.
            for (int m = 0; m < 3; ++m)
                modes[m]->setValueNotifyingHost (m == from ? 1.0f : 0.0f);

            // The starting state must be on show before the click, or the click would act on a
            // stale picture of the switches.
            ASSERT_TRUE (switchesShow (from)) << ids[from];
            click (*editor->getSwitch (ids[clicked]));
            // Its result is not asserted; the expectations below check both the parameters and the
            // switches.
            switchesShow (clicked);

            for (int m = 0; m < 3; ++m)
            {
                // Clicking a switch that is already on must leave it on, so the group never ends
                // up with all three off.
                EXPECT_EQ (modes[m]->get(), m == clicked) << ids[m] << " after " << ids[from] << " -> " << ids[clicked];
                EXPECT_EQ (editor->getSwitch (ids[m])->getToggleState(), m == clicked) << ids[m];
            }
        }
}

//==============================================================================
TEST_F (EditorTest, PrefsItemsRevealTheManualAndPresetsAndResizeThroughOneLauncher)
{
    std::vector<std::pair<SystemOpener::Target, String>> launched;
    // The scoped launcher records each request in place of opening anything; it applies while this
    // object is in scope.
    SystemOpener::ScopedLauncher launcher ([&] (SystemOpener::Target t, const String& s) { launched.emplace_back (t, s); });
    // The expected paths below are built from this folder, so the test does not depend on where
    // the product is installed.
    const auto data = juce::tesk::getProductDataFolder();

    using T = SystemOpener::Target;
    struct Case { int item; std::optional<std::pair<T, String>> expected; };
    // The manual and the factory presets are revealed as files; website (with no address set yet),
    // default size and About launch nothing.
    const Case cases[] = {
        { DriftowlAudioProcessorEditor::manualItem, std::pair (T::revealFile, data.getChildFile ("Manual/Drift-Owl-User-Manual.pdf").getFullPathName()) },
        { DriftowlAudioProcessorEditor::presetsFolderItem, std::pair (T::revealFile, data.getChildFile ("Presets/Factory").getFullPathName()) },
        { DriftowlAudioProcessorEditor::websiteItem, std::nullopt },   // no address in this build
        { DriftowlAudioProcessorEditor::defaultSizeItem, std::nullopt },
        { DriftowlAudioProcessorEditor::aboutItem, std::nullopt },
    };

    for (const auto& c : cases)
    {
        launched.clear();
        // The size is set again before each item so the default-size item visibly changes it; the
        // About round starts by setting it back to 1275 x 994.
        editor->setSize (1275, 994);
        editor->getPrefsBox().setSelectedId (c.item, juce::sendNotificationSync);
        // Lets any reply posted by the item's handler run before the launches are counted.
        gui_test::pumpMessages (20);

        ASSERT_EQ (launched.size(), c.expected.has_value() ? 1u : 0u) << "item " << c.item;

        if (c.expected.has_value())
        {
            EXPECT_EQ (launched.front(), *c.expected) << "item " << c.item;
        }

        // After each item the box returns to no selection with empty text, so picking the same
        // item twice is a change each time.
        EXPECT_EQ (editor->getPrefsBox().getSelectedId(), 0);
        EXPECT_TRUE (editor->getPrefsBox().getText().isEmpty());
    }

    // The last two: the default size, then the About panel over the whole face.
    EXPECT_EQ (editor->getBounds().getWidth(), 1275);
    // The About item came last, after default size, and its round had set 1275 x 994 again, so the
    // width checked above is 1275 and the panel now covers that whole area.
    EXPECT_TRUE (editor->getAboutPanel().isVisible());
    EXPECT_EQ (editor->getAboutPanel().getBounds(), editor->getLocalBounds());

    // Picking default size with a synchronous notification resizes at once, with no message
    // pumping.
    editor->getPrefsBox().setSelectedId (DriftowlAudioProcessorEditor::defaultSizeItem, juce::sendNotificationSync);
    EXPECT_EQ (editor->getBounds().getWidth(), 850);
    EXPECT_EQ (editor->getBounds().getHeight(), 663);

    editor->setWebAddress ("https://example.org/drift owl?a=1;b='$(x)'");
    // The About round cleared launched and neither later item added to it, so exactly one entry is
    // expected from this pick.
    editor->getPrefsBox().setSelectedId (DriftowlAudioProcessorEditor::websiteItem, juce::sendNotificationSync);
    ASSERT_EQ (launched.size(), 1u);
    // The launcher gets the address exactly as getWebAddress reports it, with the webAddress
    // target.
    EXPECT_EQ (launched.front(), std::pair (T::webAddress, editor->getWebAddress()));
}

TEST_F (EditorTest, PrefsItemsThatCannotActInThisBuildAreDisabled)
{
    using E = DriftowlAudioProcessorEditor;
    auto& box = editor->getPrefsBox();
    // An item counts as enabled only if it is in the menu and enabled there; indexOfItemId returns
    // -1 for an item that is absent.
    const auto enabled = [&box] (int item) { return box.indexOfItemId (item) >= 0 && box.isItemEnabled (item); };

    // This build has neither the web page nor an update address: "Go to website" is greyed
    // out, and no update item is offered, since no check is made.
    ASSERT_TRUE (editor->getWebAddress().isEmpty());
    EXPECT_FALSE (enabled (E::websiteItem));
    // The update item is absent from the menu altogether, not merely greyed out.
    EXPECT_EQ (box.indexOfItemId (E::checkForUpdatesItem), -1);

    for (auto item : { E::aboutItem, E::manualItem, E::presetsFolderItem, E::defaultSizeItem })
        EXPECT_TRUE (enabled (item)) << "item " << item;

    // With an address the item can act, and is offered; without one again, it is not.
    editor->setWebAddress ("https://example.org/drift-owl");
    // Setting an address enables the website item at once, with no message pumping or rebuilt
    // editor.
    EXPECT_TRUE (enabled (E::websiteItem));
    editor->setWebAddress ({});
    // Clearing the address disables the item again, so its enabled state follows the current
    // address.
    EXPECT_FALSE (enabled (E::websiteItem));
}

TEST_F (EditorTest, TheAboutHotspotShowsTheAboutPanelOverTheFaceAndAReleaseClosesIt)
{
    auto& panel = editor->getAboutPanel();
    EXPECT_FALSE (panel.isVisible());
    // getComponentAt below finds only visible components, so the editor itself must be shown.
    editor->setVisible (true); // hit-testing finds nothing on a hidden editor

    // Opened, closed and opened again: the panel catches the clicks over the preset bar, a
    // press leaves it open and the release closes it.
    for (const auto round : { "first", "second" })
    {
        click (editor->getAboutHotspot());
        ASSERT_TRUE (panel.isVisible()) << round;
        const auto overBar = editor->getPresetBox().getBounds().getCentre();
        // The panel lies over the preset bar, so a click there reaches the panel rather than the
        // bar beneath it.
        EXPECT_EQ (editor->getComponentAt (overBar), &panel) << round;

        // The events are delivered straight to the panel, which splits the press from the release
        // so that each can be checked alone.
        panel.mouseDown (gui_test::mouseEvent (panel, overBar.toFloat()));
        EXPECT_TRUE (panel.isVisible()) << round;
        panel.mouseUp (gui_test::mouseEvent (panel, overBar.toFloat()));
        // The second round shows that a closed panel can be opened again by the same hotspot.
        EXPECT_FALSE (panel.isVisible()) << round;
    }

    // Both hotspots take clicks while drawn fully transparent, so the background art shows through
    // them.
    EXPECT_EQ (editor->getAboutHotspot().getAlpha(), 0.0f);
    EXPECT_EQ (editor->getCloseHotspot().getAlpha(), 0.0f);
}

//==============================================================================
TEST_F (EditorTest, HoveringAKnobShowsItsValueInAShortenedBubbleAndLeavingHidesIt)
{
    // WOW is a tape-section knob, so the tape tab is opened first to put it on show.
    click (editor->getTab (Section::tape));
    auto& wow = *editor->getKnob ("WOW");
    auto& bubble = editor->getKnobBubble();

    // A value change alone brings up the bubble, without any mouse event.
    wow.setValue (0.3, juce::sendNotificationSync);
    ASSERT_TRUE (bubble.isVisible());
    // The text is the parameter's own display text with true passed, matching what the bubble
    // shows for this knob.
    EXPECT_EQ (editor->getKnobBubbleText().getText(), processor.wow->getDisplayText (true));
    const auto fullHeight = bubble.getHeight();
    EXPECT_GT (fullHeight, 0);
    // Screen coordinates are compared because the bubble and the knob may have different parents.
    EXPECT_LT (bubble.getScreenBounds().getCentreY(), wow.getScreenBounds().getY()) << "the bubble lies above its knob";

    editor->mouseExit (gui_test::mouseEvent (wow, {}));
    EXPECT_FALSE (bubble.isVisible());

    // Hovering, unlike changing the value, shows a bubble at 0.9 of the full height: a full height
    // of 40 would give 36.
    editor->mouseEnter (gui_test::mouseEvent (wow, { 5.0f, 5.0f }));
    EXPECT_TRUE (bubble.isVisible());
    EXPECT_EQ (bubble.getHeight(), juce::roundToInt ((float) fullHeight * 0.9f));

    // Another knob's text; a component that is not a knob gets no bubble.
    editor->mouseEnter (gui_test::mouseEvent (*editor->getKnob ("INPUT"), {}));
    // The shared bubble follows the knob most recently entered, here INPUT.
    EXPECT_EQ (editor->getKnobBubbleText().getText(), processor.input->getDisplayText (true));
    editor->mouseExit (gui_test::mouseEvent (*editor->getKnob ("INPUT"), {}));
    // Leaving a knob hides the bubble unless the mouse has moved onto the bubble itself.
    EXPECT_FALSE (bubble.isVisible()) << "the mouse is not over the bubble";

    editor->mouseEnter (gui_test::mouseEvent (*editor->getSwitch ("HISS_STEREO"), {}));
    // A switch is not a knob, so entering it leaves the bubble hidden.
    EXPECT_FALSE (bubble.isVisible());
}

TEST_F (EditorTest, PressingAKnobTellsTheHostItsUnchangedValueOnce)
{
    HostRecorder host;
    processor.addListener (&host);
    auto& mix = *editor->getKnob ("MIX");
    const auto before = processor.mix->getValue();

    // The press is passed to the editor with the knob as the event's component, in the way the
    // editor's mouse listener receives it.
    editor->mouseDown (gui_test::mouseEvent (mix, { 5.0f, 5.0f }));
    // Exactly one notification reaches the host for MIX's index, although the value has not moved.
    EXPECT_EQ (host.changes[processor.mix->getParameterIndex()], 1);
    EXPECT_EQ (processor.mix->getValue(), before);
    EXPECT_TRUE (editor->getKnobBubble().isVisible());

    editor->mouseDown (gui_test::mouseEvent (editor->getTab (Section::heads), { 5.0f, 5.0f }));
    // A press on a tab adds no notification, so the running total stays at the single report from
    // MIX.
    EXPECT_EQ (host.totalChanges(), 1);
    processor.removeListener (&host);
}

TEST_F (EditorTest, TheBubbleLeavesTheKeyboardFocusWhereItIs)
{
    juce::TextEditor focused;
    focused.setBounds (0, 0, 200, 30);
    // A window of its own on the desktop gives the text editor real focus from the window system,
    // not just within its component tree.
    focused.addToDesktop (0);
    focused.setVisible (true);
    focused.grabKeyboardFocus();
    // Focus changes arrive through the message loop, so messages are pumped before focus is
    // checked.
    gui_test::pumpMessages (50);
    ASSERT_TRUE (focused.hasKeyboardFocus (true));
    ASSERT_TRUE (focused.getPeer()->isFocused());

    editor->setVisible (true);
    editor->addToDesktop (0);
    editor->getKnob ("SUSTAIN")->setValue (0.8, juce::sendNotificationSync);
    // The press shows the bubble; the pumping that follows lets any focus change it might cause
    // take effect.
    editor->mouseDown (gui_test::mouseEvent (*editor->getKnob ("SUSTAIN"), { 5.0f, 5.0f }));
    gui_test::pumpMessages (50);

    EXPECT_TRUE (editor->getKnobBubble().isVisible());
    // Both the native window's focus and JUCE's component focus must stay with the text editor.
    EXPECT_TRUE (focused.getPeer()->isFocused()) << "the window system's focus";
    EXPECT_TRUE (focused.hasKeyboardFocus (true));
    // The editor is removed by hand; the text editor leaves the desktop when it goes out of scope
    // at the end of the test.
    editor->removeFromDesktop();
}

TEST_F (EditorTest, PointingHandOverClickableControlsOnly)
{
    // Switches, the preset controls, the Prefs box and the About hotspot all act on a click, so
    // each shows the pointing hand.
    std::vector<juce::Component*> hands = { editor->getSwitch ("HQ"), editor->getSwitch ("ERASE_TAPE"), editor->getSwitch ("POWER"),
                                            &editor->getPresetBox(), &editor->getPrefsBox(), &editor->getAboutHotspot(),
                                            &editor->getPreviousPresetButton(), &editor->getNextPresetButton() };

    for (auto* c : hands)
    {
        // The cursor is set as the mouse enters, so each control is entered before its cursor is
        // read.
        editor->mouseEnter (gui_test::mouseEvent (*c, {}));
        EXPECT_EQ (c->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    }

    auto* knob = editor->getKnob ("INPUT");
    editor->mouseEnter (gui_test::mouseEvent (*knob, {}));
    // A knob is dragged rather than clicked, so it keeps the normal cursor.
    EXPECT_EQ (knob->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

//==============================================================================
TEST_F (EditorTest, TheHeadsPictureFollowsTheHeadsAtTheNextTick)
{
    // The code has one decimal digit per head, head 1 in the hundreds: 111 means all three are
    // active, and a leading zero simply disappears.
    EXPECT_EQ (editor->getTaps().getHeadsCode(), 111);
    // This interval is the 50 ms poll; the explicit timerCallback calls below stand for single
    // ticks of it.
    EXPECT_EQ (editor->getTimerInterval(), 50);

    // Whoever changes a head (a click on its key over the picture, the host), the next tick
    // of the 50 ms timer shows it.
    click (*editor->getSwitch ("HEAD_1_ACTIVE"));
    // The click changes the parameter at once, but the picture waits for the next tick.
    EXPECT_FALSE (processor.headActive[0]->get());
    editor->timerCallback();
    // With head 1 off the digits are 011, read as the integer 11.
    EXPECT_EQ (editor->getTaps().getHeadsCode(), 11);

    processor.headActive[2]->setValueNotifyingHost (0.0f);
    editor->timerCallback();
    // Head 3 switched off by the host gives 010, so 10.
    EXPECT_EQ (editor->getTaps().getHeadsCode(), 10);

    processor.headActive[0]->setValueNotifyingHost (1.0f);
    // No explicit tick is called here; the real timer must bring the picture to 110 within a
    // second.
    EXPECT_TRUE (gui_test::pumpUntil ([&] { return editor->getTaps().getHeadsCode() == 110; }, 1000)) << "the timer runs";
}

TEST_F (EditorTest, WhileOpenItsPollPassesOnTheAudioThreadsChangesInsteadOfTheProcessorsTimer)
{
    struct Listener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
        void parameterGestureChanged (int, bool) override {}
        std::vector<float> values;
    } listener;

    struct PlayHead : juce::AudioPlayHead
    {
        // An empty position is enough for processBlock; no tempo is needed to test erasing.
        juce::Optional<PositionInfo> getPosition() const override { return PositionInfo(); }
    } playHead;

    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, 48000.0, 256);
    processor.prepareToPlay (48000.0, 256);
    // The listener records what parameter listeners are told about the erase button, which stands
    // for what the host hears.
    processor.eraseTape->addListener (&listener);

    // The erase button springs back on the audio thread; the message thread tells the host.
    const auto eraseOnce = [&]
    {
        processor.eraseTape->setValue (1.0f);
        // Cleared after the button is set, so only notifications that follow the audio block are
        // recorded.
        listener.values.clear();
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock (block, midi);
        // The audio thread has already set the value back to false; the message thread has not yet
        // reported it.
        EXPECT_FALSE (processor.eraseTape->get());
    };

    // While an editor is open, the processor leaves passing changes on to the editor's poll and
    // does not run its own timer for that.
    EXPECT_FALSE (processor.passesOnChangesItself()) << "no wake-ups of its own while the editor polls";
    eraseOnce();
    editor->timerCallback();
    // A single tick of the editor's poll reports the spring-back exactly once, with the value 0.
    EXPECT_EQ (listener.values, std::vector<float> { 0.0f });

    editor.reset();
    // Destroying the editor hands the work back to the processor.
    EXPECT_TRUE (processor.passesOnChangesItself());
    eraseOnce();
    // No editor tick is available now, so the processor's own timer must deliver the report.
    EXPECT_TRUE (gui_test::pumpUntil ([&] { return ! listener.values.empty(); }, 1000)) << "the processor's timer runs again";
    EXPECT_EQ (listener.values, std::vector<float> { 0.0f });

    processor.eraseTape->removeListener (&listener);
    processor.setPlayHead (nullptr);
}

//==============================================================================
TEST_F (EditorTest, MetersAreLentToEachOpeningAndHandedBackAliveAndFed)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            // The meters test gives a tempo, unlike the erase test.
            info.setBpm (120.0);
            return info;
        }
    } playHead;

    processor.setPlayHead (&playHead);
    processor.setPlayConfigDetails (2, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // 20 blocks of 512 samples make 10240 samples, about 0.21 s at 48 kHz, of a 0.5-amplitude sine
    // at 0.05 rad per sample (about 382 Hz), restarted at each block.
    const auto feed = [&]
    {
        for (int n = 0; n < 20; ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) i));

            processor.processBlock (buffer, midi);
        }
    };

    for (int opening = 0; opening < 3; ++opening)
    {
        // The first opening uses the fixture's editor; the next two open fresh editors on the same
        // processor.
        if (opening > 0)
            editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);

        // One clock refreshes all of them, so a frame of the face is one repaint, not seven.
        const auto* clock = processor.meters.front()->getMasterClock();
        // All meters must share one non-null clock, taken from the first meter.
        EXPECT_NE (clock, nullptr) << "opening " << opening;

        for (auto& meter : processor.meters)
        {
            // The editor adopts the processor's meters as children; they stay owned by the
            // processor.
            EXPECT_EQ (meter->getParentComponent(), editor.get()) << "opening " << opening;
            EXPECT_TRUE (meter->isAnalysisRunning());
            EXPECT_TRUE (meter->isDisplayRunning());
            EXPECT_EQ (meter->getMasterClock(), clock);
        }

        feed();
        auto& input = *processor.meters[DriftowlAudioProcessor::inputMeter];
        // A refresh and a snapshot force one frame to be drawn, so the frame count shows that the
        // meter is actually painting.
        input.refreshDisplay();
        editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_GE (input.getLastFrameDrawn(), 0) << "opening " << opening;

        // After the editor is destroyed the meters must survive, no longer parented, with their
        // analysis, display and clock stopped.
        editor.reset();

        for (auto& meter : processor.meters)
        {
            // An assertion, because a null meter would crash the checks that follow.
            ASSERT_NE (meter, nullptr);
            EXPECT_EQ (meter->getParentComponent(), nullptr);
            EXPECT_FALSE (meter->isAnalysisRunning());
            EXPECT_FALSE (meter->isDisplayRunning());
            EXPECT_TRUE (meter->isAudioRunning()) << "the processor goes on feeding them";
            EXPECT_EQ (meter->getMasterClock(), nullptr) << "the editor's clock is gone with it";
        }

        // Feeding with no editor open shows that the processor keeps writing into detached meters
        // before the next opening takes them.
        feed();
    }

    // The play head is a local object, so it is detached before it goes out of scope.
    processor.setPlayHead (nullptr);
}

} // namespace driftowl_audio_processor_editor_tests
