#pragma once

#include "PresetState.h"
#include "PresetTree.h"
#include "foundation/state/PluginState.h"

namespace brantel::foundation::presets
{
/**
    The preset back-end: the preset list, the current preset and its dirty flag, loading,
    applying and saving presets.

    Registers two values behind the plug-in's own non-parameter values: the current preset
    ("chowdsp_preset_manager_preset_state") and the dirty flag ("chowdsp_is_preset_dirty").
    Setting the current preset, from a load or from a state block, applies the preset's
    parameters at once. Everything runs on the message thread; a load asked for on another
    thread is queued for it.
*/
class PresetLibrary
{
public:
    static inline const juce::String presetStateName { "chowdsp_preset_manager_preset_state" };
    static inline const juce::String isDirtyName { "chowdsp_is_preset_dirty" };
    static inline const juce::String userVendor { "User" };

    /**
        pluginName must match the "plugin" member of every preset; pluginVersion is written
        into presets saved here; the extension (".preset") names preset files.
    */
    PresetLibrary (PluginStateBase& state,
                   juce::AudioProcessor& processor,
                   juce::String presetFileExtension,
                   juce::String pluginName,
                   juce::String pluginVersion);
    virtual ~PresetLibrary();

    PresetLibrary (const PresetLibrary&) = delete;
    PresetLibrary& operator= (const PresetLibrary&) = delete;

    PresetTree& getPresetTree() noexcept { return tree; }
    const PresetTree& getPresetTree() const noexcept { return tree; }

    const Preset* getCurrentPreset() const noexcept { return currentPreset.get(); }
    bool getIsDirty() const noexcept { return isDirty.get(); }

    const juce::String& getPresetExtension() const noexcept { return extension; }
    const juce::String& getPluginName() const noexcept { return plugin; }
    const juce::String& getPluginVersion() const noexcept { return version; }

    /** Adds presets to the list and announces the change. */
    void addPresets (std::vector<Preset> presets, bool areUserPresets);

    /** Makes the list's copy of an equal preset the default; none when the list has no such preset. */
    void setDefaultPreset (const Preset& preset);
    const Preset* getDefaultPreset() const noexcept { return defaultPreset; }
    void loadDefaultPreset();

    /**
        The first preset of a new plug-in: the default, made current and applied at once on the
        thread that builds the plug-in, so that a host asking for the state at once finds it
        there. Call while the plug-in is built, before a host can reach it.
    */
    void loadInitialPreset();

    /**
        Makes the preset current and applies it; queued for the message thread when called
        elsewhere, and then dropped if a state block is restored before it runs.
    */
    void loadPreset (const Preset& preset);

    /** Changes of this parameter never mark the preset changed (a change counter, say). */
    void ignoreForDirtyFlag (const juce::RangedAudioParameter& param);

    /** Message thread: marks the current preset changed, as a parameter change would. */
    void markDirty();

    /** Loads the file when it holds a valid preset; returns whether it did. */
    bool loadPresetFromFile (const juce::File& file);

    /** Replaces the user presets in the list with the valid preset files below the folder, searched recursively. */
    void loadUserPresetsFromFolder (const juce::File& folder);
    const juce::File& getUserPresetFolder() const noexcept { return userPresetFolder; }

    /** A user preset of this plug-in and version, without a file yet. */
    Preset createUserPreset (const juce::String& name, nlohmann::json state) const;

    /**
        Writes the preset to the file, replacing an old one atomically, lists it as a user
        preset (instead of any listed preset of that file) and loads it. When the file cannot
        be written, nothing changes (the old file included) and the result says why.
    */
    juce::Result saveUserPreset (const juce::File& file, Preset preset);

    /**
        Gives a user preset a new name and file together: the file with the new name inside
        replaces the target in one step, then the old file goes; a reader never finds a file
        whose name and contents disagree. Its settings stay those of the file, and when it is
        current it stays current, unchanged apart from the name. When anything fails, the old
        file is kept and the result says why.
    */
    juce::Result renameUserPreset (const Preset& preset, const juce::String& newName, const juce::File& newFile);

    /** Reads preset text (from the clipboard, say) and loads it; false, changing nothing, when it is no preset of this plug-in. */
    bool loadPresetFromText (const juce::String& text);

    /** Deletes a user preset's file and unlists it; loads the default when it was current. */
    bool deleteUserPreset (const Preset& preset);

    /** Every parameter's plain value, keyed by identifier. */
    nlohmann::json savePresetState() const;

    /**
        Applies a preset state to the parameters: each takes its member's value, and returns
        to its default when the member is missing or of the wrong type.
    */
    void loadPresetState (const nlohmann::json& state);

    /** What the preset bar shows: the current preset, and whether it was changed since. */
    struct Selection
    {
        std::shared_ptr<const Preset> preset; // none before the first preset
        bool dirty = false;
    };

    /** Message thread. */
    Selection getSelection() const;

    /**
        Message thread: sets values through the function (parameters, the hosted plug-in), then
        puts back the selection as it was, its preset not applied again: stepping back through
        the user's edits, the bar shows what it showed at that point.
    */
    void applyWithSelection (const std::function<void()>& setValues, const Selection& selection);

    /** Before a loaded preset is applied; not for the one a state block names. */
    Broadcaster<> presetAboutToApplyBroadcaster;
    /** After a preset was applied (loaded, saved, or restored with a state block). */
    Broadcaster<> presetLoadedBroadcaster;
    /** After the dirty flag changed. */
    Broadcaster<> presetDirtyStatusBroadcaster;
    /** After presets were added to or removed from the list. */
    Broadcaster<> presetListUpdatedBroadcaster;

protected:
    PluginStateBase& pluginState;
    juce::AudioProcessor& processor;

private:
    std::optional<Preset> readPresetOfStateBlock (const nlohmann::json& json) const;
    void applyCurrentPreset();
    void parameterChanged (const juce::RangedAudioParameter& param);

    const juce::String extension, plugin, version;

    PresetTree tree;
    const Preset* defaultPreset = nullptr;
    juce::File userPresetFolder;

    PresetState currentPreset;
    StateValue<bool> isDirty { isDirtyName, false };
    bool loading = false;
    bool initialising = false;
    std::vector<const juce::RangedAudioParameter*> ignoredForDirtyFlag;

    ScopedConnectionList connections;
};

} // namespace brantel::foundation::presets
