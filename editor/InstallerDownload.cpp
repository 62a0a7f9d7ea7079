/*
 * Runs the whole download on a thread of its own: start launches run, which stores the result of
 * download once. The progress callback updates received and total for the owner to poll while the
 * state stays running. cancel sets both the thread's exit flag and the fetcher's flag, so a
 * transfer waiting in a read stops too.
 */
#include "editor/InstallerDownload.h"

#include <juce_cryptography/juce_cryptography.h>

namespace juce::tesk
{

InstallerDownload::InstallerDownload (Request r)
    : Thread ("Installer download"), request (std::move (r))
{
}

FetchLimits InstallerDownload::limitsFor (const FetchLimits& documentLimits)
{
    auto limits = documentLimits;
    limits.maxBytes = maxInstallerBytes;
    limits.totalTimeoutMs = ceilingMs;

    // A document stall of 0 becomes 30000 ms; a document stall of 5000 ms stays 5000.
    if (limits.stallTimeoutMs <= 0)
        limits.stallTimeoutMs = stallTimeoutMs;

    return limits;
}

InstallerDownload::~InstallerDownload()
{
    // Cancelling first lets the thread's fetch return before stopThread starts waiting.
    cancel();
    stopThread (stopWaitMs);
}

void InstallerDownload::start()
{
    startThread();
}

void InstallerDownload::cancel()
{
    signalThreadShouldExit();
    fetcher.cancel();
}

void InstallerDownload::run()
{
    state = download();
}

InstallerDownload::State InstallerDownload::download()
{
    // An empty path or a directory cannot be replaced by a file.
    if (request.target.getFullPathName().isEmpty() || request.target.isDirectory())
        return State::failed;

    // Removed with this object unless it replaced the target.
    TemporaryFile temporary (request.target, TemporaryFile::useHiddenFile);
    SecureFetch::Result result;

    {
        FileOutputStream out (temporary.getFile());

        if (! out.openedOk())
            return State::failed;

        result = fetcher.fetch (request.address, request.limits, out, [this] (int64 got, int64 length)
        {
            total = length;
            received = got;
        });

        out.flush();

        if (out.getStatus().failed())
            return State::failed;
    }

    // The output stream is closed here, so the file is whole on disk before it is hashed or moved
    // over the target. A cancel wins even over a complete transfer.
    if (result.outcome == SecureFetch::Outcome::cancelled || threadShouldExit())
        return State::cancelled;

    if (result.outcome != SecureFetch::Outcome::complete)
        return State::failed;

    const auto verified = request.sha256.isNotEmpty();

    // Without an announced length only a digest can show that nothing is missing.
    if (total.load() < 0 && ! verified)
        return State::failed;

    // The comparison ignores case, so an upper-case published digest matches.
    if (verified && ! SHA256 (temporary.getFile()).toHexString().equalsIgnoreCase (request.sha256))
        return State::failed;

    if (! temporary.overwriteTargetFileWithTemporary())
        return State::failed;

    return verified ? State::savedVerified : State::savedUnverified;
}

} // namespace juce::tesk
