#pragma once

#include "SettingsInterface.h"

namespace brantel::foundation::presets::frontend
{
/**
    What the preset bar asks of the preset files: save, re-save, rename, delete, load a chosen
    file, choose the user folder, copy and paste presets as text. Questions to the user go
    through askOkCancel, news of a failure through showMessage and preset text through
    copyText and pasteText; each uses a message box or the system clipboard unless something
    else (a test, another front-end) is installed.
*/
class FileInterface
{
public:
    /** Title, message, and what to do with the answer (true for OK). */
    using OkCancelQuestion = std::function<void (const juce::String&, const juce::String&, std::function<void (bool)>)>;

    /** Title and message of something the user must hear of, such as a preset that could not be saved. */
    using Message = std::function<void (const juce::String&, const juce::String&)>;

    static constexpr auto saveFailedTitle = "Failed To Save Preset!";
    static constexpr auto renameFailedTitle = "Failed To Rename Preset!";
    static constexpr auto pasteFailedTitle = "Failed To Paste Preset!";

    FileInterface (PresetLibrary& manager, SettingsInterface* settingsInterface);
    virtual ~FileInterface() = default;

    FileInterface (const FileInterface&) = delete;
    FileInterface& operator= (const FileInterface&) = delete;

    /** Hands the current parameters to savePresetCallback, which asks for a name. */
    virtual void savePreset();

    /** Writes the current parameters over the current preset's file, without asking. */
    virtual void resaveCurrentPreset();

    /**
        Renames the current user preset, in the folder its file is in; asks first when a file
        of the new name exists. Factory presets, and names that are empty or unchanged, are
        left alone.
    */
    virtual void renameCurrentPreset (const juce::String& newName);

    /** Puts the current settings on the clipboard as the text of a preset file, named after the current preset. */
    virtual void copyCurrentPreset();

    /**
        Loads the clipboard's preset text through the preset files' own reader (and its size
        and nesting limits). Text that is no preset of this plug-in is reported and changes
        nothing. Returns whether it loaded.
    */
    virtual bool pastePreset();

    /** What a preset saved now holds: every parameter, and whatever else the plug-in adds. */
    virtual nlohmann::json createPresetState() const;

    /** After the user agrees, deletes the current user preset's file. */
    virtual void deleteCurrentPreset();

    /** Loads a file the user chose; a file that is not a valid preset is reported. Returns whether it loaded. */
    virtual bool loadPresetFromFile (const juce::File& file);

    /** Makes the chosen folder the user preset folder. */
    virtual void chooseUserPresetsFolder (const juce::File& folder);

    /**
        Saves the state as a user preset of that name in the user folder, asking first when
        a file of that name exists. Returns the file it targets.
    */
    juce::File saveUserPreset (const juce::String& name, nlohmann::json state);

    /** The file a preset of that name is saved to: always directly inside the user folder. */
    juce::File getFileForPresetName (const juce::String& name) const;

    /** Installed by the preset bar: asks for a name, then calls saveUserPreset. */
    std::function<void (nlohmann::json)> savePresetCallback;
    OkCancelQuestion askOkCancel;
    Message showMessage;
    std::function<void (const juce::String&)> copyText;
    std::function<juce::String()> pasteText;

protected:
    /** Saves the state under the current preset's name, vendor and category to its file. */
    void resaveCurrentPresetWith (nlohmann::json state);

    /** Writes the preset and, when that fails, tells the user which file and why. */
    void savePresetToFile (const juce::File& file, Preset preset);

    PresetLibrary& presetManager;
    SettingsInterface* settings;
};

} // namespace brantel::foundation::presets::frontend
