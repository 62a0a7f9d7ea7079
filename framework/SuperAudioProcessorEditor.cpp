/*
 * Binds sliders, buttons, combo boxes, scroll bars, N-way switches, text editors and labels to the
 * processor's parameters, and runs the preset combo box. A user edit is written into the
 * parameter, inside a host change gesture when the parameter is one of the host's. Each control is
 * brought back in line with its parameter by polling: on the display's vertical blanks when the
 * editor has a peer (with a backstop timer for when the blanks stop), otherwise on a 50 ms timer.
 * The controls must be attached before startControlSync(), which fills them, starts the poll clock
 * and listens to the processor. A processor change broadcast rebuilds the preset menu and rewrites
 * every control. Preset actions load, save, save-as and delete through asynchronous dialogs, each
 * guarded against the editor being deleted while the dialog is open.
 */
#include "framework/SuperAudioProcessorEditor.h"

#include "framework/CustomAudioParameterBool.h"
#include "framework/CustomAudioParameterChoice.h"
#include "framework/CustomAudioParameterDoubleLog.h"
#include "framework/CustomAudioParameterFloat.h"
#include "framework/CustomAudioParameterInt.h"
#include "framework/DesktopBubble.h"

namespace juce::tesk
{

namespace
{
    // Twenty polls a second. Polls driven by the blanks come no closer together than 45 ms (this
    // minus the tolerance).
    constexpr int pollIntervalMs = 50;
    /** How much sooner than the poll interval a vertical blank may poll: blanks come at the
        display's rate, give or take a millisecond or two. */
    constexpr int pollBlankToleranceMs = 5;
    /** While polling on the blanks: how often the backstop looks, and how long without a poll
        it takes for the blanks to have stopped. */
    constexpr int blankBackstopMs = 250;
    // 100 ms. When the blanks stop, each 250 ms backstop tick finds the last poll at least this
    // old and polls itself, so polling falls to four times a second instead of stopping.
    constexpr int blanksStoppedMs = 2 * pollIntervalMs;
    // Both times are handed to the value bubble: how long it fades out, and how long it stays up
    // after each showAt().
    constexpr int bubbleFadeOutMs = 500;
    constexpr int bubbleShownMs = 1000;
    // The most characters the text editor of a bound label accepts while it is open (see
    // editorShown()).
    constexpr int maxLabelTextLength = 100;
    // Identifiers up to this one are the default and action items, never a preset file.
    constexpr int lastReservedPresetItemId = 8;

    // Any parameter that is not a choice reads as index 0, so a combo box or switch bound to
    // another kind shows its first entry.
    int choiceIndexOf (const CustomAudioParameterGeneral& parameter)
    {
        if (auto* choice = dynamic_cast<const CustomAudioParameterChoice*> (&parameter))
            return choice->getIndex();

        return 0;
    }

    /** A choice index as a normalised value of the parameter, limited to 0..1. */
    float normalisedChoice (const CustomAudioParameterGeneral& parameter, int index)
    {
        // With 4 choices, index 2 gives 2 / 3, about 0.667. A combo box with nothing selected
        // passes -1, which is limited to 0.
        auto* choice = dynamic_cast<const CustomAudioParameterChoice*> (&parameter);

        // A non-choice, or a choice with fewer than two entries, gives 0, which also keeps the
        // division below from dividing by zero.
        if (choice == nullptr || choice->choices.size() < 2)
            return 0.0f;

        return jlimit (0.0f, 1.0f, (float) index / (float) (choice->choices.size() - 1));
    }

    /** The toggle state a parameter stands for: a boolean's value, or a choice at index 1;
        nothing for other kinds and other choice indices. */
    std::optional<bool> toggleStateOf (const CustomAudioParameterGeneral& parameter)
    {
        // Choice indices of 2 or more fall through to nullopt, so a button bound to such a choice
        // is neither compared nor rewritten.
        if (auto* flag = dynamic_cast<const CustomAudioParameterBool*> (&parameter))
            return flag->get();

        if (auto* choice = dynamic_cast<const CustomAudioParameterChoice*> (&parameter))
        {
            if (choice->getIndex() == 0) return false;
            if (choice->getIndex() == 1) return true;
        }

        return std::nullopt;
    }

    // What the poll compares, per kind of control. A NaN on either side counts as different.
    bool differs (const Slider& slider, const CustomAudioParameterGeneral& p)
    {
        // The negated equality is what makes a NaN count as different; a plain != would say the
        // same, but the intent is kept visible.
        return ! (p.getNormalisedValue() == (float) slider.getValue());
    }

    bool differs (const Button& button, const CustomAudioParameterGeneral& p)
    {
        // No toggle state means never different, so the poll leaves such a button alone.
        const auto state = toggleStateOf (p);
        return state.has_value() && *state != button.getToggleState();
    }

    bool differs (const ComboBox& box, const CustomAudioParameterGeneral& p)
    {
        // Combo box identifiers are the choice index plus one, because identifier 0 is the box's
        // "nothing selected".
        return box.getSelectedId() != choiceIndexOf (p) + 1;
    }

    bool differs (const ScrollBar& bar, const CustomAudioParameterGeneral& p)
    {
        // In double precision 1 - (1 - v) gives v back exactly; in single precision it
        // mostly does not, and the bar would be rewritten on every tick.
        return ! ((double) p.getNormalisedValue() == 1.0 - bar.getCurrentRangeStart());
    }

    bool differs (const SwitchNComponent& sw, const CustomAudioParameterGeneral& p)
    {
        // A switch's position is the choice index itself, without the +1 offset used by combo
        // boxes.
        return sw.getCurrentPosition() != choiceIndexOf (p);
    }

    /** The user is typing into the editor: its text is left alone. */
    bool isBeingTypedInto (const TextEditor& editor)
    {
        // True also when a child of the editor has the focus.
        return editor.hasKeyboardFocus (true);
    }

    bool differs (const TextEditor& editor, const CustomAudioParameterGeneral& p)
    {
        // While the user types, the editor never counts as different, so the poll does not
        // overwrite what is being typed.
        return editor.getText() != p.getCurrentValueAsText() && ! isBeingTypedInto (editor);
    }

    bool differs (const Label& label, const CustomAudioParameterGeneral& p)
    {
        // A label is compared by its text, so any change in the parameter's displayed text,
        // formatting included, rewrites it.
        return label.getText() != p.getCurrentValueAsText();
    }

    // How a parameter's value is written into each kind of control, never notifying the
    // control's listeners. True when the control's value component shows the value.
    bool write (Slider& slider, const CustomAudioParameterGeneral& p)
    {
        // True: the slider's value component is refreshed after the write.
        slider.setValue (p.getValue(), dontSendNotification);
        return true;
    }

    // Only a boolean, or a choice (on at index 1), sets the toggle. A button bound to any other
    // kind is left as it is.
    bool write (Button& button, const CustomAudioParameterGeneral& p)
    {
        if (auto* flag = dynamic_cast<const CustomAudioParameterBool*> (&p))
            button.setToggleState (flag->get(), dontSendNotification);
        else if (dynamic_cast<const CustomAudioParameterChoice*> (&p) != nullptr)
            button.setToggleState (choiceIndexOf (p) == 1, dontSendNotification);

        // False for buttons, combo boxes and switches: their value components are not refreshed
        // after a poll write.
        return false;
    }

    bool write (ComboBox& box, const CustomAudioParameterGeneral& p)
    {
        // The same index-plus-one mapping that differs() checks.
        box.setSelectedId (choiceIndexOf (p) + 1, dontSendNotification);
        return false;
    }

    bool write (ScrollBar& bar, const CustomAudioParameterGeneral& p)
    {
        // The bar runs inverted: a normalised value of 0.3 puts the range start at 0.7, so a
        // higher value sits nearer the top.
        bar.setCurrentRangeStart (1.0 - (double) p.getNormalisedValue(), dontSendNotification);
        return true;
    }

    bool write (SwitchNComponent& sw, const CustomAudioParameterGeneral& p)
    {
        // An inactive switch keeps its position; the poll then keeps finding it different and
        // calls the write again on each tick.
        if (sw.isActive())
            sw.setCurrentPosition (choiceIndexOf (p), dontSendNotification);

        return false;
    }

    bool write (TextEditor& editor, const CustomAudioParameterGeneral& p)
    {
        // Also when another control of the same parameter brings the rewrite.
        if (isBeingTypedInto (editor))
            return false;

        // The false argument writes the text without a change message to the editor's listeners.
        editor.setText (p.getCurrentValueAsText(), false);
        return true;
    }

    bool write (Label& label, const CustomAudioParameterGeneral& p)
    {
        // Text-derived controls return true, so their value component is refreshed together with
        // them.
        label.setText (p.getCurrentValueAsText(), dontSendNotification);
        return true;
    }
}

//==============================================================================
SuperAudioProcessorEditor::SuperAudioProcessorEditor (SuperAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      superProcessor (&processorToEdit)
{
    // On the desktop only while it shows (see DesktopBubble).
    valueBubble = std::make_unique<DesktopBubble> (bubbleFadeOutMs);
    // Kept above other windows, so the bubble shows over the host's window too.
    valueBubble->setAlwaysOnTop (true);

    const auto extension = processorToEdit.getPresetFileExtension();
    // Replaced by launchSaveAsChooser() each time Save As runs; this first one starts in the user
    // presets folder.
    saveAsChooser = std::make_unique<FileChooser> ("Save as...", processorToEdit.getPresetsFolder (true), "*" + extension, true);
}

SuperAudioProcessorEditor::~SuperAudioProcessorEditor()
{
    // Polling stops first, so no blank, backstop or timer tick reaches the controls while the
    // editor is being torn down.
    stopPolling();

    // Processor broadcasts are no longer delivered to an editor in destruction.
    if (superProcessor != nullptr)
        superProcessor->removeChangeListener (this);

    // Each value component drops its listeners before it is deleted, so none of them can call back
    // into this editor.
    for (auto* component : valueComponents)
        component->removeAllChangeListeners();

    valueComponents.clear();
    // Taken off the desktop before it is destroyed.
    valueBubble->removeFromDesktop();
    saveAsChooser.reset();
    valueBubble.reset();
}

// Null when the editor has no processor or the identifier is unknown. Every control handler goes
// through this lookup.
CustomAudioParameterGeneral* SuperAudioProcessorEditor::find (const String& parameterID, bool hostOnly) const
{
    return superProcessor != nullptr ? superProcessor->findParameter (parameterID, hostOnly) : nullptr;
}

//==============================================================================
void SuperAudioProcessorEditor::attachSlider (Slider& slider, CustomAudioParameterGeneral& parameter)
{
    // The value component index is the array's size before the add on the next lines, so the
    // slider and its new value component line up. The first control attached gets index 0.
    sliders.add (slider, parameter.paramID, valueComponents.size(), &parameter);

    // The slider works in normalised values: continuous, or one step per choice or integer.
    if (dynamic_cast<CustomAudioParameterFloat*> (&parameter) != nullptr
        || dynamic_cast<CustomAudioParameterDoubleLog*> (&parameter) != nullptr)
        slider.setRange (0.0, 1.0, 0.0);
    else if (dynamic_cast<CustomAudioParameterInt*> (&parameter) != nullptr
             || dynamic_cast<CustomAudioParameterChoice*> (&parameter) != nullptr)
        slider.setRange (0.0, 1.0, 1.0 / jmax (1, parameter.getNumSteps() - 1));
    else if (dynamic_cast<CustomAudioParameterBool*> (&parameter) != nullptr)
        slider.setRange (0.0, 1.0, 1.0);

    // An Alt double-click puts the slider back to the parameter's default value.
    slider.setDoubleClickReturnValue (true, parameter.getDefaultValue(), ModifierKeys::altModifier);
    slider.addListener (this);
    // Each attached control gets its own value component, in attachment order.
    valueComponents.add (new SuperAudioComponent());
    // Any other parameter kind keeps the range the slider already had.
    addAndMakeVisible (slider);
}

// Records the button the same way a slider is recorded, with its value component index taken
// before the add.
void SuperAudioProcessorEditor::attachButton (Button& button, CustomAudioParameterGeneral& parameter)
{
    buttons.add (button, parameter.paramID, valueComponents.size(), &parameter);
    // The click toggles the state first, so buttonClicked() reads the new state.
    button.setClickingTogglesState (true);
    button.addListener (this);
    valueComponents.add (new SuperAudioComponent());
    addAndMakeVisible (button);
}

void SuperAudioProcessorEditor::startControlSync()
{
    // Every control is filled before any poll runs.
    updateControls ({});
    // Must be set before choosePollClock(), which does nothing while it is false.
    controlSyncStarted = true;
    choosePollClock();
    // One poll at once, without waiting for the first blank or tick.
    timerCallback();

    // Listening starts only after the controls are filled, so a broadcast never finds them half
    // set.
    if (superProcessor != nullptr)
        superProcessor->addChangeListener (this);
}

// Gives the control's parameter's index in the processor's host parameter list. It is -1 for a
// control that is not bound, for an unknown identifier, and for a preset-only parameter, which is
// not in that list.
int SuperAudioProcessorEditor::getControlParameterIndex (Component& component)
{
    // Lists are searched in the order below; a component bound in two lists takes the first match.
    const auto indexOf = [this] (const String& parameterID)
    {
        auto* parameter = find (parameterID, false);
        return parameter != nullptr ? superProcessor->getParameters().indexOf (parameter) : -1;
    };

    const auto* c = &component;

    if (auto i = buttons.indexOf (c); i >= 0)     return indexOf (buttons.parameterIDs[i]);
    if (auto i = comboBoxes.indexOf (c); i >= 0)  return indexOf (comboBoxes.parameterIDs[i]);
    if (auto i = switches.indexOf (c); i >= 0)    return indexOf (switches.parameterIDs[i]);
    if (auto i = sliders.indexOf (c); i >= 0)     return indexOf (sliders.parameterIDs[i]);
    if (auto i = scrollBars.indexOf (c); i >= 0)  return indexOf (scrollBars.parameterIDs[i]);
    if (auto i = textEditors.indexOf (c); i >= 0) return indexOf (textEditors.parameterIDs[i]);
    if (auto i = labels.indexOf (c); i >= 0)      return indexOf (labels.parameterIDs[i]);

    return -1;
}

//==============================================================================
void SuperAudioProcessorEditor::setParameterOf (const String& parameterID, float value)
{
    // An unknown identifier is ignored. The normalised value is set, then the parameter's own
    // listeners are told.
    if (auto* parameter = find (parameterID, false))
    {
        parameter->setValue (value);
        parameter->sendValueChangedMessageToListeners (value);
    }
}

// Used for single-step edits (a click, a choice, typed text); slider drags open and close their
// gestures in sliderDragStarted() and sliderDragEnded() instead.
void SuperAudioProcessorEditor::setInsideGesture (const String& parameterID, float value)
{
    // Only the host's own parameters take part in gestures; preset-only ones are just set.
    auto* hostParameter = find (parameterID, true);

    if (hostParameter != nullptr)
        hostParameter->beginChangeGesture();

    setParameterOf (parameterID, value);

    if (hostParameter != nullptr)
        hostParameter->endChangeGesture();
}

// OwnedArray's operator[] gives null for an index out of range, so a bad index does nothing.
void SuperAudioProcessorEditor::refreshValueComponent (int index)
{
    if (auto* component = valueComponents[index])
        component->refresh();
}

// Skipped when the bubble is turned off or the control is hidden. The text takes the
// look-and-feel's button text colour and the editor's bubble font.
void SuperAudioProcessorEditor::showBubble (Component& control, const String& text)
{
    if (! showValueBubble || ! control.isVisible())
        return;

    AttributedString attributed;
    attributed.setText (text);
    attributed.setColour (getLookAndFeel().findColour (TextButton::textColourOffId));
    attributed.setFont (bubbleFont);

    valueBubble->setAllowedPlacement (bubblePlacement);
    valueBubble->showAt (&control, attributed, bubbleShownMs, true, false);
}

// No gesture here: a drag's gesture comes from the start and end callbacks, and each step in
// between only sets the value.
void SuperAudioProcessorEditor::sliderValueChanged (Slider* slider)
{
    const auto i = sliders.indexOf (slider);

    if (i < 0)
        return;

    const auto& id = sliders.parameterIDs[i];
    setParameterOf (id, (float) slider->getValue());
    // The value component is refreshed at once rather than on the next poll.
    refreshValueComponent (sliders.valueComponentIndices[i]);

    if (auto* parameter = find (id, false))
        showBubble (*slider, parameter->getDisplayText (true));
}

void SuperAudioProcessorEditor::sliderDragStarted (Slider* slider)
{
    if (const auto i = sliders.indexOf (slider); i >= 0)
        if (auto* hostParameter = find (sliders.parameterIDs[i], true))
            hostParameter->beginChangeGesture();
}

void SuperAudioProcessorEditor::sliderDragEnded (Slider* slider)
{
    if (const auto i = sliders.indexOf (slider); i >= 0)
        if (auto* hostParameter = find (sliders.parameterIDs[i], true))
            hostParameter->endChangeGesture();
}

// Save buttons come first; they are not bound to parameters.
void SuperAudioProcessorEditor::buttonClicked (Button* button)
{
    if (saveButton != nullptr && button == saveButton)
        return saveCurrentPreset();

    if (saveAsButton != nullptr && button == saveAsButton)
        return savePresetAs();

    // The toggle has already flipped, so on sends 1 and off sends 0.
    if (const auto i = buttons.indexOf (button); i >= 0)
        setInsideGesture (buttons.parameterIDs[i], button->getToggleState() ? 1.0f : 0.0f);
}

// The preset box is handled by performPresetItem() and never reaches the parameter lists.
void SuperAudioProcessorEditor::comboBoxChanged (ComboBox* box)
{
    if (box == presetComboBox && box != nullptr)
        return performPresetItem (box->getSelectedId());

    const auto i = comboBoxes.indexOf (box);

    if (i < 0)
        return;

    // The selected identifier minus one is the choice index: identifier 3 in a box of 5 choices
    // gives index 2, or 0.5.
    if (auto* parameter = find (comboBoxes.parameterIDs[i], false))
        setInsideGesture (comboBoxes.parameterIDs[i], normalisedChoice (*parameter, box->getSelectedId() - 1));
}

// Unlike other controls, the scroll bar's bubble shows only for host parameters.
void SuperAudioProcessorEditor::scrollBarMoved (ScrollBar* bar, double newRangeStart)
{
    const auto i = scrollBars.indexOf (bar);

    if (i < 0)
        return;

    const auto& id = scrollBars.parameterIDs[i];
    // Inverse of write(): a range start of 0.2 gives a value of 0.8.
    const auto value = (float) (1.0 - newRangeStart);
    setInsideGesture (id, value);
    refreshValueComponent (scrollBars.valueComponentIndices[i]);

    // The text is built from the moved value rather than read back from the parameter, with the
    // unit label after it.
    if (auto* hostParameter = find (id, true))
        showBubble (*bar, hostParameter->getText (value, 1000) + " " + hostParameter->getLabel());
}

// The switch's new position is taken as a choice index and normalised in the same way as a combo
// box selection.
void SuperAudioProcessorEditor::switchNComponentChanged (SwitchNComponent* sw)
{
    const auto i = switches.indexOf (sw);

    if (i < 0)
        return;

    if (auto* parameter = find (switches.parameterIDs[i], false))
    {
        setInsideGesture (switches.parameterIDs[i], normalisedChoice (*parameter, sw->getCurrentPosition()));
        refreshValueComponent (switches.valueComponentIndices[i]);
    }
}

// An unknown identifier leaves the typed text in place; the next poll does not rewrite it while
// the editor has focus.
void SuperAudioProcessorEditor::textEditorReturnKeyPressed (TextEditor& editor)
{
    const auto i = textEditors.indexOf (&editor);

    if (i < 0)
        return;

    if (auto* parameter = find (textEditors.parameterIDs[i], false))
    {
        // The text is parsed by the parameter itself, so its units and range rules apply.
        setInsideGesture (textEditors.parameterIDs[i], parameter->getValueForText (editor.getText()));
        refreshValueComponent (textEditors.valueComponentIndices[i]);
    }
}

// Leaving the editor commits its text the same way the Return key does.
void SuperAudioProcessorEditor::textEditorFocusLost (TextEditor& editor)
{
    textEditorReturnKeyPressed (editor);
}

// The text is put back before the focus is dropped, so the focus-lost commit that follows applies
// the current value's text rather than the typed one.
void SuperAudioProcessorEditor::textEditorEscapeKeyPressed (TextEditor& editor)
{
    if (const auto i = textEditors.indexOf (&editor); i >= 0)
    {
        if (auto* parameter = find (textEditors.parameterIDs[i], false))
            editor.setText (parameter->getCurrentValueAsText(), false);

        refreshValueComponent (textEditors.valueComponentIndices[i]);
    }

    Component::unfocusAllComponents();
}

// Called when an edit of the label's own text is committed.
void SuperAudioProcessorEditor::labelTextChanged (Label* label)
{
    const auto i = labels.indexOf (label);

    if (i < 0)
        return;

    if (auto* parameter = find (labels.parameterIDs[i], false))
    {
        setInsideGesture (labels.parameterIDs[i], parameter->getValueForText (label->getText()));
        refreshValueComponent (labels.valueComponentIndices[i]);
    }
}

// The label's inline editor accepts only digits, point, minus, space and the unit's characters, up
// to maxLabelTextLength.
void SuperAudioProcessorEditor::editorShown (Label* label, TextEditor& editor)
{
    if (const auto i = labels.indexOf (label); i >= 0)
        if (auto* parameter = find (labels.parameterIDs[i], false))
            editor.setInputRestrictions (maxLabelTextLength, "0123456789.- " + parameter->getLabel());
}

// Commits the inline editor's text when it closes; labelTextChanged() may commit the same text as
// well.
void SuperAudioProcessorEditor::editorHidden (Label* label, TextEditor& editor)
{
    const auto i = labels.indexOf (label);

    if (i < 0)
        return;

    if (auto* parameter = find (labels.parameterIDs[i], false))
    {
        setInsideGesture (labels.parameterIDs[i], parameter->getValueForText (editor.getText()));
        refreshValueComponent (labels.valueComponentIndices[i]);
    }
}

//==============================================================================
template <typename ControlType>
void SuperAudioProcessorEditor::updateKind (BoundControlList<ControlType>& list, const String& parameterID)
{
    // An empty identifier selects every control in the list; otherwise only the controls bound to
    // that identifier are written.
    for (int i = 0; i < list.controls.size(); ++i)
    {
        if (parameterID.isNotEmpty() && list.parameterIDs[i] != parameterID)
            continue;

        // Each control is written through the overloads above; a true result refreshes its value
        // component.
        if (auto* parameter = find (list.parameterIDs[i], false))
            if (write (*list.controls[i], *parameter))
                refreshValueComponent (list.valueComponentIndices[i]);
    }
}

// A parameter bound to several controls, of any kinds, has all of them rewritten together.
void SuperAudioProcessorEditor::updateControls (const String& parameterID)
{
    updateKind (sliders, parameterID);
    updateKind (buttons, parameterID);
    updateKind (comboBoxes, parameterID);
    updateKind (scrollBars, parameterID);
    updateKind (switches, parameterID);
    updateKind (textEditors, parameterID);
    updateKind (labels, parameterID);
}

// Compares each control with its parameter and rewrites on a difference.
template <typename ControlType>
void SuperAudioProcessorEditor::pollKind (BoundControlList<ControlType>& list)
{
    // Twenty times a second for every control: a control bound to a parameter object reads it
    // directly (a search by identifier per control and tick was most of the poll's cost), and
    // only a control whose parameter moved is written.
    for (int i = 0; i < list.controls.size(); ++i)
    {
        // A control recorded without a parameter object is looked up by identifier instead, on
        // every tick.
        auto* parameter = list.parameters.getUnchecked (i);

        if (parameter == nullptr)
            parameter = find (list.parameterIDs[i], false);

        // One control found different rewrites every control bound to that identifier, across all
        // kinds.
        if (parameter != nullptr && differs (*list.controls.getUnchecked (i), *parameter))
            updateControls (list.parameterIDs[i]);
    }
}

// Used as the poll for all three clocks: the timer, the blanks and the backstop.
void SuperAudioProcessorEditor::timerCallback()
{
    // The modified mark is refreshed before the controls.
    if (presetUIEnabled)
        updatePresetModifiedIndicator();

    pollKind (sliders);
    pollKind (buttons);
    pollKind (comboBoxes);
    pollKind (scrollBars);
    pollKind (switches);
    pollKind (textEditors);
    pollKind (labels);
}

// Gaining or losing a peer (opened in or closed from a window) changes which clock can drive the
// poll.
void SuperAudioProcessorEditor::parentHierarchyChanged()
{
    AudioProcessorEditor::parentHierarchyChanged();
    // Does nothing until startControlSync() has run or after stopPolling().
    choosePollClock();
}

// Clearing the flag keeps a later hierarchy change from starting a clock again.
void SuperAudioProcessorEditor::stopPolling()
{
    controlSyncStarted = false;
    pollOnVBlank.reset();
    blankBackstop.stopTimer();
    stopTimer();
}

// With a peer: blanks plus backstop, and no 50 ms timer. Without one: only the timer.
void SuperAudioProcessorEditor::choosePollClock()
{
    if (! controlSyncStarted)
        return;

    if (getPeer() != nullptr)
    {
        // The timer is stopped here so the blanks and the timer never both drive the poll.
        stopTimer();

        if (pollOnVBlank == nullptr)
            pollOnVBlank = std::make_unique<VBlankAttachment> (this, [this] { pollOnBlank(); });
        // Started only when not running, since starting a running timer would restart its
        // countdown.
        if (! blankBackstop.isTimerRunning())
            blankBackstop.startTimer (blankBackstopMs);
    }
    else
    {
        pollOnVBlank.reset();
        blankBackstop.stopTimer();

        // The same check keeps the 50 ms countdown from being restarted by every hierarchy change.
        if (! isTimerRunning())
            startTimer (pollIntervalMs);
    }
}

// At 60 Hz blanks come every 16.7 ms: the third blank after a poll is at 50 ms, which is at least
// 45, so one blank in three polls, about twenty times a second.
void SuperAudioProcessorEditor::pollOnBlank()
{
    const auto now = Time::getMillisecondCounter();

    // Unsigned subtraction gives the right gap even after the millisecond counter wraps. The 5 ms
    // tolerance lets a blank at 49 ms poll instead of waiting a whole extra frame.
    if (now - lastPollMs < (uint32) (pollIntervalMs - pollBlankToleranceMs))
        return;

    // Shared with the backstop, so both clocks see the same last poll.
    lastPollMs = now;
    timerCallback();
}

// Polls only when neither the blanks nor an earlier backstop tick has polled for 100 ms.
void SuperAudioProcessorEditor::BlankBackstop::timerCallback()
{
    const auto now = Time::getMillisecondCounter();

    if (now - editor.lastPollMs < (uint32) blanksStoppedMs)
        return;

    editor.lastPollMs = now;
    editor.timerCallback();
}

// Two kinds of source arrive: the processor (state or preset changed) and the value components of
// sliders and scroll bars.
void SuperAudioProcessorEditor::changeListenerCallback (ChangeBroadcaster* source)
{
    if (superProcessor != nullptr && source == static_cast<ChangeBroadcaster*> (superProcessor))
    {
        if (presetUIEnabled)
        {
            // A restored state may name another preset, or none: the save items follow it.
            rebuildPresetMenu();
            updatePresetSelection();
            updatePresetModifiedIndicator();
        }

        // Every control, whatever its kind, is rewritten from the processor's current parameters.
        updateControls ({});
        // Called after the controls are rewritten and before resized(), so both see the new
        // values.
        processorChanged();
        resized();
    }

    // A broadcasting value component refreshes itself only when it belongs to a slider or a scroll
    // bar.
    for (int i = 0; i < sliders.controls.size(); ++i)
        if (auto* component = valueComponents[sliders.valueComponentIndices[i]]; component == source)
            component->refresh();

    for (int i = 0; i < scrollBars.controls.size(); ++i)
        if (auto* component = valueComponents[scrollBars.valueComponentIndices[i]]; component == source)
            component->refresh();
}

//==============================================================================
void SuperAudioProcessorEditor::setPresetComboBox (ComboBox* box)
{
    // Setting a preset box turns the preset actions on and drops any save buttons, so the modified
    // mark goes on the box's text.
    presetUIEnabled = true;
    saveButton = nullptr;
    saveAsButton = nullptr;

    // The listener moves from the old box to the new one, so only one box drives the preset
    // actions.
    if (presetComboBox != nullptr)
        presetComboBox->removeListener (this);

    presetComboBox = box;

    if (presetComboBox != nullptr)
        presetComboBox->addListener (this);

    // Defaults for the menu: save items and modified mark on, save-as proposes the user folder, no
    // delete item.
    presetMenuShowsSaveItems = true;
    presetBoxShowsModifiedMark = true;
    saveAsProposesUserFolder = true;
    presetMenuShowsDeleteItem = false;

    rebuildPresetMenu();
    updatePresetSelection();
    updatePresetModifiedIndicator();
}

// The texts take effect on the next rebuildPresetMenu().
void SuperAudioProcessorEditor::setPresetMenuTexts (const String& save, const String& saveAs, const String& remove)
{
    saveItemText = save;
    saveAsItemText = saveAs;
    deleteItemText = remove;
}

// Without a box nothing is built; the menu's items come from the PresetMenu helper.
void SuperAudioProcessorEditor::rebuildPresetMenu()
{
    if (presetComboBox == nullptr)
        return;

    const PresetMenu::Options options { presetMenuShowsSaveItems, presetMenuShowsDeleteItem,
                                        saveItemText, saveAsItemText, deleteItemText };
    auto menu = presetMenu.rebuild (*superProcessor, options);

    // The box is cleared without a notification, so rebuilding never triggers a preset action.
    presetComboBox->clear (dontSendNotification);
    *presetComboBox->getRootMenu() = std::move (menu);
}

// Selects the item of the processor's current preset file, without notification, so nothing is
// reloaded.
void SuperAudioProcessorEditor::updatePresetSelection()
{
    if (presetComboBox != nullptr)
        presetComboBox->setSelectedId (presetMenu.getItemIdFor (superProcessor->getCurrentPresetFile()), dontSendNotification);
}

// 0, like the box's own "nothing selected", when there is no box.
int SuperAudioProcessorEditor::presetBoxSelectedId() const
{
    return presetComboBox != nullptr ? presetComboBox->getSelectedId() : 0;
}

// The mark shows only when the preset is modified and the processor's 250 ms post-load timer is
// not running, so changes made by the load itself do not mark it.
void SuperAudioProcessorEditor::updatePresetModifiedIndicator()
{
    const auto marked = superProcessor->presetModified.load() && ! superProcessor->presetTimer.isTimerRunning();
    const auto presetName = superProcessor->getCurrentPresetFile().getFileNameWithoutExtension();

    if (presetBoxShowsModifiedMark)
    {
        // Identifiers 1 to 8 are the default and action items, which never take the mark; 0 is
        // text set here, and higher identifiers are preset files.
        const auto id = presetBoxSelectedId();

        // Only a preset file's name (or the text set here) carries the mark.
        if (presetComboBox == nullptr || ! (id > lastReservedPresetItemId || id == 0))
            return;

        const auto hasMark = presetComboBox->getText().endsWith ("*");

        // A preset named "Bass" modified shows "Bass*"; once unmodified it shows "Bass" again.
        if (marked && ! hasMark)
            presetComboBox->setText (presetName + "*", dontSendNotification);
        else if (! marked && hasMark)
            presetComboBox->setText (presetName, dontSendNotification);
    }
    else if (saveButton != nullptr)
    {
        const auto hasMark = saveButton->getButtonText().endsWith ("*");

        // The save button is marked only while the current preset file exists, so a new or deleted
        // preset never shows "Save*".
        if (marked && superProcessor->getCurrentPresetFile().existsAsFile() && ! hasMark)
            saveButton->setButtonText ("Save*");
        else if (! marked && hasMark)
            saveButton->setButtonText ("Save");
    }
}

// Action items run their action; any other identifier is a preset item and loads a file or the
// default preset.
void SuperAudioProcessorEditor::performPresetItem (int itemId)
{
    switch (itemId)
    {
        case PresetMenu::saveItemId:   saveCurrentPreset(); break;
        case PresetMenu::saveAsItemId: savePresetAs(); break;
        case PresetMenu::deleteItemId: deleteCurrentPreset(); break;
        default:
        {
            const auto file = presetMenu.getFileFor (itemId);

            // A listed file that has gone since the menu was built loads the default preset.
            if (file.has_value() && file->existsAsFile())
                superProcessor->loadPreset (*file);
            else
                superProcessor->loadDefaultPreset();

            // The loaded values are written into the controls at once rather than on the next
            // poll.
            timerCallback();
            rebuildPresetMenu();
            updatePresetSelection();
            // Cleared after the load and the control rewrite, so the freshly loaded preset starts
            // unmodified.
            superProcessor->presetModified = false;
            updatePresetModifiedIndicator();
            return;
        }
    }

    // The action's item is not a preset: the box goes back to the current preset.
    updatePresetSelection();
    // Without this the box would keep showing the action's item text.
    updatePresetModifiedIndicator();
}

// The default preset, or a current file that fails the processor's check, goes to Save As instead
// of being saved over.
void SuperAudioProcessorEditor::saveCurrentPreset()
{
    // The current file is checked again: only a preset inside the presets folders is saved over.
    const auto file = superProcessor->getCheckedCurrentPresetFile();

    if (presetBoxSelectedId() == PresetMenu::defaultItemId || file == File())
        return savePresetAs();

    savePresetOrReport (file);
    updatePresetModifiedIndicator();
}

// Errors are reported in a dialog; success is silent.
void SuperAudioProcessorEditor::savePresetOrReport (const File& file)
{
    // The processor writes through a temporary file, so a failed save leaves any file that
    // was there as it was; the user is told rather than left believing the preset is saved.
    if (! superProcessor->savePreset (file))
        showPresetDialog (MessageBoxOptions().withIconType (MessageBoxIconType::WarningIcon)
                                             .withTitle ("Presets")
                                             .withMessage ("The preset could not be saved to " + file.getFullPathName()
                                                           + ", any file already there has been left as it was.")
                                             .withButton ("OK"),
                          [] (int) {});
}

// The dialog kind follows the button count. The yes/no/cancel box gives 1, 2 or 0; the OK/cancel
// box gives 1 or 0.
void SuperAudioProcessorEditor::showPresetDialog (const MessageBoxOptions& options, std::function<void (int)> onResult)
{
    auto* callback = ModalCallbackFunction::create (std::move (onResult));

    if (options.getNumButtons() == 3)
        AlertWindow::showYesNoCancelBox (options.getIconType(), options.getTitle(), options.getMessage(),
                                         options.getButtonText (0), options.getButtonText (1), options.getButtonText (2),
                                         nullptr, callback);
    else if (options.getNumButtons() == 2)
        AlertWindow::showOkCancelBox (options.getIconType(), options.getTitle(), options.getMessage(),
                                      options.getButtonText (0), options.getButtonText (1), nullptr, callback);
    else
        AlertWindow::showMessageBoxAsync (options.getIconType(), options.getTitle(), options.getMessage(),
                                          options.getButtonText (0), nullptr, callback);
}

// onReady runs at once when the user presets folder exists; otherwise only after the user answers
// the dialog.
void SuperAudioProcessorEditor::confirmPresetsFolder (std::function<void()> onReady)
{
    const auto folder = superProcessor->getPresetsFolder (true);

    if (folder.isDirectory())
        return onReady();

    const auto message = "The presets folder for this plug-in doesn't exist. Its path should be "
                       + folder.getFullPathName() + ".\r\n\r\n"
                       + "Would you like to create automatically a folder there to save your presets ?";

    // The dialog is asynchronous, so the callback checks that the editor still exists before using
    // it.
    SafePointer<SuperAudioProcessorEditor> editor (this);

    showPresetDialog (MessageBoxOptions().withIconType (MessageBoxIconType::WarningIcon)
                                         .withTitle ("Settings folder").withMessage (message)
                                         .withButton ("Yes").withButton ("No").withButton ("Cancel"),
                      [editor, folder, ready = std::move (onReady)] (int result)
    {
        constexpr int yes = 1, no = 2;

        // Cancel or closing the dialog ends here without onReady.
        if (editor == nullptr || (result != yes && result != no))
            return;

        // "No" skips the creation and still goes on to onReady; "Yes" goes on only if the folder
        // was created.
        if (result == yes && ! folder.createDirectory())
        {
            // The path goes to the clipboard so the user can create the folder by hand.
            SystemClipboard::copyTextToClipboard (folder.getFullPathName());
            editor->showPresetDialog (MessageBoxOptions().withIconType (MessageBoxIconType::WarningIcon)
                                                         .withTitle ("Settings folder")
                                                         .withMessage ("The creation of the folder has failed, you might need to create it manually. "
                                                                       "The requested full path has been copied in the clipboard.")
                                                         .withButton ("OK"),
                                      [] (int) {});
            return;
        }

        ready();
    });
}

// The default preset proposes "default preset" plus the extension inside the folder. With no
// current file, the folder itself is proposed.
File SuperAudioProcessorEditor::proposedSaveAsFile (const File& folder, const String& extension)
{
    if (presetBoxSelectedId() == PresetMenu::defaultItemId)
        return folder.getChildFile ("./" + superProcessor->getDefaultPresetName() + extension);

    const auto current = superProcessor->getCurrentPresetFile();

    if (! current.existsAsFile())
        return folder;

    const auto name = current.getFileNameWithoutExtension() + extension;
    // A current file ".../Factory/Warm.pst" proposes "Warm.pst" in the user folder, or beside the
    // current file when saveAsProposesUserFolder is false.
    return saveAsProposesUserFolder ? folder.getChildFile (name) : current.getSiblingFile (name);
}

void SuperAudioProcessorEditor::savePresetAs()
{
    SafePointer<SuperAudioProcessorEditor> editor (this);

    // The folder is confirmed before the file chooser opens.
    confirmPresetsFolder ([editor]
    {
        if (editor != nullptr)
        {
            const auto folder = editor->superProcessor->getPresetsFolder (true);
            editor->launchSaveAsChooser (editor->proposedSaveAsFile (folder, editor->superProcessor->getPresetFileExtension()));
        }
    });
}

// Kept in a member because the chooser must outlive launchAsync(); a new one is made each time
// with the proposed file.
void SuperAudioProcessorEditor::launchSaveAsChooser (const File& proposedFile)
{
    SafePointer<SuperAudioProcessorEditor> editor (this);

    // No overwrite warning from the chooser: saveAsChosen() asks itself, after the extension
    // has been appended.
    saveAsChooser = std::make_unique<FileChooser> ("Save as...", proposedFile, "*" + superProcessor->getPresetFileExtension(), true);
    saveAsChooser->launchAsync (FileBrowserComponent::saveMode | FileBrowserComponent::canSelectFiles,
                                [editor] (const FileChooser& chooser)
    {
        if (editor != nullptr)
            editor->saveAsChosen (chooser.getResult());
    });
}

// An empty file means the chooser was cancelled.
void SuperAudioProcessorEditor::saveAsChosen (File chosen)
{
    if (chosen == File())
        return;

    const auto userFolder = superProcessor->getPresetsFolder (true);
    const auto extension = superProcessor->getPresetFileExtension();

    // A file outside both presets folders only gets a notice; the save still goes ahead.
    if (! chosen.isAChildOf (userFolder) && ! chosen.isAChildOf (superProcessor->getPresetsFolder (false)))
        showPresetDialog (MessageBoxOptions().withIconType (MessageBoxIconType::InfoIcon)
                                             .withTitle ("Preset file handling")
                                             .withMessage ("The preset file you want to create is not located in the presets folder (located at "
                                                           + userFolder.getFullPathName() + "), it will not be handled properly by the application.")
                                             .withButton ("OK"),
                          [] (int) {});

    // The extension is compared without case: "Lead" becomes "Lead.pst", "Lead.PST" is kept, and
    // "Lead.txt" becomes "Lead.txt.pst".
    if (! chosen.getFileExtension().equalsIgnoreCase (extension))
        chosen = chosen.getSiblingFile (chosen.getFileName() + extension);

    if (! chosen.exists())
        return writePresetAs (chosen);

    SafePointer<SuperAudioProcessorEditor> editor (this);

    // An existing file is replaced only after "Yes", which the OK/cancel box reports as 1.
    showPresetDialog (MessageBoxOptions().withIconType (MessageBoxIconType::WarningIcon)
                                         .withTitle ("Preset file handling")
                                         .withMessage ("A preset named \"" + chosen.getFileNameWithoutExtension()
                                                       + "\" already exists. Do you want to replace it ?")
                                         .withButton ("Yes").withButton ("Cancel"),
                      [editor, chosen] (int result)
    {
        if (editor != nullptr && result == 1)
            editor->writePresetAs (chosen);
    });
}

// The menu is rebuilt so the new file is listed, and then selected as the current preset.
void SuperAudioProcessorEditor::writePresetAs (const File& file)
{
    savePresetOrReport (file);
    rebuildPresetMenu();
    updatePresetSelection();
    updatePresetModifiedIndicator();
}

// Asks first; the file is taken from the processor only once the user has confirmed.
void SuperAudioProcessorEditor::deleteCurrentPreset()
{
    SafePointer<SuperAudioProcessorEditor> editor (this);

    showPresetDialog (MessageBoxOptions().withIconType (MessageBoxIconType::WarningIcon)
                                         .withTitle ("Presets")
                                         .withMessage ("Are you sure you want to delete this preset ?")
                                         .withButton ("Yes").withButton ("Cancel"),
                      [editor] (int result)
    {
        // The editor may have been deleted while the dialog was open; anything other than "Yes"
        // ends here.
        if (editor == nullptr || result != 1)
            return;

        // Only a file still inside the presets folders is trashed; a trash that cannot take
        // it (none on a bare Linux system) is reported rather than taken as done.
        if (editor->superProcessor->getCheckedCurrentPresetFile() != File()
            && ! editor->superProcessor->moveCurrentPresetFileToTrash())
            editor->showPresetDialog (MessageBoxOptions().withIconType (MessageBoxIconType::WarningIcon)
                                                         .withTitle ("Presets")
                                                         .withMessage ("The preset could not be moved to the trash, it has been left in place.")
                                                         .withButton ("OK"),
                                      [] (int) {});

        // The menu is rebuilt in every case, so a trashed file drops out of the list.
        editor->rebuildPresetMenu();
        editor->updatePresetSelection();
        editor->updatePresetModifiedIndicator();
    });
}

// The async notification reaches comboBoxChanged() later, which loads the chosen item through
// performPresetItem().
void SuperAudioProcessorEditor::selectPreviousPreset()
{
    if (presetComboBox != nullptr && presetUIEnabled)
        presetComboBox->setSelectedId (presetMenu.getPreviousTarget (superProcessor->getCurrentPresetFile()), sendNotificationAsync);
}

void SuperAudioProcessorEditor::selectNextPreset()
{
    if (presetComboBox == nullptr || ! presetUIEnabled)
        return;

    // When there is no next target, nothing is selected and the current preset stays.
    if (const auto target = presetMenu.getNextTarget (superProcessor->getCurrentPresetFile()))
        presetComboBox->setSelectedId (*target, sendNotificationAsync);
}

} // namespace juce::tesk
