#include "PresetManager.h"

#include "processor/PluginProcessor.h"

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

PresetManager::PresetManager (PluginProcessor& processor, const Locations& locations)
    : foundation::presets::PresetManager (processor.getState(), processor, presetExtension, processor.getName(), PluginProcessor::versionString)
{
    getPresetTree().setGrouping (&foundation::presets::PresetTree::byVendor);

    // The counter moves so that hosts save a changed hosted plug-in; whether that change is the
    // user's is for the hosting side to say (markDirty), not for the counter.
    ignoreForDirtyFlag (*processor.getParams().stateVersionNum);

    auto settings = foundation::GlobalPluginSettings::getShared (locations.settingsFile);

    const auto factory = createFactoryPreset();
    addPresets ({ factory }, false);
    setDefaultPreset (factory);

    settingsInterface = std::make_unique<foundation::presets::frontend::SettingsInterface> (*this, std::move (settings), locations.defaultUserPresetFolder);

    loadInitialPreset();
}

} // namespace brantel
