#pragma once

#include "DeferredAction.h"
#include "NonParamState.h"
#include "ParameterListeners.h"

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
    DeferredMainThreadAction& getDeferredActions() noexcept { return deferredActions; }

private:
    const ParamHolder& connect (juce::AudioProcessor& processor)
    {
        params.connectToProcessor (processor);
        return params;
    }

    ParameterListeners listeners;
    DeferredMainThreadAction deferredActions;
};

} // namespace brantel::foundation
