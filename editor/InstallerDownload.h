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

    explicit InstallerDownload (Request);
    /** Cancels a running transfer and waits for its thread. */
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
