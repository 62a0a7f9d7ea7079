#pragma once

#include "editor/EditorLayout.h"
#include "editor/EraseLAF.h"
#include "editor/HQLAF.h"
#include "editor/MainBackground.h"
#include "editor/NextPresetLAF.h"
#include "editor/PreviousPresetLAF.h"
#include "editor/WindowsBurgerComboBoxLAF.h"
#include "editor/WindowsComboBoxLAF.h"

#include "DriftOwlResources.h"
#include "GuiTestSupport.h"

/** The face's top as the editor shows it, at any size: the background picture and the main
    view's panel, with the preset box, the preset arrows, the Prefs box and the HQ and erase
    buttons at their design rectangles in their looks. The looks' menu tests use it for a
    preset menu of a known shape without a processor or preset files. */
class PresetBarHarness : public juce::Component
{
public:
    PresetBarHarness()
        : background (juce::ImageCache::getFromMemory (DriftOwlResources::background_png, DriftOwlResources::background_pngSize))
    {
        addAndMakeVisible (panel);

        prefsBox.setLookAndFeel (&prefsBoxLook);
        prefsBox.setColour (juce::ComboBox::textColourId, juce::Colour (0x00000000));
        const char* prefsItems[] = { "About", "Read user manual", "Go to website", "Open presets folder", "Default size" };
        for (int i = 0; i < 5; ++i)
            prefsBox.addItem (prefsItems[i], i + 1);
        addAndMakeVisible (prefsBox);

        presetBox.setLookAndFeel (&presetBoxLook);
        presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xff1a1a1c));
        presetBox.setJustificationType (juce::Justification::centred);
        addPresetItems();
        presetBox.setSelectedId (firstFactoryId + 1, juce::dontSendNotification);
        addAndMakeVisible (presetBox);

        previousPresetButton.setLookAndFeel (&previousPresetLook);
        nextPresetButton.setLookAndFeel (&nextPresetLook);
        hqButton.setLookAndFeel (&hqLook);
        eraseButton.setLookAndFeel (&eraseLook);
        hqButton.setToggleState (true, juce::dontSendNotification);

        for (auto* button : { &previousPresetButton, &nextPresetButton, &hqButton, &eraseButton })
            addAndMakeVisible (button);

        setSize (EditorLayout::designWidth, EditorLayout::designHeight);
    }

    ~PresetBarHarness() override
    {
        for (juce::Component* c : { (juce::Component*) &prefsBox, (juce::Component*) &presetBox, (juce::Component*) &previousPresetButton,
                                    (juce::Component*) &nextPresetButton, (juce::Component*) &hqButton, (juce::Component*) &eraseButton })
            c->setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xff778899));
        g.drawImage (background, getLocalBounds().toFloat());
    }

    void resized() override
    {
        place (panel, "MainBackground");
        place (prefsBox, "prefsBox");
        place (presetBox, "presetBox");
        place (previousPresetButton, "previousPresetButton");
        place (nextPresetButton, "nextPresetButton");
        place (hqButton, "HQ");
        place (eraseButton, "ERASE_TAPE");
    }

    /** Item ids of the preset menu: the default, the save actions, then the presets. */
    static constexpr int defaultId = 1, saveId = 2, saveAsId = 3, firstFactoryId = 1000;
    static constexpr int numFactoryPresets = 8;

    juce::Image background;
    MainBackground panel;
    WindowsComboBoxLAF presetBoxLook;
    WindowsBurgerComboBoxLAF prefsBoxLook;
    PreviousPresetLAF previousPresetLook;
    NextPresetLAF nextPresetLook;
    HQLAF hqLook;
    EraseLAF eraseLook;
    juce::ComboBox prefsBox, presetBox;
    juce::ToggleButton previousPresetButton, nextPresetButton, hqButton, eraseButton;

private:
    void place (juce::Component& c, const char* name)
    {
        c.setBounds (EditorLayout::boundsInEditor (EditorLayout::find (name).bounds, getWidth(), getHeight()));
    }

    /** The preset menu's shape: the default preset, the factory folder as a sub-menu, and
        the save actions under a separator. */
    void addPresetItems()
    {
        auto* root = presetBox.getRootMenu();
        root->addItem (defaultId, "Default");

        juce::PopupMenu factory;
        const char* names[numFactoryPresets] = { "Dotted Eighth Lead", "Dub Spiral", "Ducked Vocal Throw", "Ping Pong Quarters",
                                                 "Slapback Room", "Three Head Cascade", "Warped Lo-Fi Loop", "Worn Cassette" };
        for (int i = 0; i < numFactoryPresets; ++i)
            factory.addItem (firstFactoryId + i, names[i]);

        root->addSubMenu ("Factory", factory);
        root->addSeparator();
        root->addItem (saveId, "Save");
        root->addItem (saveAsId, "Save As...");
    }
};

/** Puts a window on the desktop at a position and gives it the keyboard focus. Menus close
    at once while none of the process's windows has the focus, and without a window manager
    nothing gives it to them. */
inline bool takeFocus (juce::Component& window)
{
    window.toFront (true);
    return gui_test::pumpUntil ([] { return juce::Process::isForegroundProcess(); });
}

inline bool showFocused (juce::Component& window, juce::Point<int> position)
{
    window.addToDesktop (0);
    window.setTopLeftPosition (position);
    window.setVisible (true);
    return takeFocus (window);
}

/** The windows of the open pop-up menus, in the order they opened. */
inline juce::Array<juce::Component*> openMenuWindows (const juce::Component& except)
{
    juce::Array<juce::Component*> windows;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != &except && c->isShowing() && c->getPeer() != nullptr
                                                 && (c->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) != 0)
            windows.add (c);

    return windows;
}

/** Presses a key in the open menu window of a level (0 the box's own, 1 its sub-menu); false
    when no menu of that level is open. */
inline bool pressInMenu (const juce::Component& window, int level, int keyCode, int times = 1)
{
    for (int i = 0; i < times; ++i)
    {
        const auto menus = openMenuWindows (window);
        if (menus.size() <= level)
            return false;

        menus[level]->keyPressed (juce::KeyPress (keyCode));
    }

    gui_test::pumpMessages (30);
    return true;
}
