#pragma once

#include "editor/SecureFetch.h"

#include <atomic>

namespace juce::tesk
{

/** Downloads an installer on a thread of its own into a temporary file next to the target,
    which replaces the target only after a complete transfer (a success status and every byte
    announced) and, when a SHA-256 is given, a matching digest. A transfer whose length the
    server did not announce is accepted only with a matching digest. A failed or cancelled download
    leaves the target as it was and removes its temporary file. The owner polls the state. */
class InstallerDownload : private Thread
{
public:
    enum class State
    {
        running,
        savedVerified,     // the digest was given and matches
        savedUnverified,   // no digest was given
        failed,
        cancelled
    };

    struct Request
    {
        String address;
        File target;
        /** Hexadecimal SHA-256 of the file; empty when the publisher gave none. */
        String sha256;
        FetchLimits limits;
    };

    /** The installer size limit of a product request. */
    static constexpr int64 maxInstallerBytes = (int64) 1024 * 1024 * 1024;
    /** The installer request fails when no byte has arrived for this long... */
    static constexpr int stallTimeoutMs = 30 * 1000;
    /** ...or when it has taken this long in all. */
    static constexpr int ceilingMs = 60 * 60 * 1000;
    /** The longest wait for the thread when the download is destroyed; a cancelled transfer
        ends well before it, and a thread still running then is stopped by force. */
    static constexpr int stopWaitMs = 10 * 1000;

    /** The installer request's limits, made from those of the update document's request: its
        connection limit and loopback switch, room for an installer of up to maxInstallerBytes,
        and in place of the document's total time (meant for a small text) the stall limit
        (the document's own when it sets one, else stallTimeoutMs) and the ceiling. */
    static FetchLimits limitsFor (const FetchLimits& documentLimits);

    explicit InstallerDownload (Request);
    /** Cancels a running transfer and waits for its thread, at most stopWaitMs. */
    ~InstallerDownload() override;

    void start();
    void cancel();

    State getState() const noexcept { return state.load(); }
    bool isDone() const noexcept { return getState() != State::running; }
    const File& getTarget() const noexcept { return request.target; }

    int64 getBytesReceived() const noexcept { return received.load(); }
    /** The announced length, or -1 while it is unknown. */
    int64 getTotalBytes() const noexcept { return total.load(); }

private:
    void run() override;
    State download();

    Request request;
    SecureFetch fetcher;
    std::atomic<State> state { State::running };
    std::atomic<int64> received { 0 }, total { -1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerDownload)
};

} // namespace juce::tesk
