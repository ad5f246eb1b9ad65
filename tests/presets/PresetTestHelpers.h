#pragma once

#include "foundation/state/StateSerializer.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

namespace brantel::test
{
/** A fresh folder under the temporary folder, removed with everything in it afterwards. */
struct TempFolder
{
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("preset-test-" + juce::Uuid().toDashedString(), {}, false);
};

/** Points the process's preset settings at the folder before any processor reads them. */
inline void useUserPresetFolder (const juce::File& folder)
{
    auto settings = foundation::GlobalPluginSettings::getShared (PresetManager::Locations::standard().settingsFile);
    settings->setProperty (foundation::presets::frontend::SettingsInterface::userPresetsDirID, folder.getFullPathName().toStdString());
}

/** A preset file's object with the given parameter values. */
inline nlohmann::json presetJson (const juce::String& name, nlohmann::json state, const juce::String& plugin = "Cinderhold")
{
    return {
        { "category", "" }, { "name", name.toStdString() }, { "plugin", plugin.toStdString() },
        { "preset_file", "" }, { "preset_state", std::move (state) }, { "vendor", "User" }, { "version", "0.0.55" },
    };
}

inline void writeUtf16 (const juce::File& file, const nlohmann::json& json)
{
    juce::MemoryBlock bytes;
    foundation::StateSerializer::writeUtf16 (json, bytes, 4);
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
}

inline nlohmann::json readJson (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return foundation::StateSerializer::parse (bytes.getData(), bytes.getSize());
}

/** The user presets in the list, in its order; the factory presets come first and are always there. */
inline std::vector<juce::String> userPresetNames (const PresetManager& manager)
{
    std::vector<juce::String> names;
    for (const auto* p : manager.getPresetTree().getPresetsInOrder())
        if (manager.getPresetTree().isUserPreset (*p))
            names.push_back (p->name);
    return names;
}

} // namespace brantel::test
