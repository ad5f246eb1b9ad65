#pragma once

#include "DeferredAction.h"
#include "NonParamState.h"
#include "ParameterListeners.h"
#include "StateSerializer.h"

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

    /** True while a state block is being applied on the message thread. */
    bool isRestoring() const noexcept { return restoring; }

    /** Message thread: whether a state block has been applied since construction. */
    bool hasRestoredState() const noexcept { return restoredState; }

protected:
    bool restoring = false;
    bool restoredState = false;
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
        Restores a state block: at once on the message thread, otherwise queued for it. Bad
        bytes change nothing; no exception leaves here.
    */
    void deserialize (const void* data, size_t size)
    {
        juce::MemoryBlock copy;
        if (data != nullptr && size > 0)
            copy.append (data, size);

        deferredActions.callOnMainThread ([this, block = std::move (copy)] { restoreNow (block); });
    }

    /** The version text of the last block restored. */
    const juce::String& getLoadedVersion() const noexcept { return loadedVersion; }
    DeferredMainThreadAction& getDeferredActions() noexcept override { return deferredActions; }

private:
    void restoreNow (const juce::MemoryBlock& block)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        const juce::ScopedValueSetter<bool> restoringNow (restoring, true);
        restoredState = true;
        try
        {
            const auto json = StateSerializer::parse (block.getData(), block.getSize());
            if (StateSerializer::restore (json, nonParams, params, loadedVersion))
                listeners.updateBroadcastersFromMessageThread();
        }
        catch (const std::exception&)
        {
            // Only running out of memory gets here; the state keeps whatever was applied.
            jassertfalse;
        }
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
