// The product's editor with its update check pointed at a server on the loopback address: the
// update button and Prefs item 6 only when a newer version is published, both opening the
// overlay, the overlay's don't-ask choice hiding the button, the size taken from the preferences file and the width written back on closing,
// and an editor closed during a check that never gets an answer.
#include "GuiTestSupport.h"
#include "PresetTestSupport.h"
#include "editor/LoopbackHttpServer.h"

#include "editor/DriftowlAudioProcessorEditor.h"
#include "editor/EditorPreferences.h"
#include "editor/SystemOpener.h"
#include "editor/UpdateSettings.h"

#include <memory>

namespace editor_update_tests
{

using juce::String;
using juce::tesk::EditorPreferences;
using juce::tesk::UpdateSettings;

namespace
{
    juce::tesk::FetchLimits loopback()
    {
        return LoopbackHttpServer::limits (20000, 30000);
    }

    class EditorUpdateTest : public PresetFolderTest
    {
    protected:
        void SetUp() override
        {
            PresetFolderTest::SetUp();
            server.serve ("/newer", LoopbackHttpServer::text ("<UPDATE VERSION=\"2.0\" WINURL=\"https://127.0.0.1:1/x.exe\"/>"));
            server.serve ("/same", LoopbackHttpServer::text (String ("<UPDATE VERSION=\"") + juce::tesk::UpdateInfo::currentVersion + "\"/>"));
            server.serve ("/none", LoopbackHttpServer::text ("<UPDATE VERSION=\"-1\"/>"));
            LoopbackHttpServer::Route silent;
            silent.neverAnswer = true;
            server.serve ("/silent", silent);
        }

        void TearDown() override
        {
            editor.reset();
            PresetFolderTest::TearDown();
        }

        juce::File preferencesFile() const { return EditorPreferences::defaultFile(); }

        void writePreferences (const String& xml) const
        {
            ASSERT_TRUE (preferencesFile().getParentDirectory().createDirectory());
            ASSERT_TRUE (preferencesFile().replaceWithText (xml));
        }

        /** Opens an editor checking the path; with SIZE 1.5 stored, the answer shows as the
            editor taking 1275 x 994. */
        void openCheckingAndWaitForTheAnswer (const String& path)
        {
            writePreferences ("<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>");
            UpdateSettings::ScopedUpdateAddress address (server.address (path), loopback());
            editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
            ASSERT_TRUE (gui_test::pumpUntil ([this] { return editor->getWidth() == 1275; }, 10000));
        }

        bool offersPrefsItem6() const
        {
            auto& box = editor->getPrefsBox();
            return box.indexOfItemId (DriftowlAudioProcessorEditor::checkForUpdatesItem) >= 0
                && box.isItemEnabled (DriftowlAudioProcessorEditor::checkForUpdatesItem);
        }

        LoopbackHttpServer server;
        DriftowlAudioProcessor processor;
        std::unique_ptr<DriftowlAudioProcessorEditor> editor;
    };
}

TEST_F (EditorUpdateTest, OffersTheUpdateOnlyWhenANewerVersionIsPublished)
{
    struct Case { const char* path; const char* preferences; bool offered; bool buttonShown; };
    const Case cases[] = {
        { "/newer", "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>", true, true },
        { "/newer", "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"0\"/>", true, false },
        { "/same", "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>", false, false },
        { "/none", "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>", false, false },
        { "/missing", "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.path) + " " + c.preferences);
        writePreferences (c.preferences);
        {
            UpdateSettings::ScopedUpdateAddress address (server.address (c.path), loopback());
            editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
        }

        // Until the answer comes the editor offers nothing and keeps the design size.
        EXPECT_FALSE (offersPrefsItem6());
        EXPECT_FALSE (editor->getUpdateButton().isShowing());
        ASSERT_TRUE (gui_test::pumpUntil ([this] { return editor->getWidth() == 1275; }, 10000));
        EXPECT_EQ (editor->getHeight(), 994);

        EXPECT_EQ (editor->areUpdateControlsInstalled(), c.offered);
        EXPECT_EQ (offersPrefsItem6(), c.offered);
        EXPECT_EQ (editor->getUpdateButton().getParentComponent() == editor.get(), c.offered);
        EXPECT_EQ (editor->getUpdateButton().isVisible(), c.buttonShown);

        if (c.offered)
        {
            // (557, 64, 20, 20) at the scale 1.5 x 994/663, halves to even.
            EXPECT_EQ (editor->getUpdateButton().getBounds(), juce::Rectangle<int> (836, 96, 30, 30));
            EXPECT_EQ (editor->getUpdateOverlay().getBounds(), editor->getLocalBounds());
            EXPECT_FALSE (editor->getUpdateOverlay().isVisible());
        }

        editor.reset();
    }
}

TEST_F (EditorUpdateTest, PrefsItem6AndTheUpdateButtonOpenTheOverlay)
{
    const std::function<void (DriftowlAudioProcessorEditor&)> openers[] = {
        [] (DriftowlAudioProcessorEditor& e)
        {
            e.getPrefsBox().setSelectedId (DriftowlAudioProcessorEditor::checkForUpdatesItem, juce::sendNotificationSync);
        },
        [] (DriftowlAudioProcessorEditor& e) { e.getUpdateButton().triggerClick(); },
    };

    for (const auto& open : openers)
    {
        openCheckingAndWaitForTheAnswer ("/newer");
        ASSERT_TRUE (editor->areUpdateControlsInstalled());
        ASSERT_FALSE (editor->getUpdateOverlay().isVisible());

        open (*editor);
        EXPECT_TRUE (gui_test::pumpUntil ([this] { return editor->getUpdateOverlay().isVisible(); }, 2000));
        EXPECT_EQ (editor->getUpdateOverlay().getPage(), juce::tesk::AutoUpdater::Page::offer);
        EXPECT_EQ (editor->getUpdateOverlay().getBounds(), editor->getLocalBounds());
        editor.reset();
    }
}

TEST_F (EditorUpdateTest, TheOverlaysDontAskChoiceHidesTheUpdateButtonAtOnce)
{
    openCheckingAndWaitForTheAnswer ("/newer");
    ASSERT_TRUE (editor->getUpdateButton().isVisible());

    auto& overlay = editor->getUpdateOverlay();
    editor->getUpdateButton().triggerClick();
    ASSERT_TRUE (gui_test::pumpUntil ([&overlay] { return overlay.isVisible(); }, 2000));

    overlay.dontAskToggle.setToggleState (true, juce::dontSendNotification);
    overlay.mouseUp (gui_test::mouseEvent (overlay.closeButton, { 2.0f, 2.0f }));
    EXPECT_TRUE (gui_test::pumpUntil ([this] { return ! editor->getUpdateButton().isVisible(); }, 2000));
    EXPECT_FALSE (EditorPreferences::read (preferencesFile()).showUpdateButton);

    // Item 6 still opens the overlay.
    EXPECT_TRUE (offersPrefsItem6());
}

TEST_F (EditorUpdateTest, TakesItsSizeFromThePreferencesFileAndWritesItsWidthOnClosing)
{
    // An empty address makes no request: the answer, and with it the stored size, comes at once.
    UpdateSettings::ScopedUpdateAddress address ({}, loopback());

    writePreferences ("<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"0\"/>");
    editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
    ASSERT_TRUE (gui_test::pumpUntil ([this] { return editor->getWidth() == 1275; }, 2000));
    EXPECT_EQ (editor->getHeight(), 994);
    EXPECT_FALSE (editor->areUpdateControlsInstalled());

    editor->setSize (1020, 796);
    editor.reset();

    const auto stored = EditorPreferences::read (preferencesFile());
    EXPECT_FLOAT_EQ (stored.scale, 1.2f);
    EXPECT_FALSE (stored.showUpdateButton);   // the rest of the file is kept

    // Without a file the editor stays at the design size and creates none on closing.
    ASSERT_TRUE (preferencesFile().deleteFile());
    editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
    gui_test::pumpMessages (100);
    EXPECT_EQ (editor->getWidth(), 850);
    EXPECT_EQ (editor->getHeight(), 663);
    editor->setSize (1275, 994);
    editor.reset();
    EXPECT_FALSE (preferencesFile().exists());
}

TEST_F (EditorUpdateTest, ClosingBeforeTheAnswerKeepsTheStoredSize)
{
    // Until the answer the window shows the design size, not the user's: closing then, with no
    // request or with one that never ends, must not store 850 x 663 over the user's size.
    for (const auto* path : { "", "/silent" })
    {
        SCOPED_TRACE (String ("address ") + path);
        writePreferences ("<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"0\"/>");
        {
            UpdateSettings::ScopedUpdateAddress address (*path != 0 ? server.address (path) : String(), loopback());
            editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
        }

        EXPECT_EQ (editor->getWidth(), 850);
        editor.reset();
        EXPECT_FLOAT_EQ (EditorPreferences::read (preferencesFile()).scale, 1.5f);
        EXPECT_TRUE (preferencesFile().loadFileAsString().contains ("SIZE=\"1.5\""));
    }
}

TEST_F (EditorUpdateTest, ClosingDuringACheckThatNeverGetsAnAnswerReturnsPromptly)
{
    {
        UpdateSettings::ScopedUpdateAddress address (server.address ("/silent"), loopback());
        editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
    }

    ASSERT_TRUE (gui_test::pumpUntil ([this] { return server.requestsFor ("/silent") == 1; }, 5000));
    gui_test::pumpMessages (200);
    EXPECT_EQ (editor->getWidth(), 850);
    EXPECT_EQ (editor->getHeight(), 663);
    EXPECT_FALSE (editor->areUpdateControlsInstalled());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    editor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0);   // JUCE polls curl at most 980 ms at a time
    gui_test::pumpMessages (200);
}

} // namespace editor_update_tests
