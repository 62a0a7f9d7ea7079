/*
 * Builds the plug-in's face from EditorLayout's table: each table place becomes one child in
 * tableChildren at the same index, and getControl, resized and showSection look children up by
 * that index. Four tabs pick which section's controls and meters show, and the main background
 * stands in when none is on. The update check answers through updateChecked, which installs the
 * update button and overlay once and then applies the stored window size. A poll passes
 * audio-thread changes to the host and keeps the taps picture and the update icon current, while
 * one shared bubble shows a knob's value on hover, press and drag.
 */
#include "editor/DriftowlAudioProcessorEditor.h"

#include "editor/EditorPreferences.h"
#include "editor/SystemOpener.h"
#include "editor/TextFaces.h"
#include "editor/UpdateSettings.h"
#include "framework/DesktopBubble.h"

#include "DriftOwlResources.h"

using namespace juce;
using EditorLayout::Kind;
using EditorLayout::Section;

namespace
{
    // Fade lengths in milliseconds: the bubble's fade when it goes, and the fade-in of the about
    // page and the update overlay.
    constexpr int bubbleFadeOutMs = 500;
    constexpr int fadeInMs = 200;
    // Bubble text height at the design width; resized multiplies it by the horizontal scale, so 16
    // becomes 24 at one and a half times the design width.
    constexpr float bubbleFontHeight = 16.0f;
    // Share of its shown height that a bubble keeps when it opens on hover rather than on a press
    // or drag.
    constexpr float hoverBubbleHeight = 0.9f;
    // Width over height that the constrainer keeps while the user resizes, within the pixel limits
    // below.
    constexpr double aspectRatio = 1.2820512821;
    constexpr int minimumWidth = 638, minimumHeight = 497, maximumWidth = 1700, maximumHeight = 1266;

    /** The design names of the processor's meters, in the processor's meter order. */
    const char* const meterNames[DriftowlAudioProcessor::numMeters] = {
        "inputMeter", "outputMeter", "head1Light", "head2Light", "head3Light", "modulationLight", "duckingLight"
    };

    // The sections showSection walks, in this order; controls of Section::all or Section::main are
    // not among them, so the tabs never show or hide those.
    const Section sections[] = { Section::heads, Section::tape, Section::motor, Section::output };

    // Heads count from 1 in identifiers: head 0 with suffix LPF gives HEAD_1_LPF.
    String headID (int head, const char* suffix)   { return "HEAD_" + String (head + 1) + "_" + suffix; }

    /** The head (0 to 2) whose delay or sync knob this identifier names, or -1. */
    int headOfTimeKnob (const String& id)
    {
        // HEAD_2_TIME_SYNC, for instance, matches at head 1; any other identifier, including a
        // head's sync switch, gives -1.
        for (int head = 0; head < DriftowlAudioProcessor::numHeads; ++head)
            if (id == headID (head, "DELAY_TIME") || id == headID (head, "TIME_SYNC"))
                return head;

        return -1;
    }

    // A missing parameter counts as off; otherwise the normalised value must reach one half, so
    // 0.5 is on and 0.49 is off.
    bool isOn (const juce::tesk::CustomAudioParameterGeneral* parameter)
    {
        return parameter != nullptr && parameter->getValue() >= 0.5f;
    }
}

DriftowlAudioProcessorEditor::DriftowlAudioProcessorEditor (DriftowlAudioProcessor& p)
    : SuperAudioProcessorEditor (p),
      driftowlProcessor (p)
{
    // On the desktop only while it shows (see DesktopBubble).
    knobBubble = std::make_unique<tesk::DesktopBubble> (bubbleFadeOutMs);
    // Always on top, and only placed above the knob it points at.
    knobBubble->setAlwaysOnTop (true);
    knobBubble->setAllowedPlacement (BubbleComponent::above);
    knobBubble->setLookAndFeel (&bubbleLook);

    // The bubble's face at the default font's height; resized rescales it with the window.
    knobBubbleFont = tesk::TextFaces::regular (Font().getHeight(), 0.0f);
    knobBubbleText = std::make_unique<AttributedString>();

    aboutTab = std::make_unique<AboutTab>();
    addAndMakeVisible (*aboutTab);
    // Always on top among the editor's children; it starts hidden until the about item or the
    // about hotspot fades it in.
    aboutTab->setAlwaysOnTop (true);
    aboutTab->setVisible (false);

    // The hotspots are fully transparent but still take clicks where they lie.
    for (auto* hotspot : { &aboutHotspot, &closeHotspot })
    {
        *hotspot = std::make_unique<ToggleButton>();
        addAndMakeVisible (**hotspot);
        (*hotspot)->addListener (this);
        (*hotspot)->setAlpha (0.0f);
    }

    std::unique_ptr<ToggleButton>* const tabs[] = { &headsTab, &tapeTab, &motorTab, &outputTab };

    // tabLooks is indexed in the same order as tabs, so each tab gets its own look.
    for (size_t i = 0; i < 4; ++i)
    {
        *tabs[i] = std::make_unique<ToggleButton>();
        (*tabs[i])->addListener (this);
        (*tabs[i])->setLookAndFeel (&tabLooks[i]);
        addAndMakeVisible (**tabs[i]);
    }

    prefsBox = std::make_unique<ComboBox> (String());
    addAndMakeVisible (*prefsBox);
    prefsBox->addListener (this);
    prefsBox->setLookAndFeel (&prefsBoxLook);
    // A transparent text colour hides the chosen item's text, leaving only what the box's look
    // draws.
    prefsBox->setColour (ComboBox::textColourId, Colour (0x00000000));
    prefsBox->addItem ("About", aboutItem);
    prefsBox->addItem ("Read user manual", manualItem);
    prefsBox->addItem ("Go to website", websiteItem);
    prefsBox->addItem ("Open presets folder", presetsFolderItem);
    prefsBox->addItem ("Default size", defaultSizeItem);
    // Must follow the items above: setWebAddress enables or greys out websiteItem, which has to
    // exist by then.
    setWebAddress (juce::tesk::UpdateSettings::webAddress());

    presetBox = std::make_unique<ComboBox> (String());
    addAndMakeVisible (*presetBox);
    presetBox->setColour (ComboBox::textColourId, Colour (0xff1a1a1c));
    presetBox->setJustificationType (Justification::centred);
    presetBox->setLookAndFeel (&presetBoxLook);
    setPresetMenuTexts ("Save", "Save As...", "Delete...");
    // The base takes the preset box over, with its menu texts set just before.
    setPresetComboBox (presetBox.get());

    for (auto [button, look] : { std::pair<std::unique_ptr<ToggleButton>*, LookAndFeel*> (&previousPresetButton, &previousPresetLook),
                                 std::pair<std::unique_ptr<ToggleButton>*, LookAndFeel*> (&nextPresetButton, &nextPresetLook) })
    {
        *button = std::make_unique<ToggleButton>();
        addAndMakeVisible (**button);
        (*button)->addListener (this);
        (*button)->setLookAndFeel (look);
    }

    // Every place in the table must give exactly one child, in table order; a kind that adds none
    // would shift every later index that getControl and resized use.
    for (const auto& place : EditorLayout::controls())
        addTableChild (place);

    backgroundImage = ImageCache::getFromMemory (DriftOwlResources::background_png, DriftOwlResources::background_pngSize);

    for (auto& meter : driftowlProcessor.meters)
        addAndMakeVisible (*meter);

    // Meters are started and registered with meterClock only after all are children; the
    // destructor undoes these steps for each meter.
    for (auto& meter : driftowlProcessor.meters)
    {
        meter->startAnalysis();
        meter->startDisplay();
        meterClock.addDisplay (meter.get());
    }

    // Starts with every tab off: only the main background and the children of no tabbed section
    // show.
    showSection (nullptr);
    updateTapsState();
    // From here the editor's poll passes changes on instead of the processor's timer, until the
    // destructor hands them back.
    driftowlProcessor.setEditorPassesOnChanges (true);
    startControlSync();
    // Listening to all descendants lets mouseEnter, mouseExit and mouseDown see events on the
    // knobs, with the knob as originalComponent.
    addMouseListener (this, true);

    // The face covers the whole window: nothing behind it needs painting.
    setOpaque (true);
    setResizable (true, true);
    // The size changes from zero here, so resized places every child at the design size.
    setSize (EditorLayout::designWidth, EditorLayout::designHeight);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    getConstrainer()->setFixedAspectRatio (aspectRatio);

    using namespace juce::tesk;
    // The overlay exists before the check starts, since updateChecked hands it the answer.
    autoUpdater = std::make_unique<AutoUpdater> (EditorPreferences::defaultFile(),
                                                 [] (const File& f) { SystemOpener::open (f); });
    autoUpdater->addChangeListener (this);
    updateCheck.start (UpdateSettings::updateInfoAddress(),
                       [this] (const UpdateInfo& info) { updateChecked (info); },
                       UpdateSettings::updateFetchLimits());
}

DriftowlAudioProcessorEditor::~DriftowlAudioProcessorEditor()
{
    // No poll reaches this editor's part once its destruction has begun; the processor's
    // timer passes its changes on again.
    stopPolling();
    driftowlProcessor.setEditorPassesOnChanges (false);

    // A slow request is cut short here rather than waited for; no answer comes afterwards.
    updateCheck.cancel();
    // Written after the check is cancelled, so no late answer changes the size being saved.
    savePreferences();
    updateButton.setLookAndFeel (nullptr);
    autoUpdater->removeChangeListener (this);

    // Children are taken off the editor's looks before those looks go with the editor.
    for (auto* tab : { headsTab.get(), tapeTab.get(), motorTab.get(), outputTab.get() })
        tab->setLookAndFeel (nullptr);

    for (auto& child : tableChildren)
        child->setLookAndFeel (nullptr);

    for (Component* c : { (Component*) prefsBox.get(), (Component*) presetBox.get(),
                          (Component*) previousPresetButton.get(), (Component*) nextPresetButton.get(),
                          (Component*) knobBubble.get() })
        c->setLookAndFeel (nullptr);

    // The processor owns the meters and feeds them for its whole life: they are only stopped
    // and taken off this editor.
    for (auto& meter : driftowlProcessor.meters)
    {
        meterClock.forgetDisplay (meter.get());
        meter->stopAnalysis();
        meter->stopDisplay();
        removeChildComponent (meter.get());
    }

    stopPolling();
    removeMouseListener (this);
}

//==============================================================================
void DriftowlAudioProcessorEditor::addTableChild (const EditorLayout::Place& place)
{
    // Each case that returns has pushed exactly one child onto tableChildren; the cases that break
    // push none and stop at the assertion.
    switch (place.kind)
    {
        case Kind::panel:
        {
            const String name (place.name);
            std::unique_ptr<Component> panel;

            // Any panel name other than the three tested gets MotorBackground.
            if (name == "MainBackground")        panel = std::make_unique<MainBackground>();
            else if (name == "HeadsBackground")  panel = std::make_unique<HeadsBackground>();
            else if (name == "TapeBackground")   panel = std::make_unique<TapeBackground>();
            else                                 panel = std::make_unique<MotorBackground>();

            addAndMakeVisible (*panel);
            tableChildren.push_back (std::move (panel));
            return;
        }
        case Kind::taps:
            tableChildren.push_back (std::make_unique<Taps>());
            addAndMakeVisible (*tableChildren.back());
            return;
        case Kind::knob:        return addKnob (place, knobLook);
        case Kind::littleKnob:  return addKnob (place, littleKnobLook);
        case Kind::toggle:      return addSwitch (place, &switchLook);
        case Kind::power:       return addSwitch (place, &powerLook);
        // The place named HQ gets hqLook; every other text button gets eraseLook.
        case Kind::textButton:  return addSwitch (place, String (place.name) == "HQ" ? static_cast<LookAndFeel*> (&hqLook) : &eraseLook);
        case Kind::headKey:
            // A head key has no look of its own and is made fully transparent, so it is a switch
            // that takes clicks but is not drawn.
            addSwitch (place, nullptr);
            tableChildren.back()->setAlpha (0.0f);
            return;
        // These kinds are placed by the editor itself, not through the table, and must not appear
        // in it.
        case Kind::hotspot: case Kind::tab: case Kind::comboBox: case Kind::presetStep:
        case Kind::meter: case Kind::light: case Kind::updateButton:
            break;
    }

    jassertfalse;
}

void DriftowlAudioProcessorEditor::addKnob (const EditorLayout::Place& place, LookAndFeel& look)
{
    auto knob = std::make_unique<Slider> (Slider::RotaryVerticalDrag, Slider::NoTextBox);
    // The place name is the parameter's identifier.
    auto* parameter = driftowlProcessor.findParameter (place.name, true);
    jassert (parameter != nullptr);
    attachSlider (*knob, *parameter);
    knob->setLookAndFeel (&look);

    // Of a head's delay and sync knobs, which share one place, only the one its mode uses shows.
    if (const auto head = headOfTimeKnob (place.name); head >= 0)
        knob->setVisible (isOn (driftowlProcessor.headTimeIsSynced[(size_t) head]) == String (place.name).endsWith ("SYNC"));

    tableChildren.push_back (std::move (knob));
}

void DriftowlAudioProcessorEditor::addSwitch (const EditorLayout::Place& place, LookAndFeel* look)
{
    auto button = std::make_unique<ToggleButton>();
    auto* parameter = driftowlProcessor.findParameter (place.name, true);
    jassert (parameter != nullptr);
    attachButton (*button, *parameter);
    button->setLookAndFeel (look);
    tableChildren.push_back (std::move (button));
}

Component* DriftowlAudioProcessorEditor::getControl (const String& name) const
{
    const auto& table = EditorLayout::controls();

    // Linear search by name; the child sits at the same index as its place, and a name not in the
    // table gives nullptr.
    for (size_t i = 0; i < table.size(); ++i)
        if (name == table[i].name)
            return tableChildren[i].get();

    return nullptr;
}

Slider* DriftowlAudioProcessorEditor::getKnob (const String& parameterID) const
{
    // nullptr when the name is absent or its child is not a slider.
    return dynamic_cast<Slider*> (getControl (parameterID));
}

Button* DriftowlAudioProcessorEditor::getSwitch (const String& parameterID) const
{
    // nullptr when the name is absent or its child is not a button.
    return dynamic_cast<Button*> (getControl (parameterID));
}

Taps& DriftowlAudioProcessorEditor::getTaps() const
{
    // Assumes a place named Taps of kind taps; the cast is not checked.
    return *static_cast<Taps*> (getControl ("Taps"));
}

Button& DriftowlAudioProcessorEditor::getTab (Section section) const
{
    switch (section)
    {
        case Section::tape:   return *tapeTab;
        case Section::motor:  return *motorTab;
        case Section::output: return *outputTab;
        // Heads, all and main fall through to the heads tab.
        case Section::heads: case Section::all: case Section::main: break;
    }

    return *headsTab;
}

//==============================================================================
void DriftowlAudioProcessorEditor::paint (Graphics& g)
{
    // A grey fill stands in when the picture failed to load.
    if (! backgroundImage.isValid())
        return g.fillAll (Colour (0xff778899));

    // The picture is resampled once per size to the pixels the context really draws (the
    // window's size times the display's or host's scale), then laid on them one to one: a
    // meter's frame repaints the background under it, and resampling the full-size picture
    // there on every frame costs far more; a copy at the window's logical size would be
    // enlarged again by the scale and look blurred beside the knobs.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At 800 by 624 on a display of scale 2 this gives 1600 by 1248; jmax keeps a zero-size window
    // from asking for an empty image.
    const auto width = jmax (1, roundToInt ((float) getWidth() * pixelScale));
    const auto height = jmax (1, roundToInt ((float) getHeight() * pixelScale));

    // Resampled only when the pixel size changes; at exactly the picture's own size the original
    // is used unchanged.
    if (scaledBackground.getWidth() != width || scaledBackground.getHeight() != height)
        scaledBackground = width == backgroundImage.getWidth() && height == backgroundImage.getHeight()
                               ? backgroundImage
                               : backgroundImage.rescaled (width, height, Graphics::highResamplingQuality);

    // The opaque picture covers the window. Nearest-pixel drawing keeps a transform that is a
    // whole-pixel shift a plain copy, whatever rounding the scale left.
    Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (Graphics::lowResamplingQuality);
    // The inverse scale, 800 / 1600 = 0.5 in the example, brings the image back to the logical
    // size, so each image pixel meets one device pixel.
    g.drawImageTransformed (scaledBackground, AffineTransform::scale ((float) getWidth() / (float) width,
                                                                      (float) getHeight() / (float) height));
}

void DriftowlAudioProcessorEditor::resized()
{
    // A zero width is replaced by the design size; that setSize calls resized again.
    if (getWidth() == 0)
        return setSize (EditorLayout::designWidth, EditorLayout::designHeight);

    // Horizontal and vertical scale from the design size; at 1.5 times the design width each table
    // rectangle's x and width grow by half.
    const auto sx = (float) getWidth() / (float) EditorLayout::designWidth;
    const auto sy = (float) getHeight() / (float) EditorLayout::designHeight;
    const auto& table = EditorLayout::controls();

    // Relies on tableChildren[i] belonging to table[i].
    for (size_t i = 0; i < table.size(); ++i)
        tableChildren[i]->setBounds (EditorLayout::scaledBounds (table[i].bounds, sx, sy));

    // Places a child that is not in tableChildren by looking its name up in the layout.
    const auto place = [&] (Component& child, const char* name)
    {
        child.setBounds (EditorLayout::scaledBounds (EditorLayout::find (name).bounds, sx, sy));
    };

    place (*headsTab, "headsTab");
    place (*tapeTab, "tapeTab");
    place (*motorTab, "motorTab");
    place (*outputTab, "outputTab");
    place (*prefsBox, "prefsBox");
    place (*presetBox, "presetBox");
    place (*previousPresetButton, "previousPresetButton");
    place (*nextPresetButton, "nextPresetButton");
    place (*aboutHotspot, "aboutHotspot");
    place (*closeHotspot, "closeHotspot");

    // meterNames gives each meter's place, index for index with the processor's meters.
    for (size_t i = 0; i < driftowlProcessor.meters.size(); ++i)
        place (*driftowlProcessor.meters[i], meterNames[i]);

    aboutTab->setBounds (getLocalBounds());

    // The update button and overlay only get bounds once updateChecked has installed them; the
    // overlay spans the whole editor.
    if (updateControlsInstalled)
    {
        place (updateButton, "updateButton");
        autoUpdater->setBounds (getLocalBounds());
    }

    // Keeps the bubble text in proportion to the horizontal scale.
    knobBubbleFont.setHeight (sx * bubbleFontHeight);
}

//==============================================================================
bool DriftowlAudioProcessorEditor::isTabOn (Section section) const
{
    return getTab (section).getToggleState();
}

void DriftowlAudioProcessorEditor::showSection (Button* tab)
{
    // Read before the reset below: the clicked tab keeps its new state, so clicking the shown tab
    // again leaves every tab off, as nullptr does.
    const auto state = tab != nullptr && tab->getToggleState();

    for (auto* t : { headsTab.get(), tapeTab.get(), motorTab.get(), outputTab.get() })
        t->setToggleState (false, dontSendNotification);

    if (tab != nullptr)
        tab->setToggleState (state, dontSendNotification);

    const auto& table = EditorLayout::controls();
    auto anyOn = false;

    for (auto section : sections)
    {
        const auto on = isTabOn (section);
        anyOn = anyOn || on;

        // Each pass goes over the whole table and keeps only the current section's places.
        for (size_t i = 0; i < table.size(); ++i)
        {
            if (table[i].section != section)
                continue;

            // A head's time knobs need both the tab and the mode: the delay knob when the sync
            // switch is off, the sync knob when it is on.
            if (const auto head = headOfTimeKnob (table[i].name); head >= 0)
                tableChildren[i]->setVisible (on && isOn (driftowlProcessor.headTimeIsSynced[(size_t) head])
                                                        == String (table[i].name).endsWith ("SYNC"));
            else
                tableChildren[i]->setVisible (on);
        }

        for (size_t m = 0; m < driftowlProcessor.meters.size(); ++m)
            if (EditorLayout::find (meterNames[m]).section == section)
                driftowlProcessor.meters[m]->setVisible (on);
    }

    // The main background shows only while no tab is on.
    getControl ("MainBackground")->setVisible (! anyOn);
}

void DriftowlAudioProcessorEditor::showHeadTimeKnob (int head, bool sectionShown)
{
    // Follows the stored parameter value, unlike the click handler, which reads the switch.
    const auto synced = isOn (driftowlProcessor.headTimeIsSynced[(size_t) head]);
    getControl (headID (head, "DELAY_TIME"))->setVisible (sectionShown && ! synced);
    getControl (headID (head, "TIME_SYNC"))->setVisible (sectionShown && synced);
}

int DriftowlAudioProcessorEditor::headOfSyncSwitch (const Button* button) const
{
    // nullptr, or any button that is no head's sync switch, gives -1.
    for (int head = 0; head < DriftowlAudioProcessor::numHeads; ++head)
        if (button == getSwitch (headID (head, "TIME_IS_SYNCED")))
            return head;

    return -1;
}

void DriftowlAudioProcessorEditor::selectOutputMode (Button& clicked)
{
    // The three output modes form a radio group: the clicked one is on, the others are set to
    // 0 (outside a gesture) and follow at the next poll.
    for (auto* parameter : { driftowlProcessor.outputMono, driftowlProcessor.outputStereo, driftowlProcessor.outputFakeStereo })
    {
        // The clicked mode is skipped; the other two are set to 0.
        if (getSwitch (parameter->paramID) == &clicked)
            continue;

        parameter->setValue (0.0f);
        parameter->sendValueChangedMessageToListeners (0.0f);
    }

    // Forced on, so clicking the mode already chosen does not leave all three off.
    clicked.setToggleState (true, dontSendNotification);
}

void DriftowlAudioProcessorEditor::buttonClicked (Button* button)
{
    const auto isOutputMode = [this, button]
    {
        for (const auto* id : { "OUTPUT_MONO", "OUTPUT_STEREO", "OUTPUT_FAKE_STEREO" })
            if (button == getSwitch (id))
                return true;

        return false;
    };

    // Branches are exclusive; whichever runs, the base handler at the end also sees the click.
    if (button == headsTab.get() || button == tapeTab.get() || button == motorTab.get() || button == outputTab.get())
    {
        showSection (button);
    }
    else if (const auto head = headOfSyncSwitch (button); head >= 0)
    {
        // The knob follows the switch, not the parameter, which the base writes below.
        const auto shown = getControl ("HEAD_1_LPF")->isVisible();
        const auto synced = button->getToggleState();
        getControl (headID (head, "DELAY_TIME"))->setVisible (shown && ! synced);
        getControl (headID (head, "TIME_SYNC"))->setVisible (shown && synced);
    }
    else if (isOutputMode())
    {
        selectOutputMode (*button);
    }
    else if (button == &updateButton)
    {
        showUpdateOverlay();
    }
    else if (button == aboutHotspot.get())
    {
        animator.fadeIn (aboutTab.get(), fadeInMs);
        aboutTab->setVisible (true);
    }
    else if (button == closeHotspot.get())
    {
        // The close hotspot turns every tab off, back to the main background.
        showSection (nullptr);
    }
    else if (button == previousPresetButton.get())
    {
        selectPreviousPreset();
    }
    else if (button == nextPresetButton.get())
    {
        selectNextPreset();
    }

    SuperAudioProcessorEditor::buttonClicked (button);
}

//==============================================================================
void DriftowlAudioProcessorEditor::comboBoxChanged (ComboBox* box)
{
    // The base sees every box, the preset box included, before the prefs box is handled here.
    SuperAudioProcessorEditor::comboBoxChanged (box);

    if (box != prefsBox.get())
        return;

    performPrefsItem (prefsBox->getSelectedId());

    // The box never keeps a selection; the clearing comes back once more as item 0.
    prefsBox->setSelectedId (0, sendNotificationAsync);
    prefsBox->setText ({}, sendNotificationAsync);
}

void DriftowlAudioProcessorEditor::changeListenerCallback (ChangeBroadcaster* source)
{
    // The overlay's don't-ask choice was stored: the button goes for this opening too.
    if (autoUpdater != nullptr && source == autoUpdater.get())
        return updateButton.setVisible (false);

    SuperAudioProcessorEditor::changeListenerCallback (source);
}

void DriftowlAudioProcessorEditor::updateChecked (const juce::tesk::UpdateInfo& info)
{
    // Preferences are read on each answer, whether or not an update exists.
    const auto prefs = juce::tesk::EditorPreferences::read (juce::tesk::EditorPreferences::defaultFile());

    // Installs the update button, menu item and overlay at most once, however many answers come.
    if (info.isUpdateAvailable() && ! updateControlsInstalled)
    {
        addAndMakeVisible (updateButton);
        updateButton.setLookAndFeel (&updateButtonLook);
        updateButton.addListener (this);
        // The button is added but shown only when the stored preference asks for it.
        updateButton.setVisible (prefs.showUpdateButton);
        prefsBox->addItem ("Check for updates (1)", checkForUpdatesItem);
        autoUpdater->setUpdateInfo (info);
        addAndMakeVisible (*autoUpdater);
        // The overlay stays hidden until showUpdateOverlay fades it in.
        autoUpdater->setVisible (false);
        updateControlsInstalled = true;
    }

    // The stored size is applied on every answer; from then on savePreferences may write the
    // width.
    setBounds (getX(), getY(), prefs.editorWidth(), prefs.editorHeight());
    storedSizeTaken = true;
    // Called explicitly, since setBounds with an unchanged size does not call resized and the new
    // update controls still need placing.
    resized();
}

void DriftowlAudioProcessorEditor::savePreferences()
{
    // Until the stored size was taken the window shows the design size, not the user's
    // choice: closing so early leaves the stored one as it is.
    if (storedSizeTaken)
        juce::tesk::EditorPreferences::writeEditorWidth (juce::tesk::EditorPreferences::defaultFile(), getWidth());
}

void DriftowlAudioProcessorEditor::showUpdateOverlay()
{
    // Does nothing until an update was found.
    if (! updateControlsInstalled)
        return;

    animator.fadeIn (autoUpdater.get(), fadeInMs);
    autoUpdater->setVisible (true);
    // Raised among the editor's children without taking the keyboard focus.
    autoUpdater->toFront (false);
}

void DriftowlAudioProcessorEditor::setWebAddress (const String& address)
{
    // A build without the product's web page offers the item greyed out rather than one that
    // does nothing when chosen.
    webAddress = address;
    prefsBox->setItemEnabled (websiteItem, webAddress.isNotEmpty());
}

void DriftowlAudioProcessorEditor::performPrefsItem (int itemId)
{
    // Resolved for every item, though only the manual and presets entries use it.
    const auto dataFolder = getProductDataFolder();

    switch (itemId)
    {
        case aboutItem:
            animator.fadeIn (aboutTab.get(), fadeInMs);
            aboutTab->setVisible (true);
            break;
        case manualItem:
            SystemOpener::reveal (dataFolder.getChildFile ("Manual").getChildFile ("Drift-Owl-User-Manual.pdf"));
            break;
        case websiteItem:
            SystemOpener::openWebAddress (webAddress);
            break;
        case presetsFolderItem:
            SystemOpener::reveal (dataFolder.getChildFile ("Presets").getChildFile ("Factory"));
            break;
        case defaultSizeItem:
            // The design size; savePreferences stores its width when the editor closes, once the
            // stored size was taken.
            setSize (EditorLayout::designWidth, EditorLayout::designHeight);
            break;
        case checkForUpdatesItem:
            showUpdateOverlay();
            break;
        default:
            // Id 0, from the clearing in comboBoxChanged, lands here and does nothing.
            break;
    }
}

//==============================================================================
juce::tesk::CustomAudioParameterGeneral* DriftowlAudioProcessorEditor::bubbleParameterOf (const Component* component) const
{
    // Only sliders the base attached have a bubble; any other component, or nullptr, gives
    // nullptr.
    const auto i = sliders.indexOf (component);
    return i >= 0 ? driftowlProcessor.findParameter (sliders.parameterIDs[i], true) : nullptr;
}

void DriftowlAudioProcessorEditor::showKnobBubble (Slider& knob, juce::tesk::CustomAudioParameterGeneral& parameter)
{
    // Text, colour and font are set on every show, so a new scale reaches the next bubble.
    knobBubbleText->setText (parameter.getDisplayText (true));
    knobBubbleText->setColour (Colours::white.withAlpha (0.75f));
    knobBubbleText->setFont (knobBubbleFont);
    knobBubble->showAt (&knob, *knobBubbleText, 0);
}

void DriftowlAudioProcessorEditor::sliderValueChanged (Slider* slider)
{
    // The base runs first; the bubble then follows the knob's new value while dragging.
    SuperAudioProcessorEditor::sliderValueChanged (slider);

    if (auto* parameter = bubbleParameterOf (slider))
    {
        showKnobBubble (*slider, *parameter);
        // On top of the other windows without taking the keyboard focus from the host.
        knobBubble->toFront (false);
    }
}

void DriftowlAudioProcessorEditor::mouseEnter (const MouseEvent& event)
{
    auto* component = event.originalComponent;

    // Only these clickable controls get the pointing hand; getSwitch gives nullptr for a missing
    // name, which never matches.
    for (Component* c : { (Component*) getSwitch ("HQ"), (Component*) previousPresetButton.get(),
                          (Component*) nextPresetButton.get(), (Component*) presetBox.get(),
                          (Component*) getSwitch ("POWER"), (Component*) prefsBox.get(),
                          (Component*) aboutHotspot.get(), (Component*) getSwitch ("ERASE_TAPE"),
                          (Component*) &updateButton })
        if (component == c)
            component->setMouseCursor (MouseCursor::PointingHandCursor);

    if (auto* parameter = bubbleParameterOf (component))
    {
        showKnobBubble (*static_cast<Slider*> (component), *parameter);
        auto bounds = knobBubble->getBounds();
        // Shortened after showAt sized it: a bubble 30 high becomes 27.
        knobBubble->setBounds (bounds.withHeight (roundToInt ((float) bounds.getHeight() * hoverBubbleHeight)));
    }
}

void DriftowlAudioProcessorEditor::mouseExit (const MouseEvent& event)
{
    // The input knob's bubble may be entered (it lies over the knob above it).
    if (event.originalComponent == getKnob ("INPUT") && knobBubble->isMouseOver (false))
        return;

    // Leaving any other child hides the bubble, knob or not.
    knobBubble->setVisible (false);
}

void DriftowlAudioProcessorEditor::mouseDown (const MouseEvent& event)
{
    auto* component = event.originalComponent;

    // A press on a knob shows its bubble at full height, unlike a hover.
    if (auto* parameter = bubbleParameterOf (component))
    {
        auto* knob = static_cast<Slider*> (component);
        showKnobBubble (*knob, *parameter);
        knobBubble->toFront (false);
        // The host hears of the knob once more, with its unchanged value.
        sliderValueChanged (knob);
    }
}

//==============================================================================
void DriftowlAudioProcessorEditor::updateTapsState()
{
    // Three digits, one per head: heads 1 and 3 active give 101, none active gives 0.
    const auto code = 100 * (int) isOn (driftowlProcessor.headActive[0])
                    + 10 * (int) isOn (driftowlProcessor.headActive[1])
                    + (int) isOn (driftowlProcessor.headActive[2]);
    auto& taps = getTaps();

    // Repaints only when the code changed, since this runs on every poll.
    if (taps.getHeadsCode() != code)
    {
        taps.setHeadsCode (code);
        taps.repaint();
    }
}

void DriftowlAudioProcessorEditor::timerCallback()
{
    // The processor's own timer rests while this poll runs (setEditorPassesOnChanges).
    driftowlProcessor.notifyHostOfAudioThreadChanges();
    updateTapsState();

    // Each repaint turns the update icon a little further: it spins while it is shown.
    if (updateControlsInstalled && updateButton.isVisible())
        updateButton.repaint();

    // The base's poll runs last, after the taps and the icon are updated.
    SuperAudioProcessorEditor::timerCallback();
}
