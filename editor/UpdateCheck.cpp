/*
 * Fetches and parses the update information on its own thread, then delivers it once to the
 * callback on the message thread through an async update.
 */
#include "editor/UpdateCheck.h"

#include <utility>

namespace juce::tesk
{

UpdateCheck::UpdateCheck()
    : Thread ("Prefs")
{
}

UpdateCheck::~UpdateCheck()
{
    cancel();
}

void UpdateCheck::start (const String& updateInfoAddress, Callback onAnswer, FetchLimits requestLimits)
{
    jassert (! isThreadRunning());
    address = updateInfoAddress;
    limits = requestLimits;
    callback = std::move (onAnswer);
    answer = {};

    if (address.isEmpty())
        triggerAsyncUpdate();
    else
        startThread();
}

void UpdateCheck::cancel()
{
    // The exit flag and the fetch cancel come first so that stopThread's wait ends early; dropping
    // the pending update and the callback afterwards stops any late answer.
    signalThreadShouldExit();
    fetcher.cancel();
    stopThread (stopWaitMs);
    cancelPendingUpdate();
    callback = nullptr;
}

void UpdateCheck::run()
{
    // The answer is written before the message is posted, which orders it for the reader.
    answer = UpdateInfo::parse (fetcher.fetchText (address, limits));

    if (! threadShouldExit())
        triggerAsyncUpdate();
}

void UpdateCheck::handleAsyncUpdate()
{
    if (auto call = std::exchange (callback, nullptr))
        call (answer);
}

} // namespace juce::tesk
