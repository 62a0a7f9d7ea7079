#pragma once

#include "editor/AboutTab.h"
#include "editor/AutoUpdater.h"
#include "editor/CustomTextBox.h"
#include "editor/EditorLayout.h"
#include "editor/EraseLAF.h"
#include "editor/HQLAF.h"
#include "editor/HeadsBackground.h"
#include "editor/Knob.h"
#include "editor/LittleKnob.h"
#include "editor/MainBackground.h"
#include "editor/MotorBackground.h"
#include "editor/NextPresetLAF.h"
#include "editor/Power.h"
#include "editor/PreviousPresetLAF.h"
#include "editor/Switch.h"
#include "editor/Taps.h"
#include "editor/TapeBackground.h"
#include "editor/UpdateButtonLAF.h"
#include "editor/UpdateCheck.h"
#include "editor/WindowsBurgerComboBoxLAF.h"
#include "editor/WindowsComboBoxLAF.h"
#include "framework/SuperAudioProcessorEditor.h"
#include "processor/DriftowlAudioProcessor.h"
#include "visualisation/AudioVisualisationMasterClock.h"

#include <array>
#include <memory>

/** The product's editor: the background picture, the image-strip knobs and switches bound to
    59 parameters, four section tabs that swap the middle of the face between the main view and
    the heads, tape, motor and output sections, the preset bar, the Prefs menu, the knob value
    bubble and the seven meters the processor owns and lends it.

    Every child has a design rectangle (EditorLayout) in units of the 850 x 663 face and is
    placed at it times the current scale; the window keeps its aspect ratio between 638 x 497
    and 1700 x 1266. Message thread only. */
class DriftowlAudioProcessorEditor : public juce::tesk::SuperAudioProcessorEditor
{
public:
    explicit DriftowlAudioProcessorEditor (DriftowlAudioProcessor&);
    /** Hands the meters back to the processor stopped but alive. */
    ~DriftowlAudioProcessorEditor() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void sliderValueChanged (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    /** Opens the tab's section and closes the others; nullptr (or a tab that is off) shows
        the main view. */
    void showSection (juce::Button* tab);

    /** Shows on the heads picture which heads are on; repaints it only when that changed. */
    void updateTapsState();

    //==============================================================================
    /** The Prefs menu's items. */
    enum PrefsItem { aboutItem = 1, manualItem, websiteItem, presetsFolderItem, defaultSizeItem, checkForUpdatesItem };

    /** The child of the control table with this parameter identifier or panel name
        ("MainBackground", "Taps", ...); nullptr when there is none. */
    juce::Component* getControl (const juce::String& name) const;
    juce::Slider* getKnob (const juce::String& parameterID) const;
    juce::Button* getSwitch (const juce::String& parameterID) const;
    Taps& getTaps() const;

    juce::Button& getTab (EditorLayout::Section section) const;
    juce::ComboBox& getPrefsBox() const noexcept          { return *prefsBox; }
    juce::ComboBox& getPresetBox() const noexcept         { return *presetBox; }
    juce::Button& getAboutHotspot() const noexcept        { return *aboutHotspot; }
    juce::Button& getCloseHotspot() const noexcept        { return *closeHotspot; }
    juce::Button& getPreviousPresetButton() const noexcept { return *previousPresetButton; }
    juce::Button& getNextPresetButton() const noexcept    { return *nextPresetButton; }
    juce::Component& getAboutPanel() const noexcept       { return *aboutTab; }
    juce::BubbleMessageComponent& getKnobBubble() const noexcept { return *knobBubble; }
    const juce::AttributedString& getKnobBubbleText() const noexcept { return *knobBubbleText; }
    juce::Button& getUpdateButton() noexcept              { return updateButton; }
    juce::tesk::AutoUpdater& getUpdateOverlay() const noexcept { return *autoUpdater; }
    /** True once the check's answer offered a newer version and the button and overlay were added. */
    bool areUpdateControlsInstalled() const noexcept      { return updateControlsInstalled; }

    /** The product's web page that "Go to website" opens; UpdateSettings::webAddress() at
        first. While it is empty the item is shown disabled. */
    void setWebAddress (const juce::String& address);
    const juce::String& getWebAddress() const noexcept    { return webAddress; }

private:
    void addTableChild (const EditorLayout::Place& place);
    void addKnob (const EditorLayout::Place& place, juce::LookAndFeel& look);
    void addSwitch (const EditorLayout::Place& place, juce::LookAndFeel* look);
    void showHeadTimeKnob (int head, bool sectionShown);
    bool isTabOn (EditorLayout::Section section) const;
    int headOfSyncSwitch (const juce::Button*) const;
    void selectOutputMode (juce::Button& clicked);
    /** The knob's parameter when the component is one of the 41 knobs, else nullptr. */
    juce::tesk::CustomAudioParameterGeneral* bubbleParameterOf (const juce::Component*) const;
    void showKnobBubble (juce::Slider& knob, juce::tesk::CustomAudioParameterGeneral& parameter);
    void performPrefsItem (int itemId);
    /** The update check's answer, on the message thread: offers a newer version through the
        update button, Prefs item 6 and the overlay, and takes the stored size. */
    void updateChecked (const juce::tesk::UpdateInfo& info);
    void showUpdateOverlay();
    /** At closing: the window's width as the stored size, once the stored size was taken. */
    void savePreferences();

    juce::String webAddress;
    DriftowlAudioProcessor& driftowlProcessor;

    std::unique_ptr<juce::ToggleButton> headsTab, tapeTab, motorTab, outputTab;
    std::array<Switch, 4> tabLooks;
    Knob knobLook;
    LittleKnob littleKnobLook;
    Switch switchLook;
    Power powerLook;
    CustomTextBox bubbleLook;
    HQLAF hqLook;
    EraseLAF eraseLook;
    WindowsComboBoxLAF presetBoxLook;
    WindowsBurgerComboBoxLAF prefsBoxLook;
    NextPresetLAF nextPresetLook;
    PreviousPresetLAF previousPresetLook;

    /** The control table's children (panels, the heads picture, knobs and switches), one per
        entry of EditorLayout::controls() and in its order. */
    std::vector<std::unique_ptr<juce::Component>> tableChildren;

    juce::Image backgroundImage;
    /** backgroundImage at the window's size in physical pixels (times the display's scale),
        made when first painted at that size. */
    juce::Image scaledBackground;
    juce::tesk::AudioVisualisationMasterClock meterClock { 30 };
    juce::ComponentAnimator animator;
    std::unique_ptr<juce::BubbleMessageComponent> knobBubble;
    std::unique_ptr<juce::AttributedString> knobBubbleText;
    juce::Font knobBubbleFont;
    std::unique_ptr<AboutTab> aboutTab;
    std::unique_ptr<juce::ToggleButton> aboutHotspot, closeHotspot;
    std::unique_ptr<juce::ComboBox> prefsBox, presetBox;
    std::unique_ptr<juce::ToggleButton> previousPresetButton, nextPresetButton;
    juce::tesk::UpdateButtonLAF updateButtonLook { juce::Colour (0xffb3362c) };
    juce::ToggleButton updateButton;
    std::unique_ptr<juce::tesk::AutoUpdater> autoUpdater;
    bool updateControlsInstalled = false;
    /** The check's answer came and the window took the stored size. */
    bool storedSizeTaken = false;
    // Last, so that it goes first: no answer arrives while the members it touches are going.
    juce::tesk::UpdateCheck updateCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DriftowlAudioProcessorEditor)
};
