/*
 * Builds a test editor on the framework's editor base, with one control of each kind bound to the
 * test processor's parameters, and overrides the base's hooks so tests can count and inspect what
 * it does. Sliders and buttons are bound through attachSlider and attachButton. The combo box,
 * scroll bar, switch, text editor and label go into the base's per-kind bound lists, each paired
 * with a new value component. Layout, the preset menu texts, the preset box and control sync come
 * last. The poll and updateControls are recorded and then passed to the base; processorChanged and
 * resized are only counted.
 */
#pragma once

#include "FrameworkTestProcessor.h"

#include "framework/SuperAudioProcessorEditor.h"

#include <vector>

/** The framework's own editor for tests: one control of every kind bound to the test
    processor's parameters, and a preset box. Dialogs and the save-as chooser are recorded
    instead of shown unless realDialogs is set, so a test can read their texts and answer
    them through their callbacks. */
class FrameworkTestEditor : public juce::tesk::SuperAudioProcessorEditor
{
public:
    /* A recorded dialog: its options, and the callback a test calls with a result to answer it. */
    struct Dialog
    {
        juce::MessageBoxOptions options;
        std::function<void (int)> answer;
    };

    explicit FrameworkTestEditor (FrameworkTestProcessor& p, bool useRealDialogs = false)
        : SuperAudioProcessorEditor (p),
          realDialogs (useRealDialogs)
    {
        /* No text box, so each slider's track spans its whole bounds, which the tests' x
           coordinates rely on. */
        for (auto* slider : { &levelSlider, &modeSlider, &powerSlider, &stepsSlider, &scaleSlider })
        {
            slider->setSliderStyle (juce::Slider::LinearHorizontal);
            slider->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        }

        powerButton.setButtonText ("Power");
        linkButton.setButtonText ("Link");

        attachSlider (levelSlider, *p.level);
        attachSlider (modeSlider, *p.mode);
        attachSlider (powerSlider, *p.power);
        attachSlider (stepsSlider, *p.steps);
        attachSlider (scaleSlider, *p.scale);
        attachButton (powerButton, *p.power);
        attachButton (linkButton, *p.link);

        /* Items get ids from 1, so choice index i is id i + 1: index 1 shows as id 2. */
        modeBox.addItemList (p.mode->choices, 1);
        modeBox.addListener (this);
        bind (comboBoxes, modeBox, "MODE");

        /* With limits 0 to 1.25 and a thumb 0.25 long, the range start runs from 0 to 1, the same
           span as a normalised value. */
        levelBar.setRangeLimits (0.0, 1.25);
        levelBar.setCurrentRange (0.0, 0.25, juce::dontSendNotification);
        levelBar.addListener (this);
        bind (scrollBars, levelBar, "LEVEL");

        modeSwitch.setPositionNames (p.mode->choices);
        modeSwitch.addListener (this);
        bind (switches, modeSwitch, "MODE");

        levelEditor.addListener (this);
        bind (textEditors, levelEditor, "LEVEL");

        levelLabel.setEditable (true);
        levelLabel.addListener (this);
        bind (labels, levelLabel, "LEVEL");

        addAndMakeVisible (presetBox);
        setSize (600, 400);
        /* Bounds are set here directly because the resized override below only counts calls. */
        layOut();

        setPresetMenuTexts ("Save", "Save As...", "Delete...");
        setPresetComboBox (&presetBox);
        startControlSync();
    }

    using SuperAudioProcessorEditor::stopListeningToVerticalBlanks;

    void timerCallback() override
    {
        ++polls;
        SuperAudioProcessorEditor::timerCallback();
    }

    /* Records each identifier that the base is asked to rewrite, so tests can check which
       parameters a poll or change message touched. */
    void updateControls (const juce::String& parameterID) override
    {
        updatedIDs.push_back (parameterID);
        SuperAudioProcessorEditor::updateControls (parameterID);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void processorChanged() override { ++processorChangedCalls; }
    /* Does not lay out again, so the controls keep the bounds set in the constructor. */
    void resized() override { ++resizedCalls; }

    void showPresetDialog (const juce::MessageBoxOptions& options, std::function<void (int)> onResult) override
    {
        /* With realDialogs the base shows the box; otherwise the options and callback are stored
           for the test to answer. */
        if (realDialogs)
            return SuperAudioProcessorEditor::showPresetDialog (options, std::move (onResult));

        dialogs.push_back ({ options, std::move (onResult) });
    }

    /* Never opens a chooser; the proposed file is only stored. */
    void launchSaveAsChooser (const juce::File& proposedFile) override { proposedSaveAsFiles.push_back (proposedFile); }

    using SuperAudioProcessorEditor::saveAsChosen;
    using SuperAudioProcessorEditor::showValueBubble;
    using SuperAudioProcessorEditor::valueBubble;
    using SuperAudioProcessorEditor::presetMenuShowsDeleteItem;

    juce::Slider levelSlider, modeSlider, powerSlider, stepsSlider, scaleSlider;
    juce::ToggleButton powerButton, linkButton;
    juce::ComboBox modeBox;
    juce::ScrollBar levelBar { true };
    juce::tesk::SwitchNComponent modeSwitch;
    juce::TextEditor levelEditor;
    juce::Label levelLabel;
    juce::ComboBox presetBox;

    const bool realDialogs;
    std::vector<Dialog> dialogs;
    std::vector<juce::File> proposedSaveAsFiles;
    std::vector<juce::String> updatedIDs;
    int polls = 0;
    int processorChangedCalls = 0;
    int resizedCalls = 0;

private:
    /* The control is registered under the identifier with the index of the value component added
       next, so each list entry and its value component share one position. */
    template <typename ControlType>
    void bind (BoundControlList<ControlType>& list, ControlType& control, const juce::String& parameterID)
    {
        list.add (control, parameterID, valueComponents.size());
        valueComponents.add (new juce::tesk::SuperAudioComponent());
        addAndMakeVisible (control);
    }

    void layOut()
    {
        /* The preset box and ten controls are stacked 26 pixels each, 200 wide, down the left. The
           scroll bar takes a 16-pixel strip on the right, and the switch a 30 × 81 cell below the
           stack. Four choices over 81 pixels give rows 20 high, so a click at y 80 lands on the
           last row. */
        auto area = getLocalBounds().reduced (4);
        presetBox.setBounds (area.removeFromTop (24));

        for (juce::Component* c : { (juce::Component*) &levelSlider, (juce::Component*) &modeSlider, (juce::Component*) &powerSlider,
                                    (juce::Component*) &stepsSlider, (juce::Component*) &scaleSlider, (juce::Component*) &powerButton,
                                    (juce::Component*) &linkButton, (juce::Component*) &modeBox, (juce::Component*) &levelEditor,
                                    (juce::Component*) &levelLabel })
            c->setBounds (area.removeFromTop (26).withWidth (200));

        levelBar.setBounds (area.removeFromRight (16));
        modeSwitch.setBounds (area.removeFromLeft (30).withHeight (81));
    }
};
