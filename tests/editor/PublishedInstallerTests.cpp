// The product's own Windows installer published on a server on the loopback address, end to
// end: the update check reads the document that names it with its SHA-256, the overlay saves it
// and hands it to the system opener only when the digest matches. The opener's launcher is
// replaced, so nothing is run. The installer exists where the Windows build made it, whose
// tests name it in DRIFT_OWL_WINDOWS_INSTALLER; elsewhere the test is skipped.
#include "LoopbackHttpServer.h"
#include "framework/GuiTestSupport.h"

#include "editor/AutoUpdater.h"
#include "editor/SystemOpener.h"
#include "editor/UpdateCheck.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <utility>
#include <vector>

namespace published_installer_tests
{

using juce::File;
using juce::String;
using juce::tesk::AutoUpdater;

TEST (PublishedInstaller, IsFoundByTheUpdateCheckAndStartedOnlyWhenItsDigestMatches)
{
    const File installer (juce::SystemStats::getEnvironmentVariable ("DRIFT_OWL_WINDOWS_INSTALLER", {}));

    if (installer == File())
        GTEST_SKIP() << "no installer here: the Windows build makes one and its tests serve it";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (installer.loadFileAsData (bytes)) << installer.getFullPathName();
    const auto name = installer.getFileName();

    LoopbackHttpServer server;
    server.serve ("/" + name, LoopbackHttpServer::bytes (bytes));

    const auto publish = [&] (const String& path, const String& sha256)
    {
        server.serve (path, LoopbackHttpServer::text ("<DRIFT_OWL_UPDATE VERSION=\"2.0\" WINURL=\"" + server.address ("/" + name)
                                                      + "\" WINSHA256=\"" + sha256 + "\"/>"));
    };
    publish ("/update.xml", juce::SHA256 (bytes).toHexString());
    publish ("/tampered.xml", juce::SHA256 (name.toRawUTF8(), name.getNumBytesAsUTF8()).toHexString());

    const auto loopback = LoopbackHttpServer::limits (10000, 60000, juce::tesk::InstallerDownload::maxInstallerBytes);

    const struct { const char* document; bool started; } cases[] = {
        { "/update.xml", true },
        { "/tampered.xml", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.document);
        juce::TemporaryFile folderHolder;
        const auto folder = folderHolder.getFile();
        ASSERT_TRUE (folder.createDirectory());
        const auto saved = folder.getChildFile (name);

        juce::tesk::UpdateInfo answer;
        bool answered = false;
        juce::tesk::UpdateCheck check;
        check.start (server.address (c.document), [&] (const juce::tesk::UpdateInfo& info) { answer = info; answered = true; },
                     loopback);
        ASSERT_TRUE (gui_test::pumpUntil ([&] { return answered; }, 20000));
        EXPECT_TRUE (answer.isUpdateAvailable());

        std::vector<std::pair<SystemOpener::Target, String>> launched;
        SystemOpener::ScopedLauncher launcher ([&] (SystemOpener::Target target, const String& what) { launched.emplace_back (target, what); });

        // As the editor makes it: the opener is the system's.
        AutoUpdater overlay (folder.getChildFile ("drift_owl_preferences.xml"), [] (const File& f) { SystemOpener::open (f); });
        overlay.setSize (850, 663);
        overlay.setFetchLimits (loopback);
        overlay.setUpdateInfo (answer);
        File proposed;
        overlay.setTargetChooser ([&] (const File& offered, std::function<void (const File&)> onChosen)
        {
            proposed = offered;
            onChosen (saved);
        });

        overlay.mouseUp (gui_test::mouseEvent (overlay.downloadButton, { 2.0f, 2.0f }));
        ASSERT_TRUE (gui_test::pumpUntil ([&] { return overlay.getPage() != AutoUpdater::Page::progress; }, 60000));
        EXPECT_EQ (proposed.getFileName(), name);

        if (c.started)
        {
            EXPECT_EQ (overlay.getPage(), AutoUpdater::Page::done);
            juce::MemoryBlock received;
            EXPECT_TRUE (saved.loadFileAsData (received) && received == bytes);
            ASSERT_EQ (launched.size(), 1u);
            EXPECT_EQ (launched[0].first, SystemOpener::Target::openFile);
            EXPECT_EQ (File (launched[0].second), saved);
        }
        else
        {
            EXPECT_EQ (overlay.getPage(), AutoUpdater::Page::error);
            EXPECT_FALSE (saved.exists());
            EXPECT_TRUE (launched.empty());
        }

        folder.deleteRecursively();
    }
}

} // namespace published_installer_tests
