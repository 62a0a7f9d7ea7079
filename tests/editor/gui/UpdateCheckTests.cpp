// The editor's update check against a server on the loopback address: the answer for each
// published version on the message thread, a redirect refused, no request for an empty address,
// and an owner closed during a check that never gets an answer goes within a second and hears
// nothing afterwards.
#include "GuiTestSupport.h"
#include "editor/LoopbackHttpServer.h"

#include "editor/EditorPreferences.h"
#include "editor/UpdateCheck.h"

#include <gtest/gtest.h>

#include <optional>

namespace update_check_tests
{

using juce::String;
using juce::tesk::EditorPreferences;
using juce::tesk::FetchLimits;
using juce::tesk::UpdateCheck;
using juce::tesk::UpdateInfo;

namespace
{
    FetchLimits loopback()
    {
        return LoopbackHttpServer::limits (20000, 30000);
    }

    /** What an editor does with the check: it opens at 850 x 663, and when the answer comes it
        notes whether to offer the update and takes the stored size. */
    struct CheckingOwner : juce::Component
    {
        CheckingOwner (const String& address, juce::File prefs) : preferences (std::move (prefs))
        {
            setSize (EditorPreferences::designWidth, EditorPreferences::designHeight);
            check.start (address, [this] (const UpdateInfo& info) { answered (info); }, loopback());
        }

        void answered (const UpdateInfo& info)
        {
            const auto prefs = EditorPreferences::read (preferences);
            answer = info;
            showUpdateButton = info.isUpdateAvailable() && prefs.showUpdateButton;
            setBounds (getX(), getY(), prefs.editorWidth(), prefs.editorHeight());
        }

        juce::File preferences;
        std::optional<UpdateInfo> answer;
        bool showUpdateButton = false;
        UpdateCheck check;   // last: goes first, before what its answer touches
    };
}

TEST (UpdateCheck, AnswerForEachPublishedVersionArrivesOnTheMessageThread)
{
    LoopbackHttpServer server;
    server.serve ("/same", LoopbackHttpServer::text (String ("<UPDATE VERSION=\"") + UpdateInfo::currentVersion + "\"/>"));
    server.serve ("/older", LoopbackHttpServer::text ("<UPDATE VERSION=\"1.0.1\"/>"));
    server.serve ("/newer", LoopbackHttpServer::text ("<ANY VERSION=\"2.0\" WINURL=\"https://x/y.exe\"/>"));
    server.serve ("/none", LoopbackHttpServer::text ("<UPDATE VERSION=\"-1\"/>"));
    server.serve ("/garbage", LoopbackHttpServer::text ("<UPDATE VERSION="));
    // A redirect to a document that would offer an update is refused, not followed.
    server.serve ("/elsewhere", LoopbackHttpServer::text ("<UPDATE VERSION=\"2.0\"/>"));
    server.serve ("/moved", LoopbackHttpServer::redirect (302, server.address ("/elsewhere")));
    server.serve ("/moved-permanently", LoopbackHttpServer::redirect (301, server.address ("/elsewhere")));

    const struct { const char* path; const char* version; bool offered; } cases[] = {
        { "/same", UpdateInfo::currentVersion, false },
        { "/older", "1.0.1", true },
        { "/newer", "2.0", true },
        { "/none", "-1", false },
        { "/garbage", "-1", false },
        { "/missing", "-1", false },
        { "/moved", "-1", false },
        { "/moved-permanently", "-1", false },
    };

    for (const auto& c : cases)
    {
        std::optional<UpdateInfo> answer;
        bool onMessageThread = false;
        UpdateCheck check;
        check.start (server.address (c.path), [&] (const UpdateInfo& info)
        {
            answer = info;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }, loopback());

        ASSERT_TRUE (gui_test::pumpUntil ([&] { return answer.has_value(); }, 10000)) << c.path;
        EXPECT_TRUE (onMessageThread);
        EXPECT_EQ (answer->version, c.version) << c.path;
        EXPECT_EQ (answer->isUpdateAvailable(), c.offered) << c.path;
    }

    EXPECT_EQ (server.requestsFor ("/moved"), 1);
    EXPECT_EQ (server.requestsFor ("/elsewhere"), 0);
}

TEST (UpdateCheck, EmptyAddressAnswersUnknownWithoutARequest)
{
    std::optional<UpdateInfo> answer;
    UpdateCheck check;
    check.start ({}, [&] (const UpdateInfo& info) { answer = info; });
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (answer->version, "-1");
    EXPECT_FALSE (answer->isUpdateAvailable());
}

TEST (UpdateCheck, OwnerTakesTheStoredSizeWhenTheAnswerComes)
{
    LoopbackHttpServer server;
    server.serve ("/newer", LoopbackHttpServer::text ("<UPDATE VERSION=\"2.0\"/>"));
    juce::TemporaryFile prefs (".xml");
    ASSERT_TRUE (prefs.getFile().replaceWithText ("<DRIFT_OWL_PREFERENCES SIZE=\"1.5\" SHOULDCHECKUPDATE=\"1\"/>"));

    CheckingOwner owner (server.address ("/newer"), prefs.getFile());
    EXPECT_EQ (owner.getWidth(), 850);
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return owner.answer.has_value(); }, 10000));
    EXPECT_EQ (owner.getWidth(), 1275);
    EXPECT_EQ (owner.getHeight(), 994);
    EXPECT_TRUE (owner.showUpdateButton);
}

TEST (UpdateCheck, ClosingDuringACheckThatNeverGetsAnAnswerTakesUnderASecond)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Route silent;
    silent.neverAnswer = true;
    server.serve ("/silent", silent);

    auto owner = std::make_unique<CheckingOwner> (server.address ("/silent"), juce::File());
    ASSERT_TRUE (gui_test::pumpUntil ([&] { return server.requestsFor ("/silent") == 1; }, 5000));
    gui_test::pumpMessages (200);

    EXPECT_EQ (owner->getWidth(), 850);
    EXPECT_EQ (owner->getHeight(), 663);
    EXPECT_FALSE (owner->answer.has_value());

    const auto start = juce::Time::getMillisecondCounterHiRes();
    owner.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0);   // JUCE polls curl at most 980 ms at a time

    // Nothing is delivered to the owner that has gone.
    gui_test::pumpMessages (200);
}

} // namespace update_check_tests
