/*
 * Carries out the preset bar's requests on the current preset by calling presetManager, and puts
 * questions and failures to the user through replaceable callbacks. Saving under a name and
 * re-saving differ in how they pick the preset's details and its file, then meet in
 * savePresetToFile. An answer may come long after the question, so the work that depends on it
 * sits in a closure with its own copy of the preset instead of a pointer to the current one.
 * Requests that need a current preset return quietly when there is none, apart from copying, which
 * falls back to a plain name.
 */
#include "FileInterface.h"

#include "foundation/state/StateSerializer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel::foundation::presets::frontend
{
namespace
{
    // Because a callback is passed, JUCE returns from this call at once and delivers the answer
    // later. The result is 0 for Cancel and 1 for OK, hence the test against zero.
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

// The callbacks start out as the real message boxes and clipboard and can be replaced afterwards,
// as they are public members. The settings pointer may be null: the user folder then comes from
// the library, and choosing a folder has no effect.
FileInterface::FileInterface (PresetLibrary& manager, SettingsInterface* settingsInterface)
    : askOkCancel (&showOkCancelBox),
      showMessage (&showMessageBox),
      copyText (&juce::SystemClipboard::copyTextToClipboard),
      pasteText (&juce::SystemClipboard::getTextFromClipboard),
      presetManager (manager),
      settings (settingsInterface)
{
}

// Saving, re-saving and copying all take their state from this virtual method, so an override that
// adds to the state reaches all three.
nlohmann::json FileInterface::createPresetState() const
{
    return presetManager.savePresetState();
}

void FileInterface::savePresetToFile (const juce::File& file, Preset preset)
{
    // Success is silent; the library has by then listed and selected the saved preset.
    if (const auto saved = presetManager.saveUserPreset (file, std::move (preset)); saved.failed() && showMessage != nullptr)
        showMessage (saveFailedTitle, "Failed to save the preset to " + file.getFullPathName() + ": " + saved.getErrorMessage());
}

void FileInterface::savePreset()
{
    if (savePresetCallback != nullptr)
        savePresetCallback (createPresetState());
}

void FileInterface::resaveCurrentPreset()
{
    resaveCurrentPresetWith (createPresetState());
}

void FileInterface::renameCurrentPreset (const juce::String& newName)
{
    const auto* current = presetManager.getCurrentPreset();
    // Trimming comes before the comparison, so " Lead " typed for a preset called "Lead" counts as
    // unchanged.
    const auto name = newName.trim();
    if (current == nullptr || current->file == juce::File() || name.isEmpty() || name == current->name)
        return;

    // Where it was: a user preset may sit in a sub-folder of the user folder.
    const auto file = current->file.getParentDirectory().getChildFile (legalFileNameFor (name) + presetManager.getPresetExtension());
    // The preset is copied into the closure because another one may be current by the time the
    // user answers.
    auto rename = [this, preset = *current, name, file] (bool ok)
    {
        if (! ok)
            return;
        if (const auto renamed = presetManager.renameUserPreset (preset, name, file); renamed.failed() && showMessage != nullptr)
            showMessage (renameFailedTitle, "Failed to rename the preset " + preset.name + " to " + name + ": " + renamed.getErrorMessage());
    };

    // Different names can lead to the same file: "A/B" and "A:B" both become "A_B". Renaming one
    // to the other rewrites the preset's own file, which is no overwrite to ask about.
    if (file.exists() && file != current->file)
        askOkCancel ("Preset Overwrite Warning!", "Renaming this preset will overwrite an existing file. Are you sure you want to continue?", std::move (rename));
    else
        rename (true);
}

void FileInterface::copyCurrentPreset()
{
    const auto* current = presetManager.getCurrentPreset();
    const auto name = current != nullptr ? current->name : juce::String ("Preset");
    // The copied preset is built as a new user preset, so it carries the user vendor and this
    // plug-in's version rather than those of the current preset, and its category is empty.
    if (copyText != nullptr)
        copyText (presetManager.createUserPreset (name, createPresetState()).toText());
}

bool FileInterface::pastePreset()
{
    // Without a paste function the clipboard counts as unreadable and leads to the same message as
    // text that was refused.
    if (pasteText != nullptr && presetManager.loadPresetFromText (pasteText()))
        return true;

    if (showMessage != nullptr)
        showMessage (pasteFailedTitle, "The clipboard does not hold a " + presetManager.getPluginName()
                                           + " preset, so nothing was changed. Copy a preset in " + presetManager.getPluginName()
                                           + " first, or copy the whole text of a preset file.");
    return false;
}

void FileInterface::resaveCurrentPresetWith (nlohmann::json state)
{
    const auto* current = presetManager.getCurrentPreset();
    if (current == nullptr)
        return;

    // createUserPreset fills in the user vendor and no category, so both are put back from the
    // current preset. The version stays that of the running plug-in, which is the one writing the
    // file.
    auto preset = presetManager.createUserPreset (current->name, std::move (state));
    preset.vendor = current->vendor;
    preset.category = current->category;

    // Only a file this program read or wrote; a preset without one goes to the user folder.
    const auto file = current->file != juce::File() ? current->file : getFileForPresetName (current->name);
    // Everything needed from the current preset has been read by this point; a successful save
    // selects the saved preset, after which the pointer must not be used.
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
                     // The file is looked at again after the failure to tell a deletion that was
                     // refused from a file that had already gone.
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
    // The size is checked before reading, so a file too large to be a preset is not loaded just to
    // find its name.
    if (file.getSize() <= static_cast<juce::int64> (Preset::maximumSize) && file.loadFileAsData (bytes))
    {
        const auto json = StateSerializer::parse (bytes.getData(), bytes.getSize());
        if (json.is_object() && json.contains ("name") && json["name"].is_string())
            name = juce::String::fromUTF8 (json["name"].get_ref<const std::string&>().c_str());
    }

    // The question serves as a plain notice here: both answers do nothing.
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
    // The lambda is mutable so that it can move the preset out of itself, which allows for one
    // call with a true answer.
    auto save = [this, file, preset = presetManager.createUserPreset (name, std::move (state))] (bool ok) mutable
    {
        if (ok)
            savePresetToFile (file, std::move (preset));
    };

    if (file.exists())
        askOkCancel ("Preset Overwrite Warning!", "Saving this preset will overwrite an existing file. Are you sure you want to continue?", std::move (save));
    else
        save (true);
    // This is returned before a delayed answer arrives, and also after a failed save, so it does
    // not prove that the file was written.
    return file;
}

} // namespace brantel::foundation::presets::frontend
