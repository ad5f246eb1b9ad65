#include "FileInterface.h"

#include "foundation/StateSerializer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel::foundation::presets::frontend
{
namespace
{
    void showOkCancelBox (const juce::String& title, const juce::String& message, std::function<void (bool)> onResult)
    {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, "OK", "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([onResult = std::move (onResult)] (int result)
                                                                                 { onResult (result != 0); }));
    }

    void showMessageBox (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    }
} // namespace

FileInterface::FileInterface (PresetManager& manager, SettingsInterface* settingsInterface)
    : askOkCancel (&showOkCancelBox), showMessage (&showMessageBox), presetManager (manager), settings (settingsInterface)
{
}

void FileInterface::savePresetToFile (const juce::File& file, Preset preset)
{
    if (const auto saved = presetManager.saveUserPreset (file, std::move (preset)); saved.failed() && showMessage != nullptr)
        showMessage (saveFailedTitle, "Failed to save the preset to " + file.getFullPathName() + ": " + saved.getErrorMessage());
}

void FileInterface::savePreset()
{
    if (savePresetCallback != nullptr)
        savePresetCallback (presetManager.savePresetState());
}

void FileInterface::resaveCurrentPreset()
{
    resaveCurrentPresetWith (presetManager.savePresetState());
}

void FileInterface::resaveCurrentPresetWith (nlohmann::json state)
{
    const auto* current = presetManager.getCurrentPreset();
    if (current == nullptr)
        return;

    auto preset = presetManager.createUserPreset (current->name, std::move (state));
    preset.vendor = current->vendor;
    preset.category = current->category;

    // Only a file this program read or wrote; a preset without one goes to the user folder.
    const auto file = current->file != juce::File() ? current->file : getFileForPresetName (current->name);
    savePresetToFile (file, std::move (preset));
}

void FileInterface::deleteCurrentPreset()
{
    const auto* current = presetManager.getCurrentPreset();
    if (current == nullptr || current->file == juce::File())
        return;

    askOkCancel ("Preset Deletion Warning!",
                 "Are you sure you want to delete the following preset? This action cannot be undone!\n" + current->name,
                 [this, preset = *current] (bool ok)
                 {
                     if (ok && ! presetManager.deleteUserPreset (preset) && showMessage != nullptr)
                         showMessage ("Failed To Delete Preset!",
                                      "Failed to delete preset: " + preset.name + "\n"
                                          + (preset.file.existsAsFile() ? "The file could not be deleted: " : "The file no longer exists: ")
                                          + preset.file.getFullPathName());
                 });
}

bool FileInterface::loadPresetFromFile (const juce::File& file)
{
    if (presetManager.loadPresetFromFile (file))
        return true;

    // The name, when the file gives one, helps the user tell which file failed.
    juce::String name;
    juce::MemoryBlock bytes;
    if (file.getSize() < 64 * 1024 * 1024 && file.loadFileAsData (bytes))
    {
        const auto json = StateSerializer::parse (bytes.getData(), bytes.getSize());
        if (json.is_object() && json.contains ("name") && json["name"].is_string())
            name = juce::String::fromUTF8 (json["name"].get_ref<const std::string&>().c_str());
    }

    askOkCancel ("Failed To Load Preset!", name.isEmpty() ? juce::String ("Failed to load preset!") : "Failed to load preset: " + name, [] (bool) {});
    return false;
}

void FileInterface::chooseUserPresetsFolder (const juce::File& folder)
{
    if (settings != nullptr)
        settings->setUserPresetsFolder (folder);
}

juce::File FileInterface::getFileForPresetName (const juce::String& name) const
{
    const auto folder = settings != nullptr ? settings->getUserPresetsFolder() : presetManager.getUserPresetFolder();
    return folder.getChildFile (legalFileNameFor (name) + presetManager.getPresetExtension());
}

juce::File FileInterface::saveUserPreset (const juce::String& name, nlohmann::json state)
{
    const auto file = getFileForPresetName (name);
    auto save = [this, file, preset = presetManager.createUserPreset (name, std::move (state))] (bool ok) mutable
    {
        if (ok)
            savePresetToFile (file, std::move (preset));
    };

    if (file.exists())
        askOkCancel ("Preset Overwrite Warning!", "Saving this preset will overwrite an existing file. Are you sure you want to continue?", std::move (save));
    else
        save (true);
    return file;
}

} // namespace brantel::foundation::presets::frontend
