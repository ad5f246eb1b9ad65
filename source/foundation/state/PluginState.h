#pragma once

#include "foundation/threads/DeferredAction.h"
#include "NonParamState.h"
#include "ParameterListeners.h"
#include "StateSerializer.h"

#include <atomic>
#include <mutex>

namespace brantel::foundation
{
/** What code outside the processor (the preset manager) needs of a plug-in state, whatever its parameter set. */
class PluginStateBase
{
public:
    virtual ~PluginStateBase() = default;

    virtual ParamHolder& getParameterHolder() noexcept = 0;
    virtual NonParamState& getNonParameterState() noexcept = 0;
    virtual ParameterListeners& getParameterListeners() noexcept = 0;
    virtual DeferredMainThreadAction& getDeferredActions() noexcept = 0;

    /** Message thread: true while a state block's non-parameter values are being applied. */
    bool isRestoring() const noexcept { return restoring; }

    /** True from the moment a host hands over a state block until all of it has been applied. */
    bool isRestorePending() const noexcept { return restoring || pendingRestores.load() > 0; }

    /** Any thread: whether a state block has been applied since construction. */
    bool hasRestoredState() const noexcept { return restoredState.load(); }

    /**
        Counts the state blocks handed over; work queued before one (a preset load from another
        thread) compares it to know that a newer state has been set since.
    */
    int getRestoreGeneration() const noexcept { return restoreGeneration.load(); }

    /**
        Held by whoever writes the parameter set as a whole (a state block, a preset), so that
        two such writers on different threads never interleave their values. Never taken on
        the audio thread.
    */
    std::recursive_mutex& getParameterWriteMutex() noexcept { return parameterWriteMutex; }

    /**
        Any thread: ends the message-thread timers (queued actions, the parameter poll), waiting
        for one that is running. For the owner's teardown, before what they reach goes.
    */
    virtual void stopTimers() = 0;

    /**
        Message thread: a state block's values have all been applied; fired while isRestoring()
        still holds, for what must take several values together (a hosted plug-in and its state).
    */
    Broadcaster<> stateRestoredBroadcaster;

protected:
    bool restoring = false;
    std::atomic<bool> restoredState { false };
    std::atomic<int> pendingRestores { 0 };
    std::atomic<int> restoreGeneration { 0 };
    std::recursive_mutex parameterWriteMutex;
};

/**
    Everything the plug-in saves: the parameter set and the non-parameter values, with the
    parameter listeners and the deferred-action runner that state restore uses.
*/
template <typename ParamSet, typename NonParamSet>
class PluginStateImpl : public PluginStateBase
{
public:
    /** Builds the state and hands every parameter to the processor in host order. */
    explicit PluginStateImpl (juce::AudioProcessor& processor)
        : listeners (connect (processor))
    {
    }

    ParamSet params;
    NonParamSet nonParams;

    ParamHolder& getParameterHolder() noexcept override { return params; }
    NonParamState& getNonParameterState() noexcept override { return nonParams; }
    ParameterListeners& getParameterListeners() noexcept override { return listeners; }

    /** Writes the state block. Any thread; values are read as they stand. */
    void serialize (juce::MemoryBlock& destination, const juce::String& version, const StateSerializer::Overrides& overrides = {}) const
    {
        StateSerializer::writeUtf16 (StateSerializer::toJson (version, nonParams, params, overrides), destination);
    }

    /**
        Restores a state block. The parameters take their values at once, on the calling thread,
        so a host that renders straight after restoring hears them; the non-parameter values
        (the hosted plug-in, the editor size, the current preset) are applied on the message
        thread, at once when called there. Of two blocks, the later one wins whole: a queued
        older one is dropped. Bad bytes change nothing; no exception leaves here.
    */
    void deserialize (const void* data, size_t size)
    {
        try
        {
            auto json = StateSerializer::parse (data, size);
            if (! StateSerializer::isStateBlock (json))
                return;

            pendingRestores.fetch_add (1);
            int generation = 0;
            {
                const std::lock_guard<std::recursive_mutex> lock (parameterWriteMutex);
                generation = restoreGeneration.fetch_add (1) + 1;
                restoredState.store (true);
                StateSerializer::restoreParameters (json, params);
            }

            deferredActions.callOnMainThread ([this, json = std::move (json), generation] { finishRestore (json, generation); });
        }
        catch (const std::exception&)
        {
            // Only running out of memory gets here; the state keeps whatever was applied.
            jassertfalse;
        }
    }

    void stopTimers() override
    {
        deferredActions.stop();
        listeners.stopPolling();
    }

    /** The version text of the last block restored. */
    const juce::String& getLoadedVersion() const noexcept { return loadedVersion; }
    DeferredMainThreadAction& getDeferredActions() noexcept override { return deferredActions; }

private:
    void finishRestore (const nlohmann::json& json, int generation)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        // A newer block has been restored since: its values stand, this one's must not return.
        if (generation == restoreGeneration.load())
        {
            const juce::ScopedValueSetter<bool> restoringNow (restoring, true);
            try
            {
                if (json[0].is_string())
                    loadedVersion = juce::String::fromUTF8 (json[0].get_ref<const std::string&>().c_str());
                StateSerializer::restoreNonParameters (json, nonParams);
                listeners.updateBroadcastersFromMessageThread();
                stateRestoredBroadcaster();
            }
            catch (const std::exception&)
            {
                jassertfalse;
            }
        }
        pendingRestores.fetch_sub (1);
    }

    const ParamHolder& connect (juce::AudioProcessor& processor)
    {
        params.connectToProcessor (processor);
        return params;
    }

    ParameterListeners listeners;
    DeferredMainThreadAction deferredActions;
    juce::String loadedVersion;
};

} // namespace brantel::foundation
