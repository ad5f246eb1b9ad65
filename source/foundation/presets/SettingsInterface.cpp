/*
 * Turns the stored folder path into a folder on disk and has the preset library load from it. A
 * new folder is not applied directly: it is written to the shared setting, and the listener on
 * that setting resolves the path and loads it.
 */
#include "SettingsInterface.h"

namespace brantel::foundation::presets::frontend
{
SettingsInterface::SettingsInterface (PresetLibrary& presetManager, std::shared_ptr<GlobalPluginSettings> sharedSettings, juce::File defaultUserPresetsFolder)
    : manager (presetManager), settings (std::move (sharedSettings)), defaultFolder (std::move (defaultUserPresetsFolder))
{
    if (! settings->hasProperty (userPresetsDirID))
        settings->setProperty (userPresetsDirID, defaultFolder.getFullPathName().toStdString());

    settingConnection = settings->addPropertyListener (userPresetsDirID, [this] { userFolderSettingChanged(); });
    userFolderSettingChanged();
}

void SettingsInterface::setUserPresetsFolder (const juce::File& folder)
{
    settings->setProperty (userPresetsDirID, folder.getFullPathName().toStdString());
}

juce::File SettingsInterface::folderFromSetting() const
{
    const auto value = settings->getProperty (userPresetsDirID);
    if (! value.is_string())
        return defaultFolder;

    const auto path = juce::String::fromUTF8 (value.get_ref<const std::string&>().c_str());
    // A leading ~ is tested separately because it can count as absolute.
    if (! juce::File::isAbsolutePath (path) || path.startsWithChar ('~'))
        return defaultFolder;

    // A setting that names a file is a mistake, not a request to delete the user's file.
    const juce::File folder (path);
    return folder.existsAsFile() ? defaultFolder : folder;
}

void SettingsInterface::userFolderSettingChanged()
{
    const auto folder = folderFromSetting();
    if (! folder.exists())
        folder.createDirectory();

    // Creation comes first, so a deleted folder is made again even when the path is unchanged. The
    // same path then ends here, without a second load.
    if (folder == folderInUse)
        return;

    folderInUse = folder;
    manager.loadUserPresetsFromFolder (folder);
}

} // namespace brantel::foundation::presets::frontend
