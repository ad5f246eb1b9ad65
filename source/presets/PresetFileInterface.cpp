/*
 * Adds the hosted plug-in to the state that a preset is saved with, asking the currentHostedPlugin
 * hook afresh each time.
 */
#include "PresetFileInterface.h"

namespace brantel
{
PresetFileInterface::PresetFileInterface (PresetManager& presets)
    : FileInterface (presets, &presets.getSettingsInterface()),
      effectPresets (presets)
{
}

nlohmann::json PresetFileInterface::createHostedPluginState() const
{
    // Calling an empty std::function throws; without a hook the object holds an empty
    // file_or_identifier and no filterState.
    const auto hosted = effectPresets.currentHostedPlugin != nullptr ? effectPresets.currentHostedPlugin() : HostedPluginInPreset {};
    return hosted.toJson();
}

nlohmann::json PresetFileInterface::createPresetState() const
{
    auto state = presetManager.savePresetState();
    state[HostedPluginInPreset::key.toStdString()] = createHostedPluginState();
    return state;
}

} // namespace brantel
