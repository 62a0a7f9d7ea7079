#pragma once

#include "framework/PresetMenu.h"
#include "framework/SuperAudioComponent.h"
#include "framework/SuperAudioProcessor.h"
#include "framework/SwitchNComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace juce::tesk
{

/** Base of a plug-in editor that binds its controls to the processor's parameters by
    identifier and keeps both in step.

    Control to parameter: a listener callback resolves the control's identifier through the
    processor at every use, sets the parameter's normalised value, notifies its listeners (the
    host among them) and, for the host's own parameters, brackets the change in a gesture:
    one per slider drag, one per click or choice otherwise. Parameter to control: a 50 ms poll
    rewrites the controls whose parameter differs, and the processor's change message (after
    a preset load or a state restore) rewrites all of them; no write notifies the control's
    listeners, so nothing flows back.

    While the editor has a window the poll runs on its vertical blank, at the first blank
    50 ms (less a few for the blanks' jitter) after the last poll: the window's repaint timer
    wakes the message thread at the display's rate anyway, and a timer of the poll's own would
    wake it twenty times a second more. A backstop timer four times a second polls when no blank
    has for 100 ms, so that a window whose blanks never come (a platform or host that does not
    deliver them) still follows the host. Without a window the poll runs on the 50 ms timer.

    It also runs the preset box: its menu (see PresetMenu), the modified mark, previous and
    next, and the save, save-as and delete actions with their dialogs. Every dialog and the
    file chooser are asynchronous, and their callbacks do nothing once the editor is gone.

    A derived editor binds its controls, sets up its preset box, then calls startControlSync().
    An override of sliderValueChanged or comboBoxChanged calls the base first; one of
    buttonClicked or timerCallback calls the base last. Message thread only. */
class SuperAudioProcessorEditor : public AudioProcessorEditor,
                                  public Slider::Listener,
                                  public Button::Listener,
                                  public ComboBox::Listener,
                                  public ScrollBar::Listener,
                                  public SwitchNComponent::Listener,
                                  public TextEditor::Listener,
                                  public Label::Listener,
                                  public ChangeListener,
                                  public Timer
{
public:
    explicit SuperAudioProcessorEditor (SuperAudioProcessor& processorToEdit);
    ~SuperAudioProcessorEditor() override;

    /** Writes the parameters' values into the controls bound to the identifier, or into
        every bound control when it is empty, without notifying the controls' listeners. */
    virtual void updateControls (const String& parameterID);
    /** Called after the processor's change message has rewritten the controls. */
    virtual void processorChanged() {}

    /** Binds a slider: it works in normalised values, continuous for float parameters and in
        steps for integer, choice and boolean ones; double-click or Alt-click returns it to the
        parameter's default. The parameter must be one the processor finds by identifier. */
    void attachSlider (Slider& slider, CustomAudioParameterGeneral& parameter);
    /** Binds a toggling button. */
    void attachButton (Button& button, CustomAudioParameterGeneral& parameter);

    /** Writes every control once, starts the 50 ms poll, runs it once and starts listening to
        the processor's change messages. */
    void startControlSync();

    int getControlParameterIndex (Component& component) override;

    //==============================================================================
    void sliderValueChanged (Slider*) override;
    void sliderDragStarted (Slider*) override;
    void sliderDragEnded (Slider*) override;
    void buttonClicked (Button*) override;
    void buttonStateChanged (Button*) override {}
    void comboBoxChanged (ComboBox*) override;
    void scrollBarMoved (ScrollBar*, double newRangeStart) override;
    void switchNComponentChanged (SwitchNComponent*) override;
    void textEditorTextChanged (TextEditor&) override {}
    void textEditorReturnKeyPressed (TextEditor&) override;
    void textEditorEscapeKeyPressed (TextEditor&) override;
    void textEditorFocusLost (TextEditor&) override;
    void labelTextChanged (Label*) override;
    void editorShown (Label*, TextEditor&) override;
    void editorHidden (Label*, TextEditor&) override;
    void changeListenerCallback (ChangeBroadcaster*) override;
    void timerCallback() override;
    void parentHierarchyChanged() override;

    /** Stops the poll for good (a derived editor's destructor calls it first). */
    void stopPolling();
    /** True while the poll runs on the window's vertical blank rather than on the timer. */
    bool isPollingOnVerticalBlank() const noexcept  { return pollOnVBlank != nullptr; }

    //==============================================================================
    /** Uses the box as the preset box (the editor listens to it), with the save items shown,
        the modified mark in the box, save-as proposing the user folder and no delete item,
        and fills it. */
    void setPresetComboBox (ComboBox* box);
    void setPresetMenuTexts (const String& save, const String& saveAs, const String& remove);
    void rebuildPresetMenu();
    /** Selects the current preset's item, or the default item, without notification. */
    void updatePresetSelection();
    /** Shows "*" after the preset's name while it differs from its file. */
    void updatePresetModifiedIndicator();
    /** Saves over the current preset file, or asks for a file when there is none. A failed
        save is reported and leaves the file as it was. */
    void saveCurrentPreset();
    /** Asks for a file (creating the presets folder first when it is missing) and saves to it,
        confirming before replacing an existing preset; a failed save is reported. */
    void savePresetAs();
    /** Asks, then moves the current preset file to the trash; a failure is reported. */
    void deleteCurrentPreset();
    void selectPreviousPreset();
    void selectNextPreset();

    const PresetMenu& getPresetMenu() const noexcept { return presetMenu; }

protected:
    /** Stops listening to the window's vertical blanks while keeping the backstop, as when a
        window's blanks stop coming (tests use it to see the backstop take over). */
    void stopListeningToVerticalBlanks()  { pollOnVBlank.reset(); }

    /** The controls of one kind with their parameter identifiers, in binding order. */
    template <typename ControlType>
    struct BoundControlList
    {
        int indexOf (const void* control) const { return controls.indexOf (static_cast<ControlType*> (const_cast<void*> (control))); }

        void add (ControlType& control, const String& parameterID, int valueComponentIndex,
                  CustomAudioParameterGeneral* parameter = nullptr)
        {
            controls.add (&control);
            parameterIDs.add (parameterID);
            parameters.add (parameter);
            valueComponentIndices.add (valueComponentIndex);
        }

        Array<ControlType*> controls;
        StringArray parameterIDs;
        /** The parameter object each control was bound to, when known (the poll then reads it
            without searching the processor's parameters by identifier). */
        Array<CustomAudioParameterGeneral*> parameters;
        Array<int> valueComponentIndices;
    };

    /** Shows a dialog and reports the button chosen: 1 for the first (Yes, OK), 2 for the
        middle one of three (No), 0 for the last (Cancel) or the only one. */
    virtual void showPresetDialog (const MessageBoxOptions& options, std::function<void (int)> onResult);
    /** Opens the save-as chooser on the proposed file; its result goes to saveAsChosen(). */
    virtual void launchSaveAsChooser (const File& proposedFile);
    /** Saves to the file chosen in the save-as chooser (none: nothing happens). */
    void saveAsChosen (File chosen);

    std::unique_ptr<BubbleMessageComponent> valueBubble;
    BoundControlList<Slider> sliders;
    BoundControlList<Button> buttons;
    BoundControlList<ComboBox> comboBoxes;
    BoundControlList<ScrollBar> scrollBars;
    BoundControlList<SwitchNComponent> switches;
    BoundControlList<TextEditor> textEditors;
    BoundControlList<Label> labels;
    OwnedArray<SuperAudioComponent> valueComponents;

    bool showValueBubble = false;
    bool presetUIEnabled = false;
    Button* saveButton = nullptr;
    Button* saveAsButton = nullptr;
    ComboBox* presetComboBox = nullptr;
    bool presetMenuShowsSaveItems = false;
    bool presetBoxShowsModifiedMark = false;
    bool saveAsProposesUserFolder = true;
    bool presetMenuShowsDeleteItem = true;
    PresetMenu presetMenu;
    String saveItemText, saveAsItemText, deleteItemText;
    int bubblePlacement = BubbleComponent::below;
    Font bubbleFont;
    std::unique_ptr<FileChooser> saveAsChooser;
    SuperAudioProcessor* superProcessor = nullptr;

private:
    /** The parameter with the identifier: any of the processor's when hostOnly is false. */
    CustomAudioParameterGeneral* find (const String& parameterID, bool hostOnly) const;
    /** Sets and announces a normalised value, inside a gesture for a host parameter. */
    void setInsideGesture (const String& parameterID, float value);
    void setParameterOf (const String& parameterID, float value);
    void refreshValueComponent (int index);
    void showBubble (Component& control, const String& text);
    template <typename ControlType>
    void updateKind (BoundControlList<ControlType>& list, const String& parameterID);
    template <typename ControlType>
    void pollKind (BoundControlList<ControlType>& list);
    int presetBoxSelectedId() const;
    File proposedSaveAsFile (const File& folder, const String& extension);
    void confirmPresetsFolder (std::function<void()> onReady);
    void writePresetAs (const File& file);
    /** Saves the preset to the file; a save that fails is reported in a box naming the file. */
    void savePresetOrReport (const File& file);
    void performPresetItem (int itemId);
    /** Puts the poll on the window's vertical blank when the editor has a window, else on
        the timer. */
    void choosePollClock();
    void pollOnBlank();

    /** Polls when the vertical blanks have stopped coming (see the class comment). */
    struct BlankBackstop : Timer
    {
        explicit BlankBackstop (SuperAudioProcessorEditor& e) : editor (e) {}
        void timerCallback() override;
        SuperAudioProcessorEditor& editor;
    };

    std::unique_ptr<VBlankAttachment> pollOnVBlank;
    BlankBackstop blankBackstop { *this };
    uint32 lastPollMs = 0;
    bool controlSyncStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SuperAudioProcessorEditor)
};

} // namespace juce::tesk
