// The loader queue: commands run in order, a full queue refuses without losing the command.
#include "dsp/BackgroundMessageQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace background_message_queue_test
{

using juce::tesk::BackgroundMessageQueue;

TEST (BackgroundMessageQueue, AFullQueueLeavesTheCommandWithTheCallerAndPopAllRunsTheRestInOrder)
{
    BackgroundMessageQueue queue (4); // thread not started: commands wait for popAll
    std::vector<int> ran;

    for (int i = 0; i < 3; ++i)
    {
        BackgroundMessageQueue::Command command = [&ran, i] { ran.push_back (i); };
        ASSERT_TRUE (queue.push (command));
        EXPECT_FALSE (command); // moved into the queue
    }

    BackgroundMessageQueue::Command refused = [&ran] { ran.push_back (99); };
    EXPECT_FALSE (queue.push (refused));
    ASSERT_TRUE (refused);

    queue.popAll();
    EXPECT_EQ (ran, (std::vector<int> { 0, 1, 2 }));

    EXPECT_TRUE (queue.push (refused));
    queue.popAll();
    EXPECT_EQ (ran.back(), 99);
}

TEST (BackgroundMessageQueue, ItsThreadRunsPushedCommandsAndWaitingOnesAreClearedAtDestruction)
{
    auto flag = std::make_shared<std::atomic<int>> (0);
    std::weak_ptr<std::atomic<int>> watcher = flag;
    {
        BackgroundMessageQueue queue (8);
        queue.startThread();
        EXPECT_EQ (queue.getThreadName(), "Convolution background loader");

        BackgroundMessageQueue::Command command = [flag] { ++*flag; };
        ASSERT_TRUE (queue.push (command));
        for (int i = 0; i < 500 && flag->load() == 0; ++i)
            juce::Thread::sleep (2);
        EXPECT_EQ (flag->load(), 1);

        queue.stopThread (-1);
        BackgroundMessageQueue::Command waiting = [keep = flag] { ++*keep; };
        ASSERT_TRUE (queue.push (waiting));
        flag.reset();
        EXPECT_FALSE (watcher.expired()); // held by the waiting command
    }
    EXPECT_TRUE (watcher.expired()); // the waiting command was destroyed with the queue
}

} // namespace background_message_queue_test
