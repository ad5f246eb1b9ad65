#pragma once

#include "DeferredAction.h"
#include "NonParamState.h"
#include "ParameterListeners.h"
#include "StateSerializer.h"

namespace brantel::foundation
{
/**
    Everything the plug-in saves: the parameter set and the non-parameter values, with the
    parameter listeners and the deferred-action runner that state restore uses.
*/
template <typename ParamSet, typename NonParamSet>
class PluginStateImpl
{
public:
    /** Builds the state and hands every parameter to the processor in host order. */
    explicit PluginStateImpl (juce::AudioProcessor& processor)
        : listeners (connect (processor))
    {
    }

    ParamSet params;
    NonParamSet nonParams;

    ParameterListeners& getParameterListeners() noexcept { return listeners; }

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
    DeferredMainThreadAction& getDeferredActions() noexcept { return deferredActions; }

private:
    void restoreNow (const juce::MemoryBlock& block)
    {
        JUCE_ASSERT_MESSAGE_THREAD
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
