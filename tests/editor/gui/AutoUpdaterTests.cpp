// The update overlay against a server on the loopback address: page transitions, a verified
// installer opened and an unverified one revealed through the owner's opener, a download slower
// than the update document's time limit, failed, stalled and cancelled downloads that end on the
// error page and leave the user's files as they were, the don't-ask choice written to the
// preferences file, and a picture of each page.
#include "GuiTestSupport.h"
#include "editor/LoopbackHttpServer.h"

#include "editor/AutoUpdater.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace auto_updater_tests
{

using juce::File;
using juce::String;
using juce::tesk::AutoUpdater;
using Page = AutoUpdater::Page;

namespace
{
    // 60,000 bytes from a fixed seed. Every run serves the same installer, and digest always
    // matches it.
    juce::MemoryBlock installerBytes()
    {
        juce::MemoryBlock block (60000);
        juce::Random random (3);

        for (size_t i = 0; i < block.getSize(); ++i)
            static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);

        return block;
    }

    // Each test gets a fresh loopback server and a temporary folder holding the chosen target and
    // the preferences file. It also gets an overlay whose opener and file chooser only record
    // their calls.
    class Overlay : public ::testing::Test
    {
    protected:
        LoopbackHttpServer server;
        juce::TemporaryFile folderHolder;
        // The chooser answers with target unless a test changes chosen. prefs lives beside target,
        // and strayFiles ignores both.
        File folder, target, prefs;
        const juce::MemoryBlock installer = installerBytes();
        const String digest = juce::SHA256 (installer).toHexString();

        // opened collects every file handed to the overlay's opener. chooserCalls, proposed and
        // chosen record the chooser stub's calls and drive its answers.
        std::vector<File> opened;
        int chooserCalls = 0;
        File proposed, chosen;
        std::unique_ptr<AutoUpdater> overlay;

        void SetUp() override
        {
            // The TemporaryFile only supplies a unique path. Creating a directory there gives the
            // test its folder, and TearDown deletes it with all its content.
            folder = folderHolder.getFile();
            folder.createDirectory();
            target = folder.getChildFile ("Setup.exe");
            prefs = folder.getChildFile ("drift_owl_preferences.xml");
            chosen = target;

            // Four paths are served. /setup.exe is sent whole. /slow.exe comes in 2048-byte chunks
            // 40 ms apart, about 30 chunks or 1.2 s. /unannounced.exe is the same as /slow.exe but
            // sends no length. /cut.exe ends after half the bytes.
            auto slow = LoopbackHttpServer::bytes (installer);
            slow.chunkSize = 2048;
            slow.chunkDelayMs = 40;
            server.serve ("/setup.exe", LoopbackHttpServer::bytes (installer));
            server.serve ("/slow.exe", slow);
            auto unannounced = slow;
            unannounced.announceLength = false;
            server.serve ("/unannounced.exe", unannounced);
            auto cut = LoopbackHttpServer::bytes (installer);
            cut.cutAfterBytes = (int) installer.getSize() / 2;
            server.serve ("/cut.exe", cut);

            // The second constructor argument is the opener the overlay calls with a file to open
            // or a folder to reveal. Here it only records that file or folder.
            overlay = std::make_unique<AutoUpdater> (prefs, [this] (const File& f) { opened.push_back (f); });
            overlay->setSize (850, 663);
            overlay->setVisible (true);

            overlay->setFetchLimits (LoopbackHttpServer::limits (2000, 20000));
            // The stub keeps the proposed file and answers at once with chosen. An empty File
            // makes the overlay behave as after a cancelled dialog.
            overlay->setTargetChooser ([this] (const File& offered, std::function<void (const File&)> onChosen)
            {
                ++chooserCalls;
                proposed = offered;
                onChosen (chosen);
            });
        }

        void TearDown() override
        {
            // The overlay is destroyed before the folder is deleted, so a download still running
            // has ended before its files are removed.
            overlay.reset();
            folder.deleteRecursively();
        }

        void publish (const String& path, const String& sha = {})
        {
            juce::tesk::UpdateInfo info;
            info.version = "2.0";
            // An empty path publishes no installer address. Otherwise the path becomes a full
            // address on the loopback server.
            info.installerAddress = path.isEmpty() ? String() : server.address (path);
            info.installerSha256 = sha;
            overlay->setUpdateInfo (info);
        }

        void release (juce::Component& child)
        {
            // Only a release is sent, at (2, 2) in the child's own coordinates. The overlay
            // decides from the event's component which control was released over.
            overlay->mouseUp (gui_test::mouseEvent (child, { 2.0f, 2.0f }));
        }

        // Waits up to 15 s for the page to leave progress, and returns false on timeout so the
        // caller can fail fast.
        bool waitForEnd() { return gui_test::pumpUntil ([this] { return overlay->getPage() != Page::progress; }, 15000); }

        // Names every entry in the folder other than the target and the preferences file, so a
        // partial or temporary download left behind shows up by name.
        juce::StringArray strayFiles() const
        {
            juce::StringArray names;

            for (const auto& f : folder.findChildFiles (File::findFilesAndDirectories, false, "*"))
                if (f != target && f != prefs)
                    names.add (f.getFileName());

            return names;
        }

        void savePicture (const String& name)
        {
            // Pictures go to the folder named by the test-data environment variable, or to the
            // temp directory when it is unset. An old picture is deleted first because
            // FileOutputStream appends to an existing file.
            const auto dir = File (juce::SystemStats::getEnvironmentVariable ("DRIFT_OWL_TEST_DATA",
                                   File::getSpecialLocation (File::tempDirectory).getFullPathName()))
                                 .getChildFile ("update-overlay");
            dir.createDirectory();
            const auto file = dir.getChildFile (name + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::Image image (juce::Image::ARGB, overlay->getWidth(), overlay->getHeight(), true);
            {
                juce::Graphics g (image);
                g.fillAll (juce::Colour (0xff6d7a72));   // a stand-in for the editor behind the overlay
                overlay->paintEntireComponent (g, true);
            }
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
    };
}

TEST_F (Overlay, OpensTheOfferPageAndDownloadsAVerifiedInstaller)
{
    // A new overlay starts on the offer page even before any update information is published.
    EXPECT_EQ (overlay->getPage(), Page::offer);
    savePicture ("1-offer");

    publish ("/setup.exe", digest);

    // The same verified installer is downloaded twice, once runnable and once not. Dismissing
    // after each run returns to the offer page for the next one.
    for (const auto runnable : { true, false })
    {
        opened.clear();
        overlay->setInstallerRunnable (runnable);
        release (overlay->downloadButton);
        EXPECT_EQ (overlay->getPage(), Page::progress);
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (overlay->getPage(), Page::done);
        // The proposed name is the address's last segment, placed on the desktop. The chooser then
        // answers with target, so the file is saved there instead.
        EXPECT_EQ (proposed.getFileName(), "setup.exe");
        EXPECT_EQ (proposed.getParentDirectory(), File::getSpecialLocation (File::userDesktopDirectory));

        ASSERT_EQ (opened.size(), 1u);
        // Runnable: the installer itself; otherwise it is kept and its folder is shown.
        EXPECT_EQ (opened[0], runnable ? target : folder);
        juce::MemoryBlock saved;
        // The saved file must equal the served bytes exactly.
        EXPECT_TRUE (target.loadFileAsData (saved) && saved == installer);

        if (! runnable)
            savePicture ("3-done");

        release (overlay->dismissButton);
        EXPECT_EQ (overlay->getPage(), Page::offer);
    }
}

TEST_F (Overlay, UnverifiedInstallerIsRevealedNotOpened)
{
    // No digest is published, so even a runnable installer is only revealed. The opener gets the
    // folder, and the done text starts with "unverified".
    publish ("/setup.exe");
    overlay->setInstallerRunnable (true);
    release (overlay->downloadButton);
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (overlay->getPage(), Page::done);
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], folder);
    EXPECT_TRUE (overlay->doneText2.getText().startsWithIgnoreCase ("unverified"));
}

TEST_F (Overlay, FailedDownloadsShowTheErrorPageAndKeepTheUsersFile)
{
    // The three failure kinds are: a path the server does not serve, a body that stops half way,
    // and a digest computed from a different string.
    const struct { const char* what; String path, sha; } cases[] = {
        { "404", "/missing.exe", {} },
        { "cut half way", "/cut.exe", {} },
        { "wrong digest", "/setup.exe", juce::SHA256 (String ("other")).toHexString() },
    };

    overlay->setInstallerRunnable (true);

    for (const auto& c : cases)
    {
        // The target already holds the user's content before each attempt. A failure must leave it
        // unchanged and leave no other file in the folder.
        ASSERT_TRUE (target.replaceWithText ("the user's old file"));
        publish (c.path, c.sha);
        release (overlay->downloadButton);
        ASSERT_TRUE (waitForEnd()) << c.what;
        EXPECT_EQ (overlay->getPage(), Page::error) << c.what;
        EXPECT_TRUE (opened.empty()) << c.what;
        EXPECT_EQ (target.loadFileAsString(), "the user's old file") << c.what;
        EXPECT_TRUE (strayFiles().isEmpty()) << c.what << ": " << strayFiles().joinIntoString (", ");
        savePicture ("4-error");
        release (overlay->dismissButton);
    }
}

TEST_F (Overlay, DownloadOutlastsTheDocumentsTimeLimitAndFailsOnlyWhenItStalls)
{
    // The document's request may take 700 ms in all; the installer trickles in over about
    // 1.7 s, one read every 250 ms, and a second copy stops a third of the way through.
    auto documentLimits = LoopbackHttpServer::limits (5000, 700);
    // The stall limit of 1200 ms is longer than the trickle's 250 ms gaps, but the stalled copy
    // reaches it once it stops sending.
    documentLimits.stallTimeoutMs = 1200;
    overlay->setFetchLimits (documentLimits);
    overlay->setInstallerRunnable (true);

    auto trickle = LoopbackHttpServer::bytes (installer);
    trickle.chunkSize = 8192;
    trickle.chunkDelayMs = 250;
    server.serve ("/trickle.exe", trickle);
    auto stalled = LoopbackHttpServer::bytes (installer);
    stalled.stallAfterBytes = (int) installer.getSize() / 3;
    server.serve ("/stalled.exe", stalled);

    // The trickle cannot finish before about 1.4 s, so reaching done proves the 700 ms document
    // limit did not apply to the installer. The stalled copy must wait out the 1200 ms stall limit
    // before failing, hence at least 1150 ms.
    const struct { const char* path; Page page; double minMs; } cases[] = {
        { "/trickle.exe", Page::done, 1400.0 },
        { "/stalled.exe", Page::error, 1150.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        ASSERT_TRUE (target.replaceWithText ("the user's old file"));
        opened.clear();
        publish (c.path, digest);
        // Timing starts just before the release that starts the download.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        release (overlay->downloadButton);
        ASSERT_TRUE (waitForEnd());
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_EQ (overlay->getPage(), c.page);
        EXPECT_GT (elapsed, c.minMs);
        EXPECT_LT (elapsed, 8000.0);   // the stall limit, not the connection's own limits, ends the stalled one

        juce::MemoryBlock saved;
        ASSERT_TRUE (target.loadFileAsData (saved));

        if (c.page == Page::done)
        {
            EXPECT_TRUE (saved == installer);
            EXPECT_EQ (opened.size(), 1u);
        }
        else
        {
            EXPECT_EQ (target.loadFileAsString(), "the user's old file");
            EXPECT_TRUE (opened.empty());
        }

        EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
        release (overlay->dismissButton);
    }
}

TEST_F (Overlay, NothingToFetchOrACancelledDialogGoesStraightToTheErrorPage)
{
    // With no installer address the overlay goes to the error page at once, without asking for a
    // file.
    publish ({});
    release (overlay->downloadButton);
    EXPECT_EQ (overlay->getPage(), Page::error);
    EXPECT_EQ (chooserCalls, 0);
    release (overlay->dismissButton);

    publish ("/setup.exe");
    // An empty chosen file ends on the error page. Pumping 100 ms gives any request time to reach
    // the server, and none may arrive.
    chosen = File();
    release (overlay->downloadButton);
    EXPECT_EQ (chooserCalls, 1);
    EXPECT_EQ (overlay->getPage(), Page::error);
    gui_test::pumpMessages (100);
    EXPECT_EQ (server.requestsFor ("/setup.exe"), 0);
}

TEST_F (Overlay, CancelledDownloadLeavesNothingBehindAndHidingKeepsItGoing)
{
    publish ("/slow.exe", digest);
    release (overlay->downloadButton);
    // Waits until the percent text shows progress above 0 %, so the hide and the cancel act on a
    // running transfer.
    ASSERT_TRUE (gui_test::pumpUntil ([this] { const auto t = overlay->percentText.getText(); return t.endsWith (" %") && t != "0 %"; }, 5000));
    EXPECT_TRUE (overlay->percentText.getText().endsWith (" %"));
    savePicture ("2-progress");

    // Hiding only makes the overlay invisible. The download stays on the progress page until it is
    // cancelled.
    release (overlay->hideButton);
    EXPECT_FALSE (overlay->isVisible());
    EXPECT_EQ (overlay->getPage(), Page::progress);

    release (overlay->cancelButton);
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (overlay->getPage(), Page::error);
    EXPECT_TRUE (opened.empty());
    // The target did not exist before, and cancelling leaves neither it nor any partial file.
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
}

TEST_F (Overlay, UnknownLengthShowsBytesReceivedAndAMovingBar)
{
    publish ("/unannounced.exe");
    release (overlay->downloadButton);
    // Without an announced length the text shows kilobytes received. The bar's fraction holds
    // unknownLength, which draws the sliding block.
    ASSERT_TRUE (gui_test::pumpUntil ([this] { return overlay->percentText.getText().endsWith ("KB"); }, 5000))
        << overlay->percentText.getText();
    EXPECT_EQ (overlay->downloadBar.fraction.load(), juce::tesk::DownloadComponent::unknownLength);
    // The download is cancelled by calling cancelDownload directly rather than by releasing a
    // button.
    overlay->cancelDownload();
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (overlay->getPage(), Page::error);
}

TEST_F (Overlay, ClosingTheEditorDuringADownloadLeavesNothingBehind)
{
    ASSERT_TRUE (target.replaceWithText ("the user's old file"));
    publish ("/slow.exe");
    release (overlay->downloadButton);
    ASSERT_TRUE (gui_test::pumpUntil ([this] { const auto t = overlay->percentText.getText(); return t.endsWith (" %") && t != "0 %"; }, 5000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Destroying the overlay mid-download must stop the transfer. The time limit and the file
    // checks below show that it returns promptly and cleans up.
    overlay.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0);   // JUCE polls curl at most 980 ms at a time
    EXPECT_EQ (target.loadFileAsString(), "the user's old file");
    EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
}

TEST_F (Overlay, DontAskWritesZeroIntoAnExistingPreferencesFileOnly)
{
    // Counts the change messages the overlay broadcasts. Exactly one is expected for the single
    // write below.
    struct Counter : juce::ChangeListener
    {
        int messages = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++messages; }
    } counter;
    overlay->addChangeListener (&counter);

    // Unticked: the file is not touched.
    ASSERT_TRUE (prefs.replaceWithText ("<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>"));
    // Closing with the box unticked leaves the file byte for byte as it was.
    release (overlay->closeButton);
    EXPECT_EQ (prefs.loadFileAsString(), "<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>");

    overlay->dontAskToggle.setToggleState (true, juce::dontSendNotification);
    release (overlay->closeButton);
    // Messages are pumped before the checks, so any write or change message posted to the message
    // thread has already run.
    gui_test::pumpMessages (50);
    const auto root = juce::parseXML (prefs);
    ASSERT_NE (root, nullptr);
    // Other attributes are kept, SHOULDCHECKUPDATE becomes "0", the box is unticked again and
    // exactly one change message is sent.
    EXPECT_EQ (root->getStringAttribute ("SIZE"), "1.5");
    EXPECT_EQ (root->getStringAttribute ("SHOULDCHECKUPDATE"), "0");
    EXPECT_FALSE (overlay->dontAskToggle.getToggleState());
    EXPECT_EQ (counter.messages, 1);

    // Without a file nothing is created and nothing is announced.
    prefs.deleteFile();
    overlay->dontAskToggle.setToggleState (true, juce::dontSendNotification);
    release (overlay->closeButton);
    gui_test::pumpMessages (50);
    // With no preferences file the close creates none and sends no message, but it still unticks
    // the box.
    EXPECT_FALSE (prefs.exists());
    EXPECT_EQ (counter.messages, 1);
    EXPECT_FALSE (overlay->dontAskToggle.getToggleState());
    overlay->removeChangeListener (&counter);
}

TEST_F (Overlay, ReleaseOverAnythingButAButtonChangesNoPage)
{
    publish ("/setup.exe");

    // These are the offer text, the don't-ask text, the page dot and the overlay itself. A release
    // over any of them keeps the offer page and never reaches the chooser.
    for (auto* child : std::initializer_list<juce::Component*> { &overlay->offerText1, &overlay->dontAskText,
                                                                 &overlay->offerDot, overlay.get() })
    {
        release (*child);
        EXPECT_EQ (overlay->getPage(), Page::offer);
    }

    EXPECT_EQ (chooserCalls, 0);
}

} // namespace auto_updater_tests
