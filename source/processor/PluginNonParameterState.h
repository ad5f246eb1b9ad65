#pragma once

#include "foundation/state/NonParamState.h"
#include "presets/HostedPluginInPreset.h"

namespace brantel
{
/** The values saved with the plug-in that hosts do not automate. */
struct PluginNonParameterState : foundation::NonParamState
{
    // A state block keeps the hosted plug-in under the names a preset gives it.
    static inline const juce::String FILTER_STATE { HostedPluginInPreset::stateKey };
    static inline const juce::String FILE_OR_IDENTIFIER { HostedPluginInPreset::fileOrIdentifierKey };
    static inline const juce::String HOSTED_PLUGIN { HostedPluginInPreset::key };

    static constexpr int defaultEditorWidth = 1500;
    static constexpr int defaultEditorHeight = 780;

    PluginNonParameterState();

    foundation::StateValue<std::pair<int, int>> editorBounds { "editor_bounds", { defaultEditorWidth, defaultEditorHeight } };
    /** The hosted plug-in's own state, in JUCE's MemoryBlock text encoding. */
    foundation::StateValue<juce::String> filterState { FILTER_STATE, {} };
    /** Path or identifier of the hosted plug-in; empty when none is hosted. */
    foundation::StateValue<juce::String> fileOrIdentifier { FILE_OR_IDENTIFIER, {} };
};

} // namespace brantel
