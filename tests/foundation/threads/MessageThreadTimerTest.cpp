#include "foundation/threads/MessageThreadTimer.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

namespace brantel::foundation
{
namespace
{
    /** Calls the frame hook as a window's frames would, a little apart, for a while. */
    void sendFrames (int count, int gapMs)
    {
        for (int i = 0; i < count; ++i)
        {
            juce::Thread::sleep (gapMs);
            MessageThreadTimer::runDueOnFrame();
        }
    }
} // namespace

TEST (MessageThreadTimer, TimersOfDifferentIntervalsSharingTheClockKeepTheirOwnRates)
{
    int fast = 0, slow = 0;
    MessageThreadTimer fastTimer { [&] { ++fast; } };
    MessageThreadTimer slowTimer { [&] { ++slow; } };
    fastTimer.start (10);
    slowTimer.start (80);

    test::pumpMessages (400);
    fastTimer.stop();
    slowTimer.stop();

    EXPECT_GE (slow, 2);
    // The slow one must not be dragged along at the clock's pace.
    EXPECT_LT (slow * 3, fast);
}

TEST (MessageThreadTimer, FramesRunDueTimersAndTheClockTakesOverWhenTheyStop)
{
    int fast = 0, slow = 0;
    MessageThreadTimer fastTimer { [&] { ++fast; } };
    MessageThreadTimer slowTimer { [&] { ++slow; } };
    fastTimer.start (10);
    slowTimer.start (40);

    // Nothing is due yet, and no message loop runs here: only the frames can call them.
    MessageThreadTimer::runDueOnFrame();
    EXPECT_EQ (fast, 0);
    sendFrames (10, 12);
    EXPECT_EQ (fast, 10);
    EXPECT_GE (slow, 1);
    EXPECT_LT (slow, fast);

    // Once frames stop, the clock's own ticks call the timers again within its watch interval.
    const auto framesStopped = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (test::pumpUntil ([&] { return fast >= 20; }, 5000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - framesStopped, static_cast<juce::uint32> (MessageThreadTimer::frameWatchdogMs));

    fastTimer.stop();
    slowTimer.stop();
}

TEST (MessageThreadTimer, AStoppedTimerIsNotCalledByAFrame)
{
    int calls = 0;
    MessageThreadTimer timer { [&] { ++calls; } };
    timer.start (1);
    EXPECT_TRUE (timer.isRunning());
    timer.stop();
    EXPECT_FALSE (timer.isRunning());

    sendFrames (3, 5);
    EXPECT_EQ (calls, 0);
}

} // namespace brantel::foundation
