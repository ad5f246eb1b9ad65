#pragma once

#include "foundation/threads/MessageThreadTimer.h"
#include "ParamHolder.h"
#include "Broadcaster.h"

#include <juce_events/juce_events.h>

#include <mutex>

namespace brantel::foundation
{
enum class ParameterListenerThread
{
    MessageThread,
    AudioThread,
};

/**
    Calls back when parameters change, on the message thread or on the audio thread.

    Nothing is registered with the parameters themselves: the message thread polls every
    parameter's atomic value every 20 ms, and the audio thread compares them at the start of
    each block. Callbacks must be connected before audio starts; the audio side then only
    reads its slot lists.
*/
class ParameterListeners
{
public:
    static constexpr int pollIntervalMs = 20;

    explicit ParameterListeners (const ParamHolder& params);
    ~ParameterListeners();

    [[nodiscard]] ScopedConnection addParameterListener (const juce::RangedAudioParameter& param,
                                                         ParameterListenerThread thread,
                                                         std::function<void()> callback);

    /** Audio thread, once at the start of each block. Allocation-free. */
    void callAudioThreadBroadcasters() noexcept;

    /** Message thread: announce every parameter whose value changed since the last poll. */
    void updateBroadcastersFromMessageThread();

    /**
        Takes every parameter's current value as already announced, on both sides. For values
        set while the plug-in is being built, on whatever thread builds it, before audio runs.
    */
    void acceptCurrentValues();

    /** Any thread: ends the poll; no message-thread callback runs after this returns. */
    void stopPolling();

private:

    struct Entry
    {
        juce::RangedAudioParameter* param = nullptr;
        float lastMessageThreadValue = 0.0f;
        float lastAudioThreadValue = 0.0f;
        Broadcaster<> messageThreadBroadcaster;
        std::vector<std::function<void()>> audioThreadCallbacks;
    };

    Entry* find (const juce::RangedAudioParameter& param);

    std::vector<std::unique_ptr<Entry>> entries;
    // The poll and acceptCurrentValues may meet while a host builds the plug-in on its own thread.
    std::recursive_mutex messageSideMutex;
    MessageThreadTimer poll { [this] { updateBroadcastersFromMessageThread(); } };
};

} // namespace brantel::foundation
