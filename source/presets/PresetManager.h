#pragma once

#include "foundation/presets/SettingsInterface.h"

namespace brantel
{
class PluginProcessor;

/** The effect's presets: the factory "Default", the user's preset files, and their folder setting. */
class PresetManager : public foundation::presets::PresetManager
{
public:
    static inline const juce::String presetExtension { ".preset" };

    /** Where the settings file lives and which folder holds user presets until the settings name another. */
    struct Locations
    {
        juce::File settingsFile;
        juce::File defaultUserPresetFolder;

        /** The settings under the user's application-data folder, presets under the documents folder. */
        static Locations standard();
    };

    /** Reads the settings, scans the user folder and loads "Default". Message thread. */
    explicit PresetManager (PluginProcessor& processor, const Locations& locations = Locations::standard());

    foundation::presets::frontend::SettingsInterface& getSettingsInterface() noexcept { return *settingsInterface; }

    /** The factory preset as it is embedded in the program. */
    static foundation::presets::Preset createFactoryPreset();

private:
    std::unique_ptr<foundation::presets::frontend::SettingsInterface> settingsInterface;
};

} // namespace brantel
