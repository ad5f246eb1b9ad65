#pragma once

#include "PresetManager.h"
#include "foundation/presets/FileInterface.h"

namespace brantel
{
/**
    The preset bar's file actions for this effect: saved presets carry the hosted plug-in. Lives
    while the editor does.
*/
class PresetFileInterface : public foundation::presets::frontend::FileInterface
{
public:
    explicit PresetFileInterface (PresetManager& presetManager);

    void savePreset() override;
    void resaveCurrentPreset() override;

    /** {"file_or_identifier": ..., "filterState": ...}, the second only while a plug-in instance is hosted. */
    nlohmann::json createHostedPluginState() const;

private:
    nlohmann::json createPresetState() const;

    PresetManager& effectPresets;
};

} // namespace brantel
