#pragma once

#include "PresetLibrary.h"
#include "foundation/state/GlobalPluginSettings.h"

namespace brantel::foundation::presets::frontend
{
/**
    Keeps the user preset folder in the shared settings file and the preset list in step with
    it: a change of the setting, from this instance, from the folder chooser or from another
    instance that rewrote the file, rescans the folder.
*/
class SettingsInterface
{
public:
    static inline const juce::String userPresetsDirID { "chowdsp_presets_user_presets_dir" };

    /** Adds the default folder to the settings when they name none, then loads the user presets. */
    SettingsInterface (PresetLibrary& manager, std::shared_ptr<GlobalPluginSettings> settings, juce::File defaultUserPresetsFolder);

    /** Stores a new folder (what the folder chooser does); the list follows. */
    void setUserPresetsFolder (const juce::File& folder);

    /** The folder the list was read from. */
    const juce::File& getUserPresetsFolder() const noexcept { return folderInUse; }

    GlobalPluginSettings& getSettings() noexcept { return *settings; }

private:
    void userFolderSettingChanged();
    juce::File folderFromSetting() const;

    PresetLibrary& manager;
    std::shared_ptr<GlobalPluginSettings> settings;
    const juce::File defaultFolder;
    juce::File folderInUse;
    ScopedConnection settingConnection;
};

} // namespace brantel::foundation::presets::frontend
