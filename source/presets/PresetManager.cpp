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

std::vector<foundation::presets::Preset> PresetManager::createFactoryPresets()
{
    std::vector<foundation::presets::Preset> factory { createFactoryPreset() };
    for (int i = 0; i < presets::namedResourceListSize; ++i)
    {
        const auto* resource = presets::namedResourceList[i];
        if (juce::StringRef (resource) == juce::StringRef ("Default_preset"))
            continue;

        int size = 0;
        const auto* data = presets::getNamedResource (resource, size);
        auto preset = foundation::presets::Preset::fromBytes (data, static_cast<size_t> (size), "Cinderhold");
        jassert (preset.has_value());
        if (preset.has_value())
            factory.push_back (std::move (*preset));
    }
    return factory;
}

PresetManager::PresetManager (foundation::PluginStateBase& state,
                              juce::AudioProcessor& processor,
                              const juce::String& pluginVersion,
                              juce::RangedAudioParameter& stateVersionCounter,
                              const Locations& locations)
    : foundation::presets::PresetLibrary (state, processor, presetExtension, processor.getName(), pluginVersion),
      pluginState (state)
{
    // Factory presets live in the program, not in a file; they share one section whoever made
    // them, so the user's own files are never mixed in with them.
    getPresetTree().setGrouping ([] (const foundation::presets::Preset& preset)
                                 { return preset.file == juce::File() ? factorySection : preset.vendor; });

    // The counter moves so that hosts save a changed hosted plug-in; whether that change is the
    // user's is for the hosting side to say (markDirty), not for the counter.
    ignoreForDirtyFlag (stateVersionCounter);

    auto settings = foundation::GlobalPluginSettings::getShared (locations.settingsFile);

    auto factory = createFactoryPresets();
    const auto initial = factory.front();
    addPresets (std::move (factory), false);
    setDefaultPreset (initial);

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
