// The product's editor closed while its update check is half way through the document's body,
// whose server has stopped sending: closing cancels the request and ends within the bound on the
// wait for the check's thread. Also built for Windows: under Wine a cancel does not end WinINet's
// wait in a read, and the bound ends the closing.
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
    // The answer's first bytes come, then nothing more while the connection stays open.
    auto stalled = LoopbackHttpServer::text ("<UPDATE VERSION=\"2.0\" WINURL=\"https://127.0.0.1:1/x.exe\"/>"
                                             + String::repeatedString (" ", 400));
    stalled.stallAfterBytes = 100;
    server.serve ("/stalled", stalled);

    // The request's own limits are far beyond the bound.
    std::unique_ptr<DriftowlAudioProcessorEditor> editor;
    {
        UpdateSettings::ScopedUpdateAddress address (server.address ("/stalled"), LoopbackHttpServer::limits (60000, 120000));
        editor = std::make_unique<DriftowlAudioProcessorEditor> (processor);
    }

    ASSERT_TRUE (gui_test::pumpUntil ([&] { return server.requestsFor ("/stalled") == 1; }, 5000));
    gui_test::pumpMessages (500);
    EXPECT_FALSE (editor->areUpdateControlsInstalled());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    {
        HangGuard guard (UpdateCheck::stopWaitMs + 10000, "closing the editor during a check");
        editor.reset();
    }
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    std::printf ("closing the editor during a check took %.0f ms\n", elapsed);

    // The bound on the wait for the check's thread, and the rest of the closing.
    EXPECT_LT (elapsed, UpdateCheck::stopWaitMs + 1000.0);

    // Where a cancel ends the wait for the server, the cancel ends it, not the bound.
    if (LoopbackHttpServer::cancelEndsAWaitForTheServer())
    {
        EXPECT_LT (elapsed, 1500.0);   // JUCE polls curl at most 980 ms at a time
    }

    gui_test::pumpMessages (100);
}

} // namespace editor_closing_tests
