#pragma once

#include "foundation/presets/FileInterface.h"

namespace brantel
{
class PluginProcessor;

/**
    The preset bar's file actions for this effect: saved presets carry the hosted plug-in, and
    each preset that becomes current hands its hosted plug-in to the editor. Lives while the
    editor's toolbar does.
*/
class PresetFileInterface : public foundation::presets::frontend::FileInterface
{
public:
    explicit PresetFileInterface (PluginProcessor& processor);

    void savePreset() override;
    void resaveCurrentPreset() override;

    /** {"file_or_identifier": ..., "filterState": ...}, the second only while a plug-in instance is hosted. */
    nlohmann::json createHostedPluginState() const;

    struct HostedPlugin
    {
        juce::String fileOrIdentifier; // empty when the preset hosts nothing
        juce::String state;            // the hosted plug-in's own state, as "filterState" keeps it
    };

    /** The hosted plug-in that a preset's state names. */
    static HostedPlugin hostedPluginIn (const nlohmann::json& presetState);

    /** Called with the file or identifier and the state text of the hosted plug-in of every preset loaded. */
    std::function<void (const juce::String& fileOrIdentifier, const juce::String& hostedState)> hostedPluginCallback;

private:
    nlohmann::json createPresetState() const;
    void presetLoaded();

    PluginProcessor& processor;
    foundation::ScopedConnection presetLoadedConnection;
};

} // namespace brantel
