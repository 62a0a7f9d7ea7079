#pragma once

#include "editor/SecureFetch.h"
#include "editor/UpdateInfo.h"

#include <juce_events/juce_events.h>

#include <functional>

namespace juce::tesk
{

/** The editor's once-per-opening question whether a newer version is published: the update
    information is fetched on a thread of its own and the answer is delivered on the message
    thread. An empty address means no check: the answer (the unknown version) comes at once,
    without network access. Destroying the object, or cancel(), stops a slow request within
    moments (where the platform's network code cannot be interrupted in a wait for the server,
    as under Wine, the thread is stopped by force after stopWaitMs) and drops an answer not yet
    delivered. */
class UpdateCheck : private Thread,
                    private AsyncUpdater
{
public:
    using Callback = std::function<void (const UpdateInfo&)>;

    UpdateCheck();
    ~UpdateCheck() override;

    /** Starts the check; the callback runs once, on the message thread. */
    void start (const String& updateInfoAddress, Callback onAnswer, FetchLimits = {});

    /** The longest wait for the thread in cancel(); a cancelled request ends well before it, and
        a thread still running then is stopped by force, so that closing the editor cannot hang
        its host. */
    static constexpr int stopWaitMs = 10 * 1000;

    /** Stops the request and waits for the thread, at most stopWaitMs; the callback is not
        called afterwards. */
    void cancel();

private:
    void run() override;
    void handleAsyncUpdate() override;

    String address;
    FetchLimits limits;
    Callback callback;
    SecureFetch fetcher;
    UpdateInfo answer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCheck)
};

} // namespace juce::tesk
