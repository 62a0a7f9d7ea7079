// The value component's layout by style, its font cap, and typing a value into its label.
#include "GuiTestSupport.h"

#include "framework/CustomAudioParameterFloat.h"
#include "framework/SuperAudioComponent.h"

#include <gtest/gtest.h>

namespace super_audio_component_tests
{

using juce::Rectangle;
using juce::tesk::CustomAudioParameterFloat;
using juce::tesk::SuperAudioComponent;

namespace
{
    // Counts change messages, so the typing test can expect exactly one.
    struct CountingChangeListener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    };

    /** A frequency parameter of 20 Hz .. 20 kHz shown in engineering notation. */
    struct ValueComponentFixture : ::testing::Test
    {
        // The second name contains a CRLF, which the name label is expected to drop.
        ValueComponentFixture()
        {
            parameter.engineeringNotation = true;
            parameter.secondName = "Cut\r\noff";
        }

        // Replaces any earlier component, so each call starts with new labels. The reference stays
        // valid until the next call or the end of the fixture.
        SuperAudioComponent& make (int style, int width, int height)
        {
            component = std::make_unique<SuperAudioComponent> (&control, &parameter);
            component->style = style;
            component->setSize (width, height);
            component->resized();
            return *component;
        }

        // Range 20 to 20000 with default and initial value 1000, unit "Hz".
        CustomAudioParameterFloat parameter { "CUTOFF", "Cutoff", 20.0f, 20000.0f, 1000.0f, 1000.0f, [] {}, "Hz" };
        // A plain component as the control. The value component makes it a child.
        juce::Component control;
        std::unique_ptr<SuperAudioComponent> component;
    };
}

// Without a control or parameter, refresh and resized create no labels or children.
TEST (SuperAudioComponentInert, DefaultMadeComponentDoesNothingEvenWithASize)
{
    SuperAudioComponent component;
    component.setSize (100, 200);
    component.refresh();
    component.resized();

    EXPECT_EQ (component.getNumChildComponents(), 0);
    EXPECT_EQ (component.getNameLabel(), nullptr);
    EXPECT_EQ (component.getValueLabel(), nullptr);
}

TEST_F (ValueComponentFixture, NameLabelShowsTheSecondNameWithoutLineBreaks)
{
    make (SuperAudioComponent::nameTopValueBottom, 100, 200);

    EXPECT_EQ (component->getNameLabel()->getText(), "Cutoff");
    EXPECT_EQ (control.getParentComponent(), component.get());
}

// For the vertical styles at a height of 200, the strip is 30 and the gap 8, so the control runs
// from 38 to 162 with a height of 124. A maximum width of 40 centres it at x 30. With
// reserveLabelSidesOnly false, nameTop still keeps the bottom strip free. Horizontal styles work
// the same way on the width of 100.
TEST_F (ValueComponentFixture, LayoutByStyleAtOneHundredByTwoHundred)
{
    // Automatic sizes: a strip of 15 % and a gap of 4 % of the stacking dimension.
    struct Case
    {
        int style;
        bool reserveLabelSidesOnly;
        int maxControlWidth;
        Rectangle<int> name, value, control;
    };

    const Case cases[] = {
        { SuperAudioComponent::nameTopValueBottom, true, -1, { 0, 0, 100, 30 }, { 0, 170, 100, 30 }, { 0, 38, 100, 124 } },
        { SuperAudioComponent::nameTopValueBottom, true, 40, { 0, 0, 100, 30 }, { 0, 170, 100, 30 }, { 30, 38, 40, 124 } },
        { SuperAudioComponent::nameTop, false, -1, { 0, 0, 100, 30 }, {}, { 0, 38, 100, 124 } },
        { SuperAudioComponent::nameTop, true, -1, { 0, 0, 100, 30 }, {}, { 0, 38, 100, 162 } },
        { SuperAudioComponent::nameBottomValueTop, true, -1, { 0, 170, 100, 30 }, { 0, 0, 100, 30 }, { 0, 38, 100, 124 } },
        // Horizontal styles stack along the width: a strip of 15 and a gap of 4.
        { SuperAudioComponent::nameLeftValueRight, true, -1, { 0, 0, 15, 200 }, { 85, 0, 15, 200 }, { 19, 0, 62, 200 } },
        { SuperAudioComponent::valueLeft, true, -1, {}, { 0, 0, 15, 200 }, { 19, 0, 81, 200 } },
        { SuperAudioComponent::noLabels, true, -1, {}, {}, { 0, 0, 100, 200 } },
        { SuperAudioComponent::nameOverControl, true, -1, { 0, 0, 100, 200 }, {}, { 0, 0, 100, 200 } },
    };

    for (const auto& c : cases)
    {
        // Each case gets a new component, so no layout from the previous case carries over.
        component = std::make_unique<SuperAudioComponent> (&control, &parameter);
        component->style = c.style;
        component->reserveLabelSidesOnly = c.reserveLabelSidesOnly;
        component->maxControlWidth = c.maxControlWidth;
        component->setSize (100, 200);
        component->resized();

        EXPECT_EQ (component->getNameLabel()->getBounds(), c.name) << "style " << c.style;
        EXPECT_EQ (component->getValueLabel()->getBounds(), c.value) << "style " << c.style;
        EXPECT_EQ (control.getBounds(), c.control) << "style " << c.style;
    }
}

// With labelSize 10, both labels end up at height 12. A font set by hand that fits the strip is
// left alone.
TEST_F (ValueComponentFixture, FontIsCappedToTheLabelStripForBothLabels)
{
    auto& c = make (SuperAudioComponent::nameTop, 100, 200);
    c.labelSize = 10;
    c.resized();

    EXPECT_FLOAT_EQ (c.getNameLabel()->getFont().getHeight(), 12.0f);
    EXPECT_FLOAT_EQ (c.getValueLabel()->getFont().getHeight(), 12.0f);

    c.labelSize = 40; // a 16-point font fits a 40-pixel strip: left as set
    c.getNameLabel()->setFont (juce::Font (16.0f));
    c.resized();
    EXPECT_FLOAT_EQ (c.getNameLabel()->getFont().getHeight(), 16.0f);
}

TEST_F (ValueComponentFixture, ValueLabelOffsetMovesItDown)
{
    auto& c = make (SuperAudioComponent::nameTopValueBottom, 100, 200);
    c.valueLabelOffset = 0.1f;
    c.resized();

    // An offset of 0.1 moves the label 20 pixels below its 170, a tenth of the 200-pixel height.
    EXPECT_EQ (c.getValueLabel()->getBounds(), Rectangle<int> (0, 190, 100, 30));
}

// At a value of 0.25 the vertical slider's thumb is three quarters of the way down its travel of
// 200 - 2r. The value label is 2r high and starts at that point.
TEST_F (ValueComponentFixture, ValueOverAVerticalSliderRidesOnItsThumb)
{
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.25, juce::dontSendNotification);
    SuperAudioComponent c (&slider, &parameter);
    c.style = SuperAudioComponent::valueOverControl;
    c.setSize (40, 200);
    c.resized();

    const auto r = slider.getLookAndFeel().getSliderThumbRadius (slider);
    EXPECT_EQ (c.getValueLabel()->getBounds(),
               Rectangle<int> (0, juce::roundToInt ((200 - 2 * r) * 0.75), 40, 2 * r));
}

// refresh writes the full display text. With keepValueText set, it leaves the old text even after
// the value changes.
TEST_F (ValueComponentFixture, RefreshShowsTheFullDisplayTextUnlessTheTextIsKept)
{
    auto& c = make (SuperAudioComponent::nameTopValueBottom, 100, 200);
    c.refresh();
    EXPECT_EQ (c.getValueLabel()->getText(), parameter.getDisplayText (true));

    c.keepValueText = true;
    parameter.setValue (1.0f);
    c.refresh();
    EXPECT_NE (c.getValueLabel()->getText(), parameter.getDisplayText (true));
}

// "2kHz" is read as 2000 Hz. The editor refuses the percent sign, refresh leaves an open editor
// alone, and hideEditor commits the text.
TEST_F (ValueComponentFixture, TypedValueWithASuffixSetsTheParameterAndSendsOneChangeMessage)
{
    auto& c = make (SuperAudioComponent::nameTopValueBottom, 100, 200);
    CountingChangeListener listener;
    c.addChangeListener (&listener);

    auto* label = c.getValueLabel();
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);

    editor->setText ({}, false);
    editor->insertTextAtCaret ("2kHz%"); // the percent sign cannot be typed
    EXPECT_EQ (editor->getText(), "2kHz");

    parameter.setValue (0.0f);
    c.refresh(); // the open editor keeps the typed text
    EXPECT_EQ (editor->getText(), "2kHz");

    label->hideEditor (false);
    EXPECT_NEAR (parameter.get(), 2000.0f, 0.5f);

    // Change messages are delivered asynchronously, so the message loop is pumped before the count
    // is checked.
    gui_test::pumpMessages (30);
    EXPECT_EQ (listener.calls, 1);
    c.removeChangeListener (&listener);
}

} // namespace super_audio_component_tests
