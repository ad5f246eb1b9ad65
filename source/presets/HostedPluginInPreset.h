#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace brantel
{
/** The hosted plug-in as a preset carries it: {"hosted_plugin": {"file_or_identifier": ..., "filterState": ...}}. */
struct HostedPluginInPreset
{
    static inline const juce::String key { "hosted_plugin" };
    static inline const juce::String fileOrIdentifierKey { "file_or_identifier" };
    static inline const juce::String stateKey { "filterState" };

    juce::String fileOrIdentifier; // empty when the preset hosts nothing
    /** The plug-in's own state, in JUCE's MemoryBlock text encoding; only while an instance is hosted. */
    std::optional<juce::String> state;

    /** What a preset's state names; nothing for anything it cannot read. */
    static HostedPluginInPreset from (const nlohmann::json& presetState);

    /** The object stored under the key. */
    nlohmann::json toJson() const;
};

} // namespace brantel
