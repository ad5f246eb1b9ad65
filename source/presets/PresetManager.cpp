#include "PresetManager.h"

#include <PresetsData.h>

namespace brantel
{
PresetManager::Locations PresetManager::Locations::standard()
{
    return {
        juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Brantel/Cinderhold/.plugin_settings.json"),
        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Brantel/Cinderhold/Presets"),
    };
}

foundation::presets::Preset PresetManager::createFactoryPreset()
{
    auto preset = foundation::presets::Preset::fromBytes (presets::Default_preset, static_cast<size_t> (presets::Default_presetSize), "Cinderhold");
    jassert (preset.has_value());
    return preset.value_or (foundation::presets::Preset {});
}

PresetManager::PresetManager (foundation::PluginStateBase& state,
                              juce::AudioProcessor& processor,
                              const juce::String& pluginVersion,
                              juce::RangedAudioParameter& stateVersionCounter,
                              const Locations& locations)
    : foundation::presets::PresetManager (state, processor, presetExtension, processor.getName(), pluginVersion),
      pluginState (state)
{
    getPresetTree().setGrouping (&foundation::presets::PresetTree::byVendor);

    // The counter moves so that hosts save a changed hosted plug-in; whether that change is the
    // user's is for the hosting side to say (markDirty), not for the counter.
    ignoreForDirtyFlag (stateVersionCounter);

    auto settings = foundation::GlobalPluginSettings::getShared (locations.settingsFile);

    const auto factory = createFactoryPreset();
    addPresets ({ factory }, false);
    setDefaultPreset (factory);

    settingsInterface = std::make_unique<foundation::presets::frontend::SettingsInterface> (*this, std::move (settings), locations.defaultUserPresetFolder);

    loadInitialPreset();
    presetLoadedConnection = presetLoadedBroadcaster.connect ([this] { presetLoaded(); });
}

void PresetManager::presetLoaded()
{
    const auto* current = getCurrentPreset();
    if (current == nullptr || hostedPluginCallback == nullptr)
        return;

    // A restored session names its own hosted plug-in and state in the same block; the preset
    // it was last using must not replace them.
    if (pluginState.isRestoring())
        return;

    const auto hosted = HostedPluginInPreset::from (current->state);
    hostedPluginCallback (hosted.fileOrIdentifier, hosted.state.value_or (juce::String {}));
}

} // namespace brantel
