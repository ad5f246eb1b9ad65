#pragma once

#include "HostedPluginInPreset.h"
#include "foundation/presets/SettingsInterface.h"

#include <functional>

namespace brantel
{
/**
    The effect's presets: the factory presets ("Default" and a small bank, read-only, under
    their own section of the menu), the user's preset files, and their folder setting. A
    preset also names a hosted plug-in, which the effect hands to its hosting side through the
    two hooks below.
*/
class PresetManager : public foundation::presets::PresetLibrary
{
public:
    static inline const juce::String presetExtension { ".preset" };

    /** The menu section of the presets that come with the effect, whoever made them. */
    static inline const juce::String factorySection { "Factory" };

    /** Where the settings file lives and which folder holds user presets until the settings name another. */
    struct Locations
    {
        juce::File settingsFile;
        juce::File defaultUserPresetFolder;

        /** The settings under the user's application-data folder, presets under the documents folder. */
        static Locations standard();
    };

    /**
        Reads the settings, scans the user folder and loads "Default". The state-version counter
        moves when a hosted plug-in changes, which is not by itself an edit of the preset.
        Message thread.
    */
    PresetManager (foundation::PluginStateBase& state,
                   juce::AudioProcessor& processor,
                   const juce::String& pluginVersion,
                   juce::RangedAudioParameter& stateVersionCounter,
                   const Locations& locations = Locations::standard());

    foundation::presets::frontend::SettingsInterface& getSettingsInterface() noexcept { return *settingsInterface; }

    /** The factory preset a new instance starts with, as it is embedded in the program. */
    static foundation::presets::Preset createFactoryPreset();

    /** Every embedded factory preset: "Default" first, then the bank that shows what the effect is for. */
    static std::vector<foundation::presets::Preset> createFactoryPresets();

    /**
        Called with the plug-in (empty for none) and its state that every loaded preset names,
        except one a state restore brings back: the restored state names its own.
    */
    std::function<void (const juce::String& fileOrIdentifier, const juce::String& hostedState)> hostedPluginCallback;

    /** What a preset saved now carries as its hosted plug-in. */
    std::function<HostedPluginInPreset()> currentHostedPlugin;

private:
    void presetLoaded();

    foundation::PluginStateBase& pluginState;
    std::unique_ptr<foundation::presets::frontend::SettingsInterface> settingsInterface;
    foundation::ScopedConnection presetLoadedConnection;
};

} // namespace brantel
