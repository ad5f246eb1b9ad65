#pragma once

#include "Preset.h"
#include "foundation/StateValue.h"

namespace brantel::foundation::presets
{
/**
    The current preset as a non-parameter value. Unlike other values, setting it always fires:
    loading the preset that is already current applies it again.
*/
class PresetState : public StateValueBase
{
public:
    /** Turns the JSON of a state block into a preset; nothing when it is not a valid one. */
    using Reader = std::function<std::optional<Preset> (const nlohmann::json&)>;

    PresetState (juce::String valueName, Reader presetReader)
        : StateValueBase (std::move (valueName)), reader (std::move (presetReader))
    {
    }

    const Preset* get() const noexcept { return preset ? &*preset : nullptr; }

    void set (std::optional<Preset> newPreset)
    {
        preset = std::move (newPreset);
        changeBroadcaster();
    }

    void reset() override { set (std::nullopt); }
    nlohmann::json serialize() const override { return preset ? preset->toJson() : nlohmann::json(); }

    /** Null, and anything that is not a valid preset, clears the current preset. */
    void deserialize (const nlohmann::json& value) override { set (value.is_null() ? std::nullopt : reader (value)); }

    Signal<> changeBroadcaster;

private:
    Reader reader;
    std::optional<Preset> preset;
};

} // namespace brantel::foundation::presets
