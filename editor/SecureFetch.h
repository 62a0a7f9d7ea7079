#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace juce::tesk
{

/** Limits of one request. Every request has all of them. */
struct FetchLimits
{
    int connectTimeoutMs = 10000;
    /** The whole request, from connecting to the last byte. */
    int totalTimeoutMs = 30000;
    /** Fails the request when no byte has arrived for this long since it started or since the
        last byte (0: only the total limit applies). A read returns when its 8 KiB are in, so a
        transfer slower than 8 KiB per stall limit counts as stalled too. */
    int stallTimeoutMs = 0;
    int64 maxBytes = 256 * 1024;
    /** Lets plain HTTP to 127.0.0.1 through, for tests against a local server. The product
        never sets it: every other address must be HTTPS. */
    bool allowLoopbackHttp = false;
};

/** True when the address may be fetched: HTTPS, or with the loopback switch plain HTTP to
    127.0.0.1 (with an optional port). */
bool isFetchableAddress (const String& address, bool allowLoopbackHttp);

/** GET requests with the limits above, one at a time, that another thread can cancel. Redirects
    are not followed, so the scheme checked is the scheme used. */
class SecureFetch
{
public:
    enum class Outcome
    {
        complete,          // success status, and every byte the server announced
        refusedAddress,    // not HTTPS (or not loopback HTTP where allowed)
        connectionFailed,
        httpError,         // a status outside 200..299
        tooLarge,
        timedOut,          // the total time limit was reached
        stalled,           // no byte arrived within the stall limit
        incomplete,        // the connection ended early or with an error
        writeFailed,
        cancelled
    };

    struct Result
    {
        Outcome outcome = Outcome::connectionFailed;
        int statusCode = 0;
        int64 bytes = 0;
    };

    /** Bytes received so far and the announced total (-1 when unknown); on the fetching thread. */
    using Progress = std::function<void (int64 received, int64 total)>;

    SecureFetch();
    ~SecureFetch();

    /** Fetches the address into `destination`; blocks until done, failed or cancelled. */
    Result fetch (const String& address, const FetchLimits&, OutputStream& destination, const Progress& = {});

    /** The whole resource as UTF-8 text, or an empty text on any failure. */
    String fetchText (const String& address, const FetchLimits&);

    /** From any thread: the running request stops at once, and later ones do not start. (Under
        Wine, WinINet goes on waiting in a read or for the answer until the server sends or
        closes; the request stops then.) */
    void cancel();
    bool isCancelled() const noexcept { return cancelled.load(); }

private:
    CriticalSection lock;
    WebInputStream* active = nullptr;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (SecureFetch)
};

} // namespace juce::tesk
