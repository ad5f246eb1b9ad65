/*
 * Detects changes by comparing a parameter's current value with the last one announced. The
 * message side and the audio side keep separate last values, so each reports a change on its own
 * schedule without consuming the other's. The poll timer drives the first, the start of a block
 * the second.
 */
#include "ParameterListeners.h"

namespace brantel::foundation
{
ParameterListeners::ParameterListeners (const ParamHolder& params)
{
    params.doForAllParameters (
        [this] (juce::RangedAudioParameter& param, size_t)
        {
            auto entry = std::make_unique<Entry>();
            entry->param = &param;
            entry->lastMessageThreadValue = param.getValue();
            entry->lastAudioThreadValue = param.getValue();
            entries.push_back (std::move (entry));
        });

    // Started only once entries is complete, because the poll walks that vector and may do so on
    // another thread.
    poll.start (pollIntervalMs);
}

ParameterListeners::~ParameterListeners()
{
    stopPolling();
}

void ParameterListeners::stopPolling()
{
    poll.stop();
}

ParameterListeners::Entry* ParameterListeners::find (const juce::RangedAudioParameter& param)
{
    for (auto& e : entries)
        if (e->param == &param)
            return e.get();
    return nullptr;
}

ScopedConnection ParameterListeners::addParameterListener (const juce::RangedAudioParameter& param,
                                                           ParameterListenerThread thread,
                                                           std::function<void()> callback)
{
    auto* entry = find (param);
    jassert (entry != nullptr);
    if (entry == nullptr)
        return {};

    if (thread == ParameterListenerThread::MessageThread)
        return entry->messageThreadBroadcaster.connect (std::move (callback));

    // Audio-thread callbacks live as long as the listeners; nothing removes them under a block.
    entry->audioThreadCallbacks.push_back (std::move (callback));
    return {};
}

void ParameterListeners::callAudioThreadBroadcasters() noexcept
{
    for (auto& e : entries)
    {
        const auto value = e->param->getValue();
        // Moves between two blocks collapse: 0.2 to 0.5 to 0.8 gives one call, and 0.2 to 0.5 and
        // back gives none.
        if (value == e->lastAudioThreadValue)
            continue;

        e->lastAudioThreadValue = value;
        for (auto& cb : e->audioThreadCallbacks)
            cb();
    }
}

void ParameterListeners::acceptCurrentValues()
{
    const std::lock_guard<std::recursive_mutex> lock (messageSideMutex);
    for (auto& e : entries)
    {
        e->lastMessageThreadValue = e->param->getValue();
        // The mutex does not cover the audio side, which uses this field without locking; hence
        // the rule to call this before audio runs.
        e->lastAudioThreadValue = e->lastMessageThreadValue;
    }
}

void ParameterListeners::updateBroadcastersFromMessageThread()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const std::lock_guard<std::recursive_mutex> lock (messageSideMutex);
    for (auto& e : entries)
    {
        const auto value = e->param->getValue();
        if (value == e->lastMessageThreadValue)
            continue;

        // Stored before announcing: the mutex is recursive, so a callback may re-enter this
        // method, and the nested pass must not announce the same change again.
        e->lastMessageThreadValue = value;
        e->messageThreadBroadcaster();
    }
}

} // namespace brantel::foundation
