#pragma once

#include "PresetManager.h"
#include "foundation/presets/FileInterface.h"

namespace brantel
{
/**
    The preset bar's file actions for this effect: saved and copied presets carry the hosted
    plug-in. Lives while the editor does.
*/
class PresetFileInterface : public foundation::presets::frontend::FileInterface
{
public:
    explicit PresetFileInterface (PresetManager& presetManager);

    /** Every parameter and the hosted plug-in. */
    nlohmann::json createPresetState() const override;

    /** {"file_or_identifier": ..., "filterState": ...}, the second only while a plug-in instance is hosted. */
    nlohmann::json createHostedPluginState() const;

private:
    PresetManager& effectPresets;
};

} // namespace brantel
