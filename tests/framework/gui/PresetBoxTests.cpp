// The editor base's preset box: loading, previous and next, the modified mark, and the save,
// save-as and delete actions with their dialogs, answered through their asynchronous
// callbacks, also after the editor has gone.
#include "FrameworkTestEditor.h"
#include "GuiTestSupport.h"
#include "PresetTestSupport.h"

#include <cstdlib>

namespace preset_box_tests
{

using juce::File;
using juce::MessageBoxIconType;
using juce::String;
using juce::tesk::PresetMenu;

namespace
{
    // The results handed to a dialog's answer callback: the folder test pairs them with the
    // buttons Yes, No and Cancel, where 1 creates the folder and opens the chooser, 2 opens the
    // chooser only and 0 does neither.
    constexpr int yes = 1, no = 2, cancel = 0;

    /** Points HOME somewhere else for the test's life: the trash lives under it. */
    class ScopedHome
    {
    public:
        // Keeps the old value, or an empty string when HOME is unset, then overwrites HOME, since
        // setenv's last argument 1 replaces an existing value.
        explicit ScopedHome (const File& home) : previous (std::getenv ("HOME") != nullptr ? std::getenv ("HOME") : "")
        {
            ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        }

        // Puts back whatever the constructor found, so later tests see the same HOME.
        ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

    private:
        String previous;
    };

    // Each test gets a fresh processor and a preset folder from PresetFolderTest; the editor is
    // made only when a test calls open(), after the preset files it needs are on disk.
    class PresetBox : public PresetFolderTest
    {
    protected:
        // The editor is destroyed first, while the processor it was built on and the folder
        // fixture still exist.
        void TearDown() override
        {
            editor.reset();
            PresetFolderTest::TearDown();
        }

        // Replaces any editor made earlier in the same test, so its dialog list starts empty; with
        // realDialogs true the editor shows real alert windows, which the last test finds through
        // the modal component manager.
        FrameworkTestEditor& open (bool realDialogs = false)
        {
            editor = std::make_unique<FrameworkTestEditor> (processor, realDialogs);
            return *editor;
        }

        /** A preset file holding the given level, written by the processor itself. */
        File writePreset (const String& relativePath, float level)
        {
            // Missing parent folders are made first, so a path such as "Sub/B.hbp" works.
            const auto file = presetsFolder().getChildFile (relativePath);
            file.getParentDirectory().createDirectory();
            // The level is set only for the write and put back afterwards, so the fixture's
            // processor keeps its state whatever the file holds.
            const auto before = processor.level->getValue();
            processor.level->setValue (level);
            // EXPECT rather than ASSERT, so a failed write is reported while the function still
            // returns the file.
            EXPECT_TRUE (processor.savePreset (file));
            processor.level->setValue (before);
            // Saving may make the file the current preset; clearing it leaves the editor to start
            // with no preset chosen.
            processor.setCurrentPresetFile ({});
            return file;
        }

        bool isItemEnabled (int itemId)
        {
            // The second argument makes the iterator walk into submenus too, so items in any
            // submenu are found.
            for (juce::PopupMenu::MenuItemIterator it (*editor->presetBox.getRootMenu(), true); it.next();)
                if (it.getItem().itemID == itemId)
                    return it.getItem().isEnabled;

            // An id missing from the menu fails the test, not just reading as disabled.
            ADD_FAILURE() << "no item " << itemId;
            return false;
        }

        /** The one dialog shown, taken off the list; an empty one, answering nothing, when
            none was shown. */
        FrameworkTestEditor::Dialog takeDialog()
        {
            // Exactly one dialog must be pending; a second one left over would be a dialog the
            // test did not expect.
            EXPECT_EQ (editor->dialogs.size(), 1u);

            // The placeholder lets callers still call answer() without a crash after the failure
            // above is recorded.
            if (editor->dialogs.empty())
                return { {}, [] (int) {} };

            // Dialogs are taken in the order they were shown.
            auto dialog = editor->dialogs.front();
            editor->dialogs.erase (editor->dialogs.begin());
            return dialog;
        }

        static juce::StringArray buttonsOf (const juce::MessageBoxOptions& options)
        {
            juce::StringArray names;

            for (int i = 0; i < options.getNumButtons(); ++i)
                names.add (options.getButtonText (i));

            return names;
        }

        static void expectDialog (const FrameworkTestEditor::Dialog& dialog, MessageBoxIconType icon, const String& title,
                                  const String& message, const juce::StringArray& buttons)
        {
            EXPECT_EQ (dialog.options.getIconType(), icon);
            EXPECT_EQ (dialog.options.getTitle(), title);
            EXPECT_EQ (dialog.options.getMessage(), message);
            EXPECT_EQ (buttonsOf (dialog.options), buttons);
        }

        // Declared before the editor, so on destruction the editor also goes first.
        FrameworkTestProcessor processor;
        std::unique_ptr<FrameworkTestEditor> editor;
    };
}

// Presets are numbered from 1000 in alphabetical order, so Cold is 1000 and Warm 1001; once Cold
// is deleted, choosing 1000 falls back to the default state and the rebuilt menu lists Warm alone
// at 1000.
TEST_F (PresetBox, ChoosingAPresetLoadsItAndAVanishedOneLoadsTheDefault)
{
    const auto warm = writePreset ("Warm.hbp", 0.8f);
    const auto cold = writePreset ("Cold.hbp", 0.1f);
    auto& e = open();

    // Sync notification makes the load happen before the checks below.
    e.presetBox.setSelectedId (1001, juce::sendNotificationSync); // Cold, Warm
    EXPECT_EQ (processor.getCurrentPresetFile(), warm);
    EXPECT_FLOAT_EQ (processor.level->getValue(), 0.8f);
    EXPECT_FLOAT_EQ ((float) e.levelSlider.getValue(), 0.8f) << "the controls take the loaded values at once";
    EXPECT_EQ (e.presetBox.getSelectedId(), 1001);
    EXPECT_FALSE (processor.presetModified.load());

    ASSERT_TRUE (cold.deleteFile());
    e.presetBox.setSelectedId (1000, juce::sendNotificationSync);
    EXPECT_EQ (processor.getCurrentPresetFile(), File());
    // 0.2 is the level the default state gives the processor in this test, different from both
    // presets.
    EXPECT_FLOAT_EQ (processor.level->getValue(), 0.2f);
    EXPECT_EQ (e.presetBox.getSelectedId(), PresetMenu::defaultItemId);
    EXPECT_EQ (e.getPresetMenu().getIds(), juce::Array<int> ({ 1000 })) << "the menu is listed afresh";
}

// The files are walked in order A, Sub/B, then the default and round again; previous walks the
// same ring backwards.
TEST_F (PresetBox, NextAndPreviousLoadAsynchronouslyAndWrapThroughTheDefault)
{
    const auto a = writePreset ("A.hbp", 0.3f);
    const auto b = writePreset ("Sub/B.hbp", 0.6f);
    auto& e = open();

    // Each pair is (next?, file expected after the step): from the default, next gives A, then B,
    // then wraps to the default; previous from the default gives B, then A, then the default.
    const std::pair<bool, File> steps[] = { { true, a }, { true, b }, { true, File() }, { false, b }, { false, a }, { false, File() } };

    for (const auto& [next, expected] : steps)
    {
        // Both calls post their work, hence the wait below rather than an immediate check.
        next ? e.selectNextPreset() : e.selectPreviousPreset();
        ASSERT_TRUE (gui_test::pumpUntil ([&] { return processor.getCurrentPresetFile() == expected; }))
            << (next ? "next" : "previous") << " should reach " << expected.getFileName();
        // Drains messages left from this step so they cannot change the preset during the next
        // one.
        gui_test::pumpMessages (5);
    }
}

// The mark is a "*" after the preset name, set and cleared by hand here, then brought back from a
// saved host state.
TEST_F (PresetBox, ModifiedMarkFollowsThePresetAndARestoredState)
{
    writePreset ("Warm.hbp", 0.8f);
    auto& e = open();
    e.presetBox.setSelectedId (1000, juce::sendNotificationSync);

    processor.presetModified = true;
    // With the timer stopped it cannot fire and change the flag set by hand before the indicator
    // reads it.
    processor.presetTimer.stopTimer();
    e.updatePresetModifiedIndicator();
    EXPECT_EQ (e.presetBox.getText(), "Warm*");

    processor.presetModified = false;
    e.updatePresetModifiedIndicator();
    EXPECT_EQ (e.presetBox.getText(), "Warm");

    // A host state saved with the mark shows it again after the restore.
    processor.presetModified = true;
    // The state is saved while the flag is true, then the flag is cleared, so only the restore can
    // bring the mark back.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.presetModified = false;
    e.updatePresetModifiedIndicator();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // The restore updates the box later, so the test waits for the text.
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return e.presetBox.getText() == "Warm*"; }));

    // Going back to the default removes the mark.
    e.presetBox.setSelectedId (PresetMenu::defaultItemId, juce::sendNotificationSync);
    EXPECT_FALSE (e.presetBox.getText().endsWith ("*"));
}

// Save needs a current preset file: it is disabled with none and follows what a restored state
// names.
TEST_F (PresetBox, RestoredStateNamingAnotherPresetOrNoneUpdatesTheSaveItem)
{
    writePreset ("Warm.hbp", 0.8f);
    // Loading makes Warm the current preset, so withPreset records it and withoutPreset, taken
    // after clearing it, records none.
    processor.loadPreset (presetsFolder().getChildFile ("Warm.hbp"));
    juce::MemoryBlock withPreset, withoutPreset;
    processor.getStateInformation (withPreset);
    processor.setCurrentPresetFile ({});
    processor.getStateInformation (withoutPreset);

    auto& e = open();
    EXPECT_FALSE (isItemEnabled (PresetMenu::saveItemId));

    processor.setStateInformation (withPreset.getData(), (int) withPreset.getSize());
    // Warm is the only preset, hence id 1000; the selection follows the restored state
    // asynchronously.
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return e.presetBox.getSelectedId() == 1000; }));
    EXPECT_TRUE (isItemEnabled (PresetMenu::saveItemId));

    processor.setStateInformation (withoutPreset.getData(), (int) withoutPreset.getSize());
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return e.presetBox.getSelectedId() == PresetMenu::defaultItemId; }));
    EXPECT_FALSE (isItemEnabled (PresetMenu::saveItemId));
}

// Save writes straight over the current file with no chooser; once that file is gone it falls back
// to save-as, which records the proposed file.
TEST_F (PresetBox, SaveWritesTheCurrentPresetOrAsksForAFileWhenItIsGone)
{
    const auto warm = writePreset ("Warm.hbp", 0.8f);
    auto& e = open();
    e.presetBox.setSelectedId (1000, juce::sendNotificationSync);

    processor.level->setValue (0.5f);
    e.presetBox.setSelectedId (PresetMenu::saveItemId, juce::sendNotificationSync);
    // Choosing the save item must not leave it selected in the box.
    EXPECT_EQ (e.presetBox.getSelectedId(), 1000) << "the box goes back to the preset";
    EXPECT_TRUE (e.proposedSaveAsFiles.empty());
    // Setting 0 before loading shows the 0.5 below came from the saved file, not from the
    // processor's memory.
    processor.level->setValue (0.0f);
    ASSERT_TRUE (processor.loadPreset (warm));
    EXPECT_FLOAT_EQ (processor.level->getValue(), 0.5f);

    ASSERT_TRUE (warm.deleteFile());
    e.saveCurrentPreset();
    EXPECT_EQ (e.proposedSaveAsFiles.size(), 1u);
}

TEST_F (PresetBox, SaveAsProposesTheDefaultNameOrTheCurrentPresetsNameInTheUserFolder)
{
    const auto inSub = writePreset ("Factory/Bright.hbp", 0.4f);
    auto& e = open();

    // With no preset loaded, the proposal is Default.hbp in the presets folder.
    e.savePresetAs();
    processor.loadPreset (inSub);
    // Loading through the processor alone does not touch the editor, so its selection is refreshed
    // before the second save-as.
    e.updatePresetSelection();
    e.savePresetAs();

    ASSERT_EQ (e.proposedSaveAsFiles.size(), 2u);
    EXPECT_EQ (e.proposedSaveAsFiles[0], presetsFolder().getChildFile ("Default.hbp"));
    // The preset in the Factory subfolder is proposed by its name at the top of the presets
    // folder, not in Factory.
    EXPECT_EQ (e.proposedSaveAsFiles[1], presetsFolder().getChildFile ("Bright.hbp"));
    EXPECT_TRUE (e.dialogs.empty());
}

TEST_F (PresetBox, SaveAsOnAMissingPresetsFolderAsksWhetherToCreateIt)
{
    const auto message = "The presets folder for this plug-in doesn't exist. Its path should be "
                       + presetsFolder().getFullPathName()
                       + ".\r\n\r\nWould you like to create automatically a folder there to save your presets ?";

    // Each row is the button pressed, whether the folder exists afterwards and whether the file
    // chooser was opened.
    const struct { int answer; bool created; bool chooserOpened; } cases[] = {
        { yes, true, true }, { no, false, true }, { cancel, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer);
        // The folder is removed every round, so each answer starts from the same missing folder.
        ASSERT_TRUE (presetsFolder().deleteRecursively());
        auto& e = open();

        e.savePresetAs();
        const auto dialog = takeDialog();
        expectDialog (dialog, MessageBoxIconType::WarningIcon, "Settings folder", message, { "Yes", "No", "Cancel" });
        EXPECT_TRUE (e.proposedSaveAsFiles.empty());

        // The callback runs at once, so its effects can be checked right after.
        dialog.answer (c.answer);
        EXPECT_EQ (presetsFolder().isDirectory(), c.created);
        EXPECT_EQ (e.proposedSaveAsFiles.size(), c.chooserOpened ? 1u : 0u);
    }
}

TEST_F (PresetBox, FailedFolderCreationIsReportedAndThePathCopied)
{
    ASSERT_TRUE (root.getChildFile ("Data").deleteRecursively());
    ASSERT_TRUE (root.getChildFile ("Data").create()); // a file where the folder should be
    auto& e = open();

    e.savePresetAs();
    // The first dialog is the create-folder question; answering yes leads to the failure report
    // taken next.
    takeDialog().answer (yes);

    expectDialog (takeDialog(), MessageBoxIconType::WarningIcon, "Settings folder",
                  "The creation of the folder has failed, you might need to create it manually. "
                  "The requested full path has been copied in the clipboard.",
                  { "OK" });
    // The check reads the real system clipboard.
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), presetsFolder().getFullPathName());
    EXPECT_TRUE (e.proposedSaveAsFiles.empty());
}

// The extension is appended unless the name already ends with it, in any case: "a.txt" becomes
// "a.txt.hbp" and "Loud.HBP" stays.
TEST_F (PresetBox, ChosenNamesGetTheExtensionAndAreListedAfterSaving)
{
    auto& e = open();
    const struct { const char* typed; const char* saved; } cases[] = {
        { "Warm", "Warm.hbp" }, { "a.txt", "a.txt.hbp" }, { "Loud.HBP", "Loud.HBP" },
    };

    for (const auto& c : cases)
    {
        e.saveAsChosen (presetsFolder().getChildFile (c.typed));
        const auto saved = presetsFolder().getChildFile (c.saved);
        EXPECT_TRUE (saved.existsAsFile()) << c.saved;
        EXPECT_EQ (processor.getCurrentPresetFile(), saved);
        // The box shows the name without its extension.
        EXPECT_EQ (e.presetBox.getText(), saved.getFileNameWithoutExtension());
    }

    EXPECT_TRUE (e.dialogs.empty());
    e.saveAsChosen ({}); // the chooser was cancelled
    EXPECT_TRUE (e.dialogs.empty());
}

// A file outside the presets folder is written after an info dialog, but the processor does not
// take it as its current preset.
TEST_F (PresetBox, SavingOutsideThePresetsFolderWarnsAndStillWrites)
{
    auto& e = open();
    const auto outside = root.getChildFile ("Elsewhere/Mine.hbp");
    outside.getParentDirectory().createDirectory();

    e.saveAsChosen (outside);

    expectDialog (takeDialog(), MessageBoxIconType::InfoIcon, "Preset file handling",
                  "The preset file you want to create is not located in the presets folder (located at "
                  + presetsFolder().getFullPathName() + "), it will not be handled properly by the application.",
                  { "OK" });
    EXPECT_TRUE (outside.existsAsFile());
    EXPECT_EQ (processor.getCurrentPresetFile(), File());
}

// The check uses the final name with the extension, so typing "Warm" still finds Warm.hbp; cancel
// keeps the old text and yes replaces it.
TEST_F (PresetBox, ReplacingAPresetIsConfirmedAlsoWhenTheExtensionWasAppended)
{
    const auto warm = presetsFolder().getChildFile ("Warm.hbp");
    auto& e = open();

    for (const auto answer : { cancel, yes })
    {
        // The old content is written again each round, so each answer is checked against the same
        // file.
        ASSERT_TRUE (warm.replaceWithText ("old"));
        e.saveAsChosen (presetsFolder().getChildFile ("Warm")); // typed without the extension

        const auto dialog = takeDialog();
        expectDialog (dialog, MessageBoxIconType::WarningIcon, "Preset file handling",
                      "A preset named \"Warm\" already exists. Do you want to replace it ?", { "Yes", "Cancel" });
        dialog.answer (answer);
        // Comparing the two booleans checks both directions: "old" survives exactly when the
        // answer is cancel.
        EXPECT_EQ (warm.loadFileAsString() == "old", answer == cancel);
    }
}

TEST_F (PresetBox, AFailedSaveIsReportedAndLeavesTheOldFileAsItWas)
{
    const auto warm = writePreset ("Warm.hbp", 0.8f);
    const auto warmText = warm.loadFileAsString();
    // A plain file named plain makes any path under it impossible to write.
    ASSERT_TRUE (presetsFolder().getChildFile ("plain").replaceWithText ("a file, not a folder"));
    auto& e = open();

    enum Action { save, saveAs, saveAsReplacing };

    // A folder whose write permission is taken away still takes root's writes, so the failures
    // are a full disk (a file size limit, which holds for root) and a folder path that runs
    // through a file.
    const struct { const char* what; Action action; const char* typed; bool diskFull; File target; } cases[] = {
        { "save over the current preset, the disk full", save, nullptr, true, warm },
        { "save as into a folder that is a file", saveAs, "plain/Mine", false, presetsFolder().getChildFile ("plain/Mine.hbp") },
        { "save as replacing a preset, the disk full", saveAsReplacing, "Warm", true, warm },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
       #if ! (JUCE_LINUX || JUCE_MAC)
        if (c.diskFull)
            continue;
       #endif

        // Every case starts from Warm loaded and marked modified with a level of 0.1, which
        // differs from the file.
        e.presetBox.setSelectedId (1000, juce::sendNotificationSync);
        ASSERT_EQ (processor.getCurrentPresetFile(), warm);
        processor.presetTimer.stopTimer();
        processor.level->setValue (0.1f);
        processor.presetModified = true;
        // Compared at the end, so a failed save must leave no new or changed file anywhere in the
        // folder.
        const auto disk = diskSnapshot();

        {
           #if JUCE_LINUX || JUCE_MAC
            // Only the disk-full cases get the limit; it lives in this block and ends before the
            // checks below.
            std::unique_ptr<ScopedFileSizeLimit> limit;
            if (c.diskFull)
                limit = std::make_unique<ScopedFileSizeLimit> (16);
           #endif

            if (c.action == save)
                e.presetBox.setSelectedId (PresetMenu::saveItemId, juce::sendNotificationSync);
            else
                e.saveAsChosen (presetsFolder().getChildFile (c.typed));

            // Replacing first asks for confirmation; yes leads on to the write that fails.
            if (c.action == saveAsReplacing)
                takeDialog().answer (yes);
        }

        expectDialog (takeDialog(), MessageBoxIconType::WarningIcon, "Presets",
                      "The preset could not be saved to " + c.target.getFullPathName()
                      + ", any file already there has been left as it was.",
                      { "OK" });
        EXPECT_TRUE (e.dialogs.empty());
        // The folder, the old preset's text, the current file and the modified flag must all be as
        // before the attempt.
        EXPECT_EQ (diskSnapshot(), disk);
        EXPECT_EQ (warm.loadFileAsString(), warmText);
        EXPECT_EQ (processor.getCurrentPresetFile(), warm);
        EXPECT_TRUE (processor.presetModified.load()) << "the preset still differs from its file";
    }
}

// HOME is moved under the test root, so the trash used is the one at .local/share/Trash/files in
// that folder.
TEST_F (PresetBox, DeleteAsksThenTrashesOrReportsAMissingTrash)
{
    const auto fakeHome = root.getChildFile ("Home");
    const ScopedHome home (fakeHome);
    const auto trash = fakeHome.getChildFile (".local/share/Trash/files");
    const auto warm = writePreset ("Warm.hbp", 0.8f);
    auto& e = open();
    // The delete item appears only with this flag set, and only after the menu is rebuilt.
    e.presetMenuShowsDeleteItem = true;
    e.rebuildPresetMenu();

    // Each row is the button pressed, whether a trash folder exists, whether the file stays and
    // whether a failure dialog follows.
    const struct { int answer; bool trashExists; bool fileLeft; bool failureShown; } cases[] = {
        { cancel, true, true, false }, { yes, false, true, true }, { yes, true, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.answer) + (c.trashExists ? " with a trash" : " without a trash"));
        // Removing the whole fake home also removes the trash; the rows run in order, so the third
        // row creates it again.
        ASSERT_TRUE (c.trashExists ? trash.createDirectory().wasOk() : fakeHome.deleteRecursively());
        e.presetBox.setSelectedId (1000, juce::sendNotificationSync);
        ASSERT_TRUE (isItemEnabled (PresetMenu::deleteItemId));

        e.presetBox.setSelectedId (PresetMenu::deleteItemId, juce::sendNotificationSync);
        const auto dialog = takeDialog();
        expectDialog (dialog, MessageBoxIconType::WarningIcon, "Presets", "Are you sure you want to delete this preset ?",
                      { "Yes", "Cancel" });
        dialog.answer (c.answer);

        EXPECT_EQ (warm.existsAsFile(), c.fileLeft);
        EXPECT_EQ (trash.getChildFile ("Warm.hbp").existsAsFile(), ! c.fileLeft);

        if (c.failureShown)
            expectDialog (takeDialog(), MessageBoxIconType::WarningIcon, "Presets",
                          "The preset could not be moved to the trash, it has been left in place.", { "OK" });

        EXPECT_TRUE (e.dialogs.empty());
        // After a real delete the box falls back to the default item; otherwise Warm stays
        // selected.
        EXPECT_EQ (e.presetBox.getSelectedId(), c.fileLeft ? 1000 : PresetMenu::defaultItemId);
    }
}

// Real alert windows are clicked here; when the editor is destroyed while the dialog is open, its
// answer must do nothing and the file must remain.
TEST_F (PresetBox, RealDialogAnswersReachTheActionAndNothingAfterTheEditorIsGone)
{
    const auto fakeHome = root.getChildFile ("Home");
    const ScopedHome home (fakeHome);
    ASSERT_TRUE (fakeHome.getChildFile (".local/share/Trash/files").createDirectory());
    const auto warm = writePreset ("Warm.hbp", 0.8f);

    // Pumps messages until the modal component at index 0 is an alert window; gives null if the
    // wait ends first.
    const auto openDialog = [] () -> juce::AlertWindow*
    {
        juce::AlertWindow* window = nullptr;
        gui_test::pumpUntil ([&]
        {
            auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
            window = dynamic_cast<juce::AlertWindow*> (modal);
            return window != nullptr;
        });
        return window;
    };

    for (const auto closeEditorFirst : { true, false })
    {
        SCOPED_TRACE (closeEditorFirst ? "editor closed while the dialog is open" : "editor open");
        processor.loadPreset (warm);
        // The preset is loaded before the editor is made, so the new editor starts with Warm as
        // the current preset to delete.
        open (true).deleteCurrentPreset();

        auto* window = openDialog();
        ASSERT_NE (window, nullptr);
        EXPECT_EQ (window->getName(), "Presets");
        EXPECT_EQ (window->getNumButtons(), 2);

        if (closeEditorFirst)
            editor.reset();

        window->triggerButtonClick ("Yes");
        // Waits for the dialog to close, then pumps more so any callback posted by the click has
        // run before the check.
        ASSERT_TRUE (gui_test::pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
        gui_test::pumpMessages (20);

        EXPECT_EQ (warm.existsAsFile(), closeEditorFirst);
        // Also destroys the editor in the round that kept it open, so the next round opens a fresh
        // one.
        editor.reset();
    }
}

} // namespace preset_box_tests
