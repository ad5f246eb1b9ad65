/*
 * Checks that work handed to a dispatcher runs on the message thread in the order it was queued,
 * and that none of it runs once the dispatcher has ended. The test body itself acts as the message
 * thread, so queued work moves only while a test pumps messages.
 */
#include "foundation/threads/MessageThreadDispatcher.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brantel::foundation
{
TEST (MessageThreadDispatcher, RunsAtOnceOnTheMessageThreadAndQueuesFromOthers)
{
    MessageThreadDispatcher dispatcher;
    std::vector<std::string> order;

    dispatcher.callOnMessageThread ([&] { order.push_back ("at once"); });
    dispatcher.postToMessageThread ([&] { order.push_back ("posted"); });
    // Joined at once, so the call is in the queue before the next check. The vector needs no lock,
    // because the inner lambda runs later, on this thread.
    std::thread ([&] { dispatcher.callOnMessageThread ([&] { order.push_back ("from another thread"); }); }).join();
    EXPECT_EQ (order, std::vector<std::string> { "at once" });

    test::pumpUntil ([&] { return order.size() == 3; }, 2000);
    EXPECT_EQ (order, (std::vector<std::string> { "at once", "posted", "from another thread" }));
}

TEST (MessageThreadDispatcher, NothingQueuedRunsOnceItHasEnded)
{
    // Declared outside the inner scope, so a call that did run after the dispatcher's destruction
    // would still have a live counter to raise.
    std::atomic<int> runs { 0 };
    {
        MessageThreadDispatcher dispatcher;
        dispatcher.postToMessageThread ([&] { ++runs; });
        std::thread ([&] { dispatcher.callOnMessageThread ([&] { ++runs; }); }).join();
    }
    // Deleted with both still in the queue: the queue still calls them, and they do nothing.
    test::pumpMessages (50);
    EXPECT_EQ (runs.load(), 0);
}

TEST (MessageThreadDispatcher, EndWaitsForWorkThatIsRunning)
{
    MessageThreadDispatcher dispatcher;
    std::atomic<bool> started { false }, finished { false };

    std::thread worker ([&]
                        {
                            dispatcher.runWhileAlive ([&]
                                                      {
                                                          started = true;
                                                          std::this_thread::sleep_for (std::chrono::milliseconds (100));
                                                          finished = true;
                                                      });
                        });
    // The work must be inside runWhileAlive before end() is called; ended earlier, the dispatcher
    // would turn it away and finished would stay false.
    while (! started)
        std::this_thread::yield();

    dispatcher.end();
    EXPECT_TRUE (finished.load());
    worker.join();

    bool ranAfterEnd = false;
    dispatcher.runWhileAlive ([&] { ranAfterEnd = true; });
    EXPECT_FALSE (ranAfterEnd);
}

} // namespace brantel::foundation
