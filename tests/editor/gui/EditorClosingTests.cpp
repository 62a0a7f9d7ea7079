// The product's editor closed while its update check is half way through the document's body,
// whose server stops sending or sends a byte at a time: closing cancels the request and ends
// well within the bound on the wait for the check's thread. Also built for Windows, where JUCE's
// network code reports a cancelled stream differently.
#include "framework/GuiTestSupport.h"
#include "framework/PresetTestSupport.h"
#include "editor/HangGuard.h"
#include "editor/LoopbackHttpServer.h"

#include "editor/DriftowlAudioProcessorEditor.h"
#include "editor/UpdateCheck.h"
#include "editor/UpdateSettings.h"

#include <cstdio>
#include <memory>

namespace editor_closing_tests
{

using juce::String;
using juce::tesk::UpdateCheck;
using juce::tesk::UpdateSettings;

namespace
{
    class EditorClosingTest : public PresetFolderTest
    {
    protected:
        LoopbackHttpServer server;
        DriftowlAudioProcessor processor;
    };
}

TEST_F (EditorClosingTest, ClosingDuringACheckHalfWayThroughTheAnswerEndsWithinTheBound)
{
    const String document = "<UPDATE VERSION=\"2.0\" WINURL=\"https://127.0.0.1:1/x.exe\"/>"
                          + String::repeatedString (" ", 400);
    auto stalled = LoopbackHttpServer::text (document);
    stalled.stallAfterBytes = 100;
    server.serve ("/stalled", stalled);
    auto trickle = LoopbackHttpServer::text (document);
    trickle.chunkSize = 1;
    trickle.chunkDelayMs = 20;
    server.serve ("/trickle", trickle);

    // The request's own limits are far beyond the bound: only the cancel can end it in time.
    auto limits = LoopbackHttpServer::limits (60000, 120000);

    for (const char* path : { "/stalled", "/trickle" })
    {
        SCOPED_TRACE (path);
        std::unique_ptr<DriftowlAudioProcessorEditor> editor;
        {
            UpdateSettings::ScopedUpdateAddress address (server.address (path), limits);
            editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
        }

        ASSERT_TRUE (gui_test::pumpUntil ([&] { return server.requestsFor (path) == 1; }, 5000));
        gui_test::pumpMessages (500);
        EXPECT_FALSE (editor->areUpdateControlsInstalled());

        const auto start = juce::Time::getMillisecondCounterHiRes();
        {
            HangGuard guard (UpdateCheck::stopWaitMs + 10000, "closing the editor during a check");
            editor.reset();
        }
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        std::printf ("closing the editor during a check (%s) took %.0f ms\n", path, elapsed);
        EXPECT_LT (elapsed, (double) UpdateCheck::stopWaitMs);
        // Ended by the cancel, not by the bound.
        EXPECT_LT (elapsed, 2000.0) << "closing took " << elapsed << " ms";   // JUCE polls curl at most 980 ms at a time
        gui_test::pumpMessages (100);
    }
}

} // namespace editor_closing_tests
