/*
 * Checks on which thread and how often callbacks run. ParameterListeners delivers a parameter
 * change either from a poll on the message thread or when callAudioThreadBroadcasters is called,
 * and DeferredMainThreadAction moves work from any thread to the message thread. The test thread
 * acts as the message thread, so queued work runs only while a test pumps messages.
 */
#include "TestUtils.h"
#include "foundation/threads/DeferredAction.h"
#include "foundation/state/ParameterListeners.h"

#include <gtest/gtest.h>

#include <thread>

namespace brantel::foundation
{
namespace
{
    struct TwoParams : ParamHolder
    {
        TwoParams()
        {
            gain = add<GainDBParameter> ("gain", "Gain", juce::NormalisableRange<float> { -30.0f, 30.0f }, 0.0f);
            on = add<BoolParameter> ("on", "On", false);
        }
        // Plain pointers returned by add, used only while the holder is alive.
        GainDBParameter* gain;
        BoolParameter* on;
    };
} // namespace

TEST (ParameterListeners, MessageThreadCallbacksFollowThePoll)
{
    TwoParams params;
    // Built on the parameters, so it is declared after them and destroyed first.
    ParameterListeners listeners { params };
    int gainCalls = 0, onCalls = 0;
    auto a = listeners.addParameterListener (*params.gain, ParameterListenerThread::MessageThread, [&] { ++gainCalls; });
    auto b = listeners.addParameterListener (*params.on, ParameterListenerThread::MessageThread, [&] { ++onCalls; });

    // A change from another thread is picked up by the 20 ms poll on the message thread.
    std::thread ([&] { params.gain->setValueNotifyingHost (0.75f); }).join();
    // The thread has already been joined, and the callback comes from the pumping on this thread,
    // so the plain counters need no lock. The value 0.75 is a change, as the default of 0 dB sits
    // at 0.5 in the range from -30 to 30.
    EXPECT_TRUE (test::pumpUntil ([&] { return gainCalls == 1; }, 1000));
    EXPECT_EQ (onCalls, 0);

    // Long enough for about three more polls.
    test::pumpMessages (60);
    EXPECT_EQ (gainCalls, 1); // no change, no further call
}

TEST (ParameterListeners, AudioThreadCallbacksRunOncePerChange)
{
    TwoParams params;
    ParameterListeners listeners { params };
    int calls = 0;
    auto c = listeners.addParameterListener (*params.on, ParameterListenerThread::AudioThread, [&] { ++calls; });

    // Registering a listener does not count as a change.
    listeners.callAudioThreadBroadcasters();
    EXPECT_EQ (calls, 0);
    params.on->setValueNotifyingHost (1.0f);
    listeners.callAudioThreadBroadcasters();
    // The first call has used up the change, so this one finds nothing to report.
    listeners.callAudioThreadBroadcasters();
    EXPECT_EQ (calls, 1);
}

TEST (DeferredMainThreadAction, ActionsFromOneThreadRunInOrderOnTheMessageThread)
{
    DeferredMainThreadAction deferred;
    std::vector<int> order;
    std::atomic<bool> allOnMessageThread { true };

    std::thread ([&]
                 {
                     for (int i = 0; i < 100; ++i)
                         deferred.callOnMainThread ([&, i]
                                                    {
                                                        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
                                                        order.push_back (i);
                                                    });
                 })
        .join();

    // The worker has finished queuing by now, but no messages have been pumped yet.
    EXPECT_TRUE (order.empty()); // nothing runs on the caller's thread
    EXPECT_TRUE (test::pumpUntil ([&] { return order.size() == 100; }, 1000));
    EXPECT_TRUE (allOnMessageThread);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (order[(size_t) i], i);

    int direct = 0;
    deferred.callOnMainThread ([&] { ++direct; });
    EXPECT_EQ (direct, 1); // on the message thread it runs at once
}

} // namespace brantel::foundation
