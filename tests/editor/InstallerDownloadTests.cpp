// The installer download against a server on the loopback address: the file reaches its target
// only complete and, when a digest is published, matching; every failure (a redirect among them)
// and a cancel leave the user's existing file as it was and no partial or temporary file behind;
// a cancelled or destroyed download ends at once.
#include "HangGuard.h"
#include "LoopbackHttpServer.h"

#include "editor/InstallerDownload.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

namespace installer_download_tests
{

using juce::File;
using juce::String;
using juce::tesk::InstallerDownload;
using State = InstallerDownload::State;

namespace
{
    // Random bytes from a fixed seed, so every run and both sides of each comparison get the same
    // content, 60000 bytes by default.
    juce::MemoryBlock installerBytes (size_t size = 60000)
    {
        juce::MemoryBlock block (size);
        juce::Random random (7);

        for (size_t i = 0; i < size; ++i)
            static_cast<juce::uint8*> (block.getData())[i] = (juce::uint8) random.nextInt (256);

        return block;
    }

    class InstallerDownloadTest : public ::testing::Test
    {
    protected:
        LoopbackHttpServer server;
        juce::TemporaryFile folderHolder;
        File folder, target;
        const juce::MemoryBlock installer = installerBytes();
        // The hex SHA-256 of the installer bytes, which the tests publish as the digest to verify
        // against.
        const String digest = juce::SHA256 (installer).toHexString();

        void SetUp() override
        {
            folder = folderHolder.getFile();
            folder.createDirectory();
            target = folder.getChildFile ("Setup.exe");
        }

        void TearDown() override { folder.deleteRecursively(); }

        // Builds a request for a path on the loopback server. An empty sha means no digest is
        // published.
        InstallerDownload::Request request (const String& path, const String& sha = {})
        {
            InstallerDownload::Request r { server.address (path), target, sha, {} };
            r.limits = LoopbackHttpServer::limits (2000, 10000, InstallerDownload::maxInstallerBytes);
            return r;
        }

        // Polls for up to 500 x 10 ms, about 5 s, and returns the state whether or not the
        // download has finished. A stuck download therefore shows up as a wrong state instead of
        // stalling the test.
        static State runToEnd (InstallerDownload& download)
        {
            download.start();

            for (int i = 0; i < 500 && ! download.isDone(); ++i)
                juce::Thread::sleep (10);

            return download.getState();
        }

        /** Everything in the folder but the target, hidden files included. */
        juce::StringArray strayFiles() const
        {
            juce::StringArray names;

            // Searches without recursion and with the pattern "*", so leftovers beside the target
            // show up whatever their name.
            for (const auto& f : folder.findChildFiles (File::findFilesAndDirectories, false, "*"))
                if (f != target)
                    names.add (f.getFileName());

            return names;
        }
    };
}

TEST_F (InstallerDownloadTest, CompleteTransferReplacesTheTargetVerifiedOnlyWithAMatchingDigest)
{
    server.serve ("/setup.exe", LoopbackHttpServer::bytes (installer));
    // The digest comparison ignores hex case. Without a digest the file is still saved, but only
    // marked as unverified.
    const struct { String path, sha; State state; } cases[] = {
        { "/setup.exe", digest, State::savedVerified },
        { "/setup.exe", digest.toUpperCase(), State::savedVerified },
        { "/setup.exe", {}, State::savedUnverified },
    };

    for (const auto& c : cases)
    {
        // An old file is put in place first, so each case checks that the download replaced it.
        ASSERT_TRUE (target.replaceWithText ("the user's old file"));
        InstallerDownload download (request (c.path, c.sha));
        EXPECT_EQ (runToEnd (download), c.state) << c.path << " " << c.sha;

        juce::MemoryBlock saved;
        EXPECT_TRUE (target.loadFileAsData (saved));
        EXPECT_TRUE (saved == installer) << c.path;
        EXPECT_EQ (download.getBytesReceived(), (juce::int64) installer.getSize()) << c.path << " " << c.sha << " total " << download.getTotalBytes();
        // No temporary or partial file may remain beside the installer.
        EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
    }
}

TEST_F (InstallerDownloadTest, FailedTransferKeepsTheExistingFileAndLeavesNothingElse)
{
    auto cut = LoopbackHttpServer::bytes (installer);
    cut.cutAfterBytes = (int) installer.getSize() / 2;
    server.serve ("/cut.exe", cut);
    server.serve ("/setup.exe", LoopbackHttpServer::bytes (installer));
    server.serve ("/empty-error.exe", LoopbackHttpServer::text ("", 500));
    server.serve ("/elsewhere.exe", LoopbackHttpServer::bytes (installer));
    // Both redirects point to a path that serves the real installer, so a download that followed
    // them would succeed instead of failing.
    server.serve ("/moved.exe", LoopbackHttpServer::redirect (302, server.address ("/elsewhere.exe")));
    server.serve ("/moved-permanently.exe", LoopbackHttpServer::redirect (301, server.address ("/elsewhere.exe")));

    const auto wrongDigest = juce::SHA256 (installerBytes (10)).toHexString();

    auto unannounced = LoopbackHttpServer::bytes (installer);
    // Sends the body with no length header; with no digest either, the test expects the download
    // to fail.
    unannounced.announceLength = false;
    server.serve ("/unannounced.exe", unannounced);

    const struct { const char* what; String address, sha; } cases[] = {
        { "404", server.address ("/missing.exe"), {} },
        { "length not announced, no digest", server.address ("/unannounced.exe"), {} },
        { "500", server.address ("/empty-error.exe"), {} },
        { "302 to the installer", server.address ("/moved.exe"), {} },
        { "301 to the installer, with digest", server.address ("/moved-permanently.exe"), digest },
        { "cut half way", server.address ("/cut.exe"), {} },
        { "cut half way, with digest", server.address ("/cut.exe"), digest },
        { "wrong digest", server.address ("/setup.exe"), wrongDigest },
        { "plain http elsewhere", "http://example.invalid/setup.exe", {} },
    };

    // Every case runs once over an existing file and once with none, checking both that an old
    // file survives and that no new one appears.
    for (const bool existing : { true, false })
    {
        for (const auto& c : cases)
        {
            target.deleteFile();

            if (existing)
            {
                ASSERT_TRUE (target.replaceWithText ("the user's old file"));
            }

            auto r = request ("/");
            r.address = c.address;
            r.sha256 = c.sha;
            InstallerDownload download (r);
            EXPECT_EQ (runToEnd (download), State::failed) << c.what;

            if (existing)
            {
                EXPECT_EQ (target.loadFileAsString(), "the user's old file") << c.what;
            }
            else
            {
                EXPECT_FALSE (target.exists()) << c.what;
            }

            EXPECT_TRUE (strayFiles().isEmpty()) << c.what << ": " << strayFiles().joinIntoString (", ");
        }
    }

    // A redirect is not followed.
    EXPECT_EQ (server.requestsFor ("/moved.exe"), 2);
    // /moved.exe was requested twice, once per pass of the loop over existing, while the
    // redirect's destination was never requested.
    EXPECT_EQ (server.requestsFor ("/elsewhere.exe"), 0);
}

TEST_F (InstallerDownloadTest, CancelOrDestructionDuringTransferLeavesNothingBehind)
{
    // Fifteen chunks of 4096 bytes (the last one partial) at 50 ms each keep the 60000-byte
    // transfer running for about 750 ms, long enough to interrupt it.
    auto slow = LoopbackHttpServer::bytes (installer);
    slow.chunkSize = 4096;
    slow.chunkDelayMs = 50;
    server.serve ("/slow.exe", slow);

    for (const bool destroyInstead : { false, true })
    {
        ASSERT_TRUE (target.replaceWithText ("the user's old file"));
        auto download = std::make_unique<InstallerDownload> (request ("/slow.exe", digest));
        download->start();

        // Waits up to 3 s for the first bytes, so the cancel or destruction happens in the middle
        // of the transfer.
        for (int i = 0; i < 300 && download->getBytesReceived() == 0; ++i)
            juce::Thread::sleep (10);

        ASSERT_GT (download->getBytesReceived(), 0);
        // By now the announced length has been read from the response.
        EXPECT_EQ (download->getTotalBytes(), (juce::int64) installer.getSize());

        const auto start = juce::Time::getMillisecondCounterHiRes();
        {
            // If cancelling or destroying never returns, the guard ends the program after the
            // download's own stop wait plus 10 s. The enclosing block destroys the guard as soon
            // as the step has ended.
            HangGuard guard (InstallerDownload::stopWaitMs + 10000, destroyInstead ? "destroying a download" : "cancelling a download");

            if (destroyInstead)
            {
                // Destroying the download while it is running must stop its thread.
                download.reset();
            }
            else
            {
                download->cancel();

                // cancel only asks the download to stop; isDone becomes true once the transfer has
                // actually ended.
                while (! download->isDone())
                    juce::Thread::sleep (5);

                EXPECT_EQ (download->getState(), State::cancelled);
            }
        }

        // Well within the bound on the wait for the thread: the transfer itself ended.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0);   // JUCE polls curl at most 980 ms at a time
        // Destroys the cancelled download before the files are checked. In the destroying pass the
        // pointer is already empty.
        download.reset();
        EXPECT_EQ (target.loadFileAsString(), "the user's old file");
        EXPECT_TRUE (strayFiles().isEmpty()) << strayFiles().joinIntoString (", ");
    }
}

} // namespace installer_download_tests
