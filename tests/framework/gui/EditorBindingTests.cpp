// The editor base's binding: controls to parameters inside the right gestures, parameters
// back to controls through the poll and the processor's change message, never echoed.
#include "FrameworkTestEditor.h"
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace editor_binding_tests
{

using juce::KeyPress;
using juce::ModifierKeys;

namespace
{
    /** What a host sees of the processor: gestures and value changes per parameter index. */
    struct HostRecorder : juce::AudioProcessorListener
    {
        // Counts value changes per parameter index. The tests expect one per discrete action and
        // none for writes made by the editor itself.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { ++changes[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begins[index]; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ends[index]; }

        // Empties all three maps, so each pass of a loop starts from zero counts.
        void clear() { changes.clear(); begins.clear(); ends.clear(); }
        // Sums the changes over every parameter, used to check that a poll or a change message
        // sets no parameter at all.
        int totalChanges() const { int n = 0; for (auto& [i, c] : changes) n += c; return n; }

        std::map<int, int> changes, begins, ends;
    };

    class EditorBinding : public ::testing::Test
    {
    protected:
        // The recorder is removed in the destructor body, which runs before any member, the
        // processor included, is destroyed.
        EditorBinding() { processor.addListener (&host); }
        ~EditorBinding() override { processor.removeListener (&host); }

        static int indexOf (juce::AudioProcessorParameter* parameter) { return parameter->getParameterIndex(); }

        // Simulates a left-button drag at y 5: a down, two drags through the midpoint and an up.
        // Each event carries the down position, so the slider sees one continuous gesture.
        void drag (juce::Slider& slider, float fromX, float toX)
        {
            const juce::Point<float> down { fromX, 5.0f };
            slider.mouseDown (gui_test::mouseEvent (slider, down));
            slider.mouseDrag (gui_test::mouseEvent (slider, { (fromX + toX) / 2, 5.0f }, ModifierKeys::leftButtonModifier, 1, down, true));
            slider.mouseDrag (gui_test::mouseEvent (slider, { toX, 5.0f }, ModifierKeys::leftButtonModifier, 1, down, true));
            slider.mouseUp (gui_test::mouseEvent (slider, { toX, 5.0f }, {}, 1, down, true));
        }

        FrameworkTestProcessor processor;
        HostRecorder host;
        FrameworkTestEditor editor { processor };
    };
}

TEST_F (EditorBinding, SlidersWorkInNormalisedStepsByParameterKind)
{
    // Every slider works on the normalised 0 to 1 range, with an interval of 1 / (number of values
    // − 1). Four choices give 1/3, a boolean gives 1, the integers 1 to 5 are five values and give
    // 1/4, and continuous parameters give 0.
    const struct { juce::Slider* slider; double interval; } cases[] = {
        { &editor.levelSlider, 0.0 },        // float: continuous
        { &editor.modeSlider, 1.0 / 3.0 },   // four choices
        { &editor.powerSlider, 1.0 },        // boolean
        { &editor.stepsSlider, 1.0 / 4.0 },  // integers 1 to 5
        { &editor.scaleSlider, 0.0 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.slider->getMinimum(), 0.0);
        EXPECT_EQ (c.slider->getMaximum(), 1.0);
        EXPECT_DOUBLE_EQ (c.slider->getInterval(), c.interval);
        EXPECT_EQ (c.slider->getParentComponent(), &editor);
    }

    // 0.4 snaps to the nearest step, 1/3, which is choice index 1.
    editor.modeSlider.setValue (0.4, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (editor.modeSlider.getValue(), 1.0 / 3.0);
    EXPECT_EQ (processor.mode->getIndex(), 1);
}

TEST_F (EditorBinding, EveryControlStartsWithItsParameterValue)
{
    // The test processor starts with mode at index 1, power on and link off. So the box shows id 2
    // and the switch shows position 1.
    EXPECT_FLOAT_EQ ((float) editor.levelSlider.getValue(), processor.level->getValue());
    EXPECT_EQ (editor.modeBox.getSelectedId(), 2);
    EXPECT_EQ (editor.modeSwitch.getCurrentPosition(), 1);
    EXPECT_TRUE (editor.powerButton.getToggleState());
    EXPECT_FALSE (editor.linkButton.getToggleState());
    EXPECT_EQ (editor.levelEditor.getText(), processor.level->getCurrentValueAsText());
    EXPECT_EQ (editor.levelLabel.getText(), processor.level->getCurrentValueAsText());
    // The scroll bar runs the other way: its range start is 1 minus the normalised value.
    EXPECT_DOUBLE_EQ (editor.levelBar.getCurrentRangeStart(), 1.0 - processor.level->getValue());

    // A picture of the bound controls for a person to look at.
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("DRIFT_OWL_TEST_DATA", juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()));
    folder.createDirectory();
    const auto picture = folder.getChildFile ("framework-test-editor.png");
    // Deleted first because FileOutputStream appends to a file that already exists.
    picture.deleteFile();
    juce::FileOutputStream out (picture);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (editor.createComponentSnapshot (editor.getLocalBounds()), out));
}

TEST_F (EditorBinding, DragOfAHostSliderIsOneGestureAndEveryMoveReachesTheHost)
{
    // A drag from x 10 to x 150 across the 200-wide slider leaves level above 0.5.
    drag (editor.levelSlider, 10.0f, 150.0f);

    const auto index = indexOf (processor.level);
    EXPECT_EQ (host.begins[index], 1);
    EXPECT_EQ (host.ends[index], 1);
    // The drag sends at least two moves to the host, bracketed by exactly one begin and one end.
    EXPECT_GE (host.changes[index], 2);
    EXPECT_FLOAT_EQ (processor.level->getValue(), (float) editor.levelSlider.getValue());
    EXPECT_GT (processor.level->getValue(), 0.5f);
}

TEST_F (EditorBinding, DragOfAPresetOnlySliderSetsItWithoutAnyGesture)
{
    // The scale parameter is not in the host's list (its control index is -1 below). Dragging sets
    // its value but reports nothing to the host.
    drag (editor.scaleSlider, 150.0f, 20.0f);

    EXPECT_TRUE (host.begins.empty());
    EXPECT_TRUE (host.ends.empty());
    EXPECT_TRUE (host.changes.empty());
    EXPECT_FLOAT_EQ (processor.scale->getValue(), (float) editor.scaleSlider.getValue());
    EXPECT_LT (processor.scale->getValue(), 0.5f);
}

TEST_F (EditorBinding, DoubleClickAndAltClickReturnToTheDefaultInsideAGesture)
{
    const auto index = indexOf (processor.level);

    for (const auto altClick : { false, true })
    {
        // Level is moved away from its default of 0.2 and written to the controls. The recorder is
        // then cleared, so only the reset is counted.
        processor.level->setValue (0.9f);
        editor.updateControls ({});
        host.clear();

        if (altClick)
            editor.levelSlider.mouseDown (gui_test::mouseEvent (editor.levelSlider, { 100.0f, 5.0f },
                                                                ModifierKeys (ModifierKeys::leftButtonModifier | ModifierKeys::altModifier)));
        else
            editor.levelSlider.mouseDoubleClick (gui_test::mouseEvent (editor.levelSlider, { 100.0f, 5.0f }, ModifierKeys::leftButtonModifier, 2));

        // Both ways land on the default with one begin and one end around the change.
        EXPECT_FLOAT_EQ (processor.level->getValue(), 0.2f) << (altClick ? "Alt-click" : "double-click");
        EXPECT_EQ (host.begins[index], 1);
        EXPECT_EQ (host.ends[index], 1);
    }
}

TEST_F (EditorBinding, EveryKindOfControlSetsItsParameterInsideOneGesture)
{
    struct Case
    {
        const char* name;
        std::function<void()> act;
        juce::tesk::CustomAudioParameterGeneral* parameter;
        float expected;
    };

    // Each case drives one kind of control and expects one begin, one change and one end. Power
    // flips from on to 0, and box id 3 is choice index 2, so 2/3. A range start of 0.4 gives 1 −
    // 0.4 = 0.6. A click at y 80 hits the switch's last row, so 1. Typed 7.5 gives 0.75 and the
    // label text 4 gives 0.4.
    const Case cases[] = {
        { "button on a boolean", [this] { editor.powerButton.triggerClick(); }, processor.power, 0.0f },
        { "button on a choice", [this] { editor.linkButton.triggerClick(); }, processor.link, 1.0f },
        { "combo box", [this] { editor.modeBox.setSelectedId (3, juce::sendNotificationSync); }, processor.mode, 2.0f / 3.0f },
        { "scroll bar", [this] { editor.levelBar.setCurrentRangeStart (0.4, juce::sendNotificationSync); }, processor.level, 0.6f },
        { "switch", [this] { editor.modeSwitch.mouseDown (gui_test::mouseEvent (editor.modeSwitch, { 5.0f, 80.0f })); }, processor.mode, 1.0f },
        { "text editor, Return", [this] { editor.levelEditor.setText ("7.5", false); editor.levelEditor.keyPressed (KeyPress (KeyPress::returnKey)); }, processor.level, 0.75f },
        { "label", [this] { editor.levelLabel.setText ("4", juce::sendNotificationSync); }, processor.level, 0.4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host.clear();
        c.act();
        // Waits, up to the given limit, for the end of the gesture before checking, for controls
        // whose end arrives only once messages are pumped.
        gui_test::pumpUntil ([&] { return host.ends[indexOf (c.parameter)] > 0; }, 500);

        const auto index = indexOf (c.parameter);
        EXPECT_NEAR (c.parameter->getValue(), c.expected, 1.0e-6f);
        EXPECT_EQ (host.begins[index], 1);
        EXPECT_EQ (host.ends[index], 1);
        EXPECT_EQ (host.changes[index], 1);
    }
}

TEST_F (EditorBinding, HostChangeReachesEveryControlWithinOnePollAndIsNotEchoed)
{
    editor.stopTimer(); // the ticks are given by hand, so exactly one runs
    host.clear();
    processor.level->setValue (0.7f);
    processor.mode->setValue (1.0f);
    processor.power->setValue (0.0f);
    processor.link->setValue (0.5f);

    // A single poll writes every changed parameter to all the controls bound to it.
    editor.timerCallback();

    EXPECT_FLOAT_EQ ((float) editor.levelSlider.getValue(), 0.7f);
    EXPECT_DOUBLE_EQ (editor.modeSlider.getValue(), 1.0);
    EXPECT_DOUBLE_EQ (editor.powerSlider.getValue(), 0.0);
    EXPECT_FALSE (editor.powerButton.getToggleState());
    EXPECT_TRUE (editor.linkButton.getToggleState());
    // Mode 1.0 is the last of four choices, so combo id 4 and switch position 3. Level 0.7 puts
    // the range start at 1 − 0.7 = 0.3.
    EXPECT_EQ (editor.modeBox.getSelectedId(), 4);
    EXPECT_EQ (editor.modeSwitch.getCurrentPosition(), 3);
    EXPECT_NEAR (editor.levelBar.getCurrentRangeStart(), 0.3, 1.0e-6);
    EXPECT_EQ (editor.levelEditor.getText(), processor.level->getCurrentValueAsText());
    EXPECT_EQ (editor.levelLabel.getText(), processor.level->getCurrentValueAsText());

    EXPECT_EQ (host.totalChanges(), 0) << "a control written by the editor must not set its parameter again";
    EXPECT_TRUE (host.begins.empty());
}

TEST_F (EditorBinding, PollRunsEveryFiftyMillisecondsAndRewritesOnlyTheIdentifiersThatDiffer)
{
    processor.steps->setValue (1.0f);
    // The running timer carries the change here, with no manual tick.
    ASSERT_TRUE (gui_test::pumpUntil ([this] { return editor.stepsSlider.getValue() == 1.0; }));
    EXPECT_EQ (editor.getTimerInterval(), 50);

    editor.stopTimer();
    editor.updatedIDs.clear();
    processor.steps->setValue (0.0f);
    editor.timerCallback();
    // Only the parameter that differs is passed to updateControls, by its identifier.
    EXPECT_EQ (editor.updatedIDs, std::vector<juce::String> { "STEPS" });

    editor.updatedIDs.clear();
    editor.timerCallback();
    EXPECT_TRUE (editor.updatedIDs.empty()) << "controls that match their parameters are left alone";
}

TEST_F (EditorBinding, InAWindowThePollRunsOnTheWindowsVerticalBlankInsteadOfATimerOfItsOwn)
{
    // As a host shows it: inside a window of the host's.
    juce::Component window;
    window.setSize (editor.getWidth(), editor.getHeight());
    window.addAndMakeVisible (editor);
    // Before the window reaches the desktop there is no vertical blank to poll on.
    EXPECT_FALSE (editor.isPollingOnVerticalBlank());
    window.addToDesktop (0);
    window.setVisible (true);
    ASSERT_TRUE (editor.isPollingOnVerticalBlank());
    EXPECT_FALSE (editor.isTimerRunning()) << "no wake-ups of the poll's own while the window's blanks come";

    // A host's change shows from the blanks, one poll per 50 ms or so.
    const auto target = editor.stepsSlider.getValue() == 1.0 ? 0.0f : 1.0f;
    processor.steps->setValue (target);
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return editor.stepsSlider.getValue() == (double) target; }));

    // Counting starts only after the change has shown, so the wait above is not included.
    editor.polls = 0;
    gui_test::pumpMessages (500);
    // At one poll per 50 ms, 500 ms gives about 10 polls. The bounds of 4 to 11 allow for
    // scheduling, and 500 / 45 is about 11.
    EXPECT_GE (editor.polls, 4);
    EXPECT_LE (editor.polls, 11) << "never sooner than 45 ms after the last poll";

    // Should the blanks stop coming, the backstop still brings the host's changes, about
    // every quarter of a second.
    editor.stopListeningToVerticalBlanks();
    processor.steps->setValue (1.0f - target);
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return editor.stepsSlider.getValue() == (double) (1.0f - target); }));
    editor.polls = 0;
    gui_test::pumpMessages (1000);
    // With the backstop at about 250 ms, 1000 ms gives about 4 polls; the bounds of 2 to 5 allow
    // for slack.
    EXPECT_GE (editor.polls, 2);
    EXPECT_LE (editor.polls, 5);

    // Out of its window the timer takes the poll back.
    window.removeChildComponent (&editor);
    // Removed from its window, the editor falls back to its own 50 ms timer.
    EXPECT_FALSE (editor.isPollingOnVerticalBlank());
    EXPECT_TRUE (editor.isTimerRunning());
    EXPECT_EQ (editor.getTimerInterval(), 50);
}

TEST_F (EditorBinding, ChangeMessageRewritesEveryControlAndCallsTheHooks)
{
    editor.stopTimer(); // only the change message may bring the values
    editor.updatedIDs.clear();
    const auto resizedBefore = editor.resizedCalls;

    processor.level->setValue (0.1f);
    processor.mode->setValue (0.0f);
    processor.power->setValue (0.0f);
    // The change message is delivered asynchronously, so the values arrive only once messages are
    // pumped.
    processor.sendChangeMessage();

    ASSERT_TRUE (gui_test::pumpUntil ([this] { return editor.processorChangedCalls == 1; }));
    // The change message makes one updateControls call, with an empty identifier, which rewrites
    // all bound controls. It also calls resized once.
    EXPECT_EQ (editor.updatedIDs, std::vector<juce::String> { "" });
    EXPECT_EQ (editor.resizedCalls, resizedBefore + 1);
    EXPECT_FLOAT_EQ ((float) editor.levelSlider.getValue(), 0.1f);
    EXPECT_EQ (editor.modeBox.getSelectedId(), 1);
    EXPECT_EQ (editor.modeSwitch.getCurrentPosition(), 0);
    EXPECT_FALSE (editor.powerButton.getToggleState());
    EXPECT_EQ (editor.levelLabel.getText(), processor.level->getCurrentValueAsText());
    EXPECT_EQ (host.totalChanges(), 0);
}

TEST_F (EditorBinding, TextEditorKeepsTypedTextWhileFocusedAndEscapeRestoresIt)
{
    // The editor is put on the desktop and shown so the text editor can take keyboard focus.
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.levelEditor.grabKeyboardFocus();
    ASSERT_TRUE (gui_test::pumpUntil ([this] { return editor.levelEditor.hasKeyboardFocus (true); }));

    editor.levelEditor.setText ("3", false);
    processor.level->setValue (0.9f);
    editor.timerCallback();
    EXPECT_EQ (editor.levelEditor.getText(), "3") << "the poll leaves a focused editor alone";

    // Escape drops the focus and restores the text from the parameter. The parameter stays at 0.9,
    // because the typed 3 was never committed.
    editor.levelEditor.keyPressed (KeyPress (KeyPress::escapeKey));
    ASSERT_TRUE (gui_test::pumpUntil ([this] { return ! editor.levelEditor.hasKeyboardFocus (true); }));
    EXPECT_EQ (editor.levelEditor.getText(), processor.level->getCurrentValueAsText());
    EXPECT_FLOAT_EQ (processor.level->getValue(), 0.9f);
    editor.removeFromDesktop();
}

TEST_F (EditorBinding, ControlParameterIndexIsTheHostListPositionOrMinusOne)
{
    juce::Slider unbound;
    // Indices are positions in the host's parameter list, so controls bound to the same parameter
    // share one. A control bound to a parameter outside the list, like scale, or bound to nothing,
    // gives -1.
    const struct { juce::Component* component; int index; } cases[] = {
        { &editor.levelSlider, 0 }, { &editor.modeBox, 1 }, { &editor.modeSwitch, 1 }, { &editor.powerButton, 2 },
        { &editor.stepsSlider, 3 }, { &editor.linkButton, 4 }, { &editor.levelBar, 0 }, { &editor.levelEditor, 0 },
        { &editor.levelLabel, 0 }, { &editor.scaleSlider, -1 }, { &unbound, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (editor.getControlParameterIndex (*c.component), c.index) << c.component->getName();
}

TEST_F (EditorBinding, ValueBubbleShowsOnlyWhenSwitchedOn)
{
    editor.addToDesktop (0);
    editor.setVisible (true);

    editor.levelSlider.setValue (0.3, juce::sendNotificationSync);
    // While the bubble is switched off, a value change does not show it.
    EXPECT_FALSE (editor.valueBubble->isVisible());

    editor.showValueBubble = true;
    editor.levelSlider.setValue (0.6, juce::sendNotificationSync);
    EXPECT_TRUE (editor.valueBubble->isVisible());
    editor.removeFromDesktop();
}

} // namespace editor_binding_tests
