// Requests of the update checker against a server on the loopback address: the scheme, the
// status, redirects refused, the size limit, a connection cut half way, the time and stall
// limits, and cancelling a request that never gets an answer or is half way through its body.
#include "HangGuard.h"
#include "LoopbackHttpServer.h"

#include "editor/SecureFetch.h"

#include <gtest/gtest.h>

#include <future>

namespace secure_fetch_tests
{

using juce::String;
using juce::tesk::FetchLimits;
using juce::tesk::SecureFetch;
using Outcome = SecureFetch::Outcome;

namespace
{
    // Limits shared by most tests here: 2 s to connect, 5 s in all, and at most 1000 body bytes,
    // so a 1000-byte body is just allowed and a 1001-byte one is just too large.
    FetchLimits loopbackLimits()
    {
        return LoopbackHttpServer::limits (2000, 5000, 1000);
    }

    // A body of the given size filled with a repeating a to z pattern, e.g. 28 bytes give
    // "abcdefghijklmnopqrstuvwxyzab".
    juce::MemoryBlock bytesOf (size_t size)
    {
        juce::MemoryBlock block (size);

        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (block.getData())[i] = (char) ('a' + i % 26);

        return block;
    }
}

TEST (SecureFetch, OutcomeOfEachKindOfAnswer)
{
    LoopbackHttpServer server;
    server.serve ("/ok", LoopbackHttpServer::text ("<U VERSION=\"2.0\"/>"));
    server.serve ("/large", LoopbackHttpServer::bytes (bytesOf (1001)));
    server.serve ("/limit", LoopbackHttpServer::bytes (bytesOf (1000)));
    auto cut = LoopbackHttpServer::bytes (bytesOf (800));
    cut.cutAfterBytes = 400;
    server.serve ("/cut", cut);
    auto unannouncedLarge = LoopbackHttpServer::bytes (bytesOf (5000));
    unannouncedLarge.announceLength = false;
    server.serve ("/unannounced-large", unannouncedLarge);
    auto unannounced = LoopbackHttpServer::bytes (bytesOf (300));
    unannounced.announceLength = false;
    server.serve ("/unannounced", unannounced);
    server.serve ("/server-error", LoopbackHttpServer::text ("oops", 500));

    // A byte count of -1 leaves the count unchecked, since how far an unannounced body gets past
    // the limit depends on how it arrives; 18 is the length of the /ok text, and /missing has no
    // route, so the server answers 404.
    const struct { String path; Outcome outcome; juce::int64 bytes; } cases[] = {
        { "/ok", Outcome::complete, 18 },
        { "/limit", Outcome::complete, 1000 },
        { "/large", Outcome::tooLarge, 0 },               // refused from its announced length
        { "/unannounced-large", Outcome::tooLarge, -1 },  // stopped once past the limit
        { "/unannounced", Outcome::complete, 300 },
        { "/cut", Outcome::incomplete, 400 },
        { "/missing", Outcome::httpError, 0 },
        { "/server-error", Outcome::httpError, 0 },
    };

    // Each case gets a new fetcher and stream, so no outcome or bytes carry over from the case
    // before.
    for (const auto& c : cases)
    {
        SecureFetch fetch;
        juce::MemoryOutputStream out;
        const auto result = fetch.fetch (server.address (c.path), loopbackLimits(), out);
        EXPECT_EQ (result.outcome, c.outcome) << c.path;

        if (c.bytes >= 0)
        {
            EXPECT_EQ (result.bytes, c.bytes) << c.path;
        }
    }

    // fetchText gives the body of a complete answer and an empty string for an error status.
    SecureFetch fetch;
    EXPECT_EQ (fetch.fetchText (server.address ("/ok"), loopbackLimits()), "<U VERSION=\"2.0\"/>");
    EXPECT_EQ (fetch.fetchText (server.address ("/missing"), loopbackLimits()), "");
}

TEST (SecureFetch, RedirectIsRefusedNotFollowed)
{
    LoopbackHttpServer server;
    server.serve ("/ok", LoopbackHttpServer::text ("<U VERSION=\"2.0\"/>"));

    // The Location of every redirect points at /ok, which stays unrequested as long as no redirect
    // is followed.
    for (const int status : { 301, 302, 303, 307, 308 })
    {
        SCOPED_TRACE (status);
        const auto path = "/moved-" + String (status);
        server.serve (path, LoopbackHttpServer::redirect (status, server.address ("/ok")));

        SecureFetch fetch;
        juce::MemoryOutputStream out;
        const auto result = fetch.fetch (server.address (path), loopbackLimits(), out);
        EXPECT_EQ (result.outcome, Outcome::httpError);
        EXPECT_EQ (result.statusCode, status);
        EXPECT_EQ (out.getDataSize(), 0u);
        EXPECT_EQ (SecureFetch().fetchText (server.address (path), loopbackLimits()), "");
        // Two requests, one from fetch and one from fetchText, each reaching the server once.
        EXPECT_EQ (server.requestsFor (path), 2);
    }

    EXPECT_EQ (server.requestsFor ("/ok"), 0);
}

TEST (SecureFetch, PlainHttpIsRefusedWithoutTheLoopbackSwitchAndNoRequestIsMade)
{
    LoopbackHttpServer server;
    server.serve ("/ok", LoopbackHttpServer::text ("<U VERSION=\"2.0\"/>"));

    auto limits = loopbackLimits();
    // With the switch off, a plain http address is refused before any connection, so the server
    // counts no request.
    limits.allowLoopbackHttp = false;
    SecureFetch fetch;
    juce::MemoryOutputStream out;
    EXPECT_EQ (fetch.fetch (server.address ("/ok"), limits, out).outcome, Outcome::refusedAddress);
    EXPECT_EQ (server.requestsFor ("/ok"), 0);
}

TEST (SecureFetch, CancelStopsARequestThatNeverGetsAnAnswerWithinASecond)
{
    // Under Wine the cancel would not end the wait, and the time bound below could not hold.
    if (! LoopbackHttpServer::cancelEndsAWaitForTheServer())
        GTEST_SKIP() << "under Wine a cancel does not end WinINet's wait for an answer";

    LoopbackHttpServer server;
    LoopbackHttpServer::Route silent;
    // The server takes the request and keeps the connection open without a byte of answer.
    silent.neverAnswer = true;
    server.serve ("/silent", silent);

    // Timeouts far longer than the 1.5 s bound, so only the cancel can end the fetch in time.
    auto limits = loopbackLimits();
    limits.connectTimeoutMs = 30000;
    limits.totalTimeoutMs = 60000;

    SecureFetch fetch;
    // The fetch runs on its own thread so that this thread can cancel it while it waits.
    auto running = std::async (std::launch::async, [&]
    {
        juce::MemoryOutputStream out;
        return fetch.fetch (server.address ("/silent"), limits, out).outcome;
    });

    // The pause gives the request time to reach the server and start waiting before the cancel
    // comes.
    juce::Thread::sleep (300);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    fetch.cancel();
    // The 5 s wait keeps the test from hanging if the cancel never ends the fetch.
    ASSERT_EQ (running.wait_for (std::chrono::seconds (5)), std::future_status::ready);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1500.0);   // JUCE polls curl at most 980 ms at a time
    EXPECT_EQ (running.get(), Outcome::cancelled);

    // A cancelled fetcher starts nothing more.
    juce::MemoryOutputStream out;
    EXPECT_EQ (fetch.fetch (server.address ("/silent"), limits, out).outcome, Outcome::cancelled);
}

TEST (SecureFetch, SlowTransferStopsAtTheTotalTimeLimit)
{
    LoopbackHttpServer server;
    // One read's worth every 300 ms, 2.7 s in all.
    auto slow = LoopbackHttpServer::bytes (bytesOf (9 * 8192));
    slow.chunkSize = 8192;
    slow.chunkDelayMs = 300;
    server.serve ("/slow", slow);

    // A 700 ms total limit against about 2.7 s of transfer, with the size cap equal to the body so
    // only the time limit can stop it; finishing well under 2 s shows it stopped mid-transfer.
    auto limits = LoopbackHttpServer::limits (2000, 700, 9 * 8192);

    SecureFetch fetch;
    juce::MemoryOutputStream out;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (fetch.fetch (server.address ("/slow"), limits, out).outcome, Outcome::timedOut);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
}

TEST (SecureFetch, StallLimitCountsFromTheLastByteNotFromTheStart)
{
    LoopbackHttpServer server;
    // 64 KiB in steps of one read every 150 ms: about 1.2 s in all, far past the stall limit.
    auto trickle = LoopbackHttpServer::bytes (bytesOf (65536));
    trickle.chunkSize = 8192;
    trickle.chunkDelayMs = 150;
    server.serve ("/trickle", trickle);
    // 16 KiB, nothing for 2 s, then the rest. (Under Wine the read waiting in the pause goes on
    // until the bytes come, and only then does the transfer stop.)
    auto stalled = LoopbackHttpServer::bytes (bytesOf (65536));
    stalled.stallAfterBytes = 16384;
    stalled.stallMs = 2000;
    server.serve ("/stalled", stalled);

    // The total limit of 20 s is far off, leaving the 600 ms stall limit as the only one that
    // acts.
    auto limits = LoopbackHttpServer::limits (5000, 20000, 65536);
    limits.stallTimeoutMs = 600;

    // The trickle's 150 ms gaps stay under the stall limit, so it completes after its eight chunks
    // and delays, about 1.2 s; the stalled body stops about 600 ms into its 2 s pause, and the 3 s
    // ceiling leaves room for the read that lasts the whole pause.
    const struct { const char* path; Outcome outcome; double minMs, maxMs; } cases[] = {
        { "/trickle", Outcome::complete, 900.0, 10000.0 },
        { "/stalled", Outcome::stalled, 550.0, 3000.0 },
    };

    for (const auto& c : cases)
    {
        SecureFetch fetch;
        juce::MemoryOutputStream out;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto result = fetch.fetch (server.address (c.path), limits, out);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        EXPECT_EQ (result.outcome, c.outcome) << c.path;
        EXPECT_GT (elapsed, c.minMs) << c.path;
        EXPECT_LT (elapsed, c.maxMs) << c.path;
    }
}

TEST (SecureFetch, CancelBetweenReadsHalfWayEndsTheTransfer)
{
    LoopbackHttpServer server;
    server.serve ("/body", LoopbackHttpServer::bytes (bytesOf (200000)));

    SecureFetch fetch;
    juce::MemoryOutputStream out;
    // -1 marks that no cancel has been made yet, so the callback cancels only once.
    juce::int64 receivedAtCancel = -1;
    SecureFetch::Result result;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    {
        HangGuard guard (20000, "a transfer cancelled half way");
        // The size cap equals the 200000-byte body, so only the cancel can end the transfer early.
        result = fetch.fetch (server.address ("/body"), LoopbackHttpServer::limits (5000, 20000, 200000), out,
                              [&] (juce::int64 received, juce::int64 total)
        {
            // Half of the 200000 bytes is 100000; the cancel is made from the progress callback,
            // between reads of the same fetch.
            if (receivedAtCancel < 0 && received >= total / 2)
            {
                receivedAtCancel = received;
                fetch.cancel();
            }
        });
    }

    // Well under the 20 s total limit, so the cancel and not a timeout ended the transfer.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0);
    EXPECT_EQ (result.outcome, Outcome::cancelled);
    EXPECT_GT (receivedAtCancel, 0);
    // Nothing is written after the cancel.
    EXPECT_EQ ((juce::int64) out.getDataSize(), receivedAtCancel);
}

} // namespace secure_fetch_tests
