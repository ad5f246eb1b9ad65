#pragma once

#include "Preset.h"
#include "foundation/state/StateValue.h"

#include <mutex>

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

    /** Message thread, the only one that sets the preset. */
    const Preset* get() const noexcept { return preset ? &*preset : nullptr; }

    /** Message thread. */
    void set (std::optional<Preset> newPreset)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            std::swap (preset, newPreset);
        }
        newPreset.reset(); // the old preset goes outside the lock
        changeBroadcaster();
    }

    /** Message thread: the same preset under a new name or in a new file. Nothing is applied
        again, so settings changed since it was loaded stay as they are. */
    void replaceWithoutApplying (Preset renamed)
    {
        std::optional<Preset> old { std::move (renamed) };
        const std::lock_guard<std::mutex> lock (mutex);
        std::swap (preset, old);
    }

    void reset() override { set (std::nullopt); }

    /** Any thread: a host may save the state while the message thread loads a preset. */
    nlohmann::json serialize() const override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return preset ? preset->toJson() : nlohmann::json();
    }

    /** Null, and anything that is not a valid preset, clears the current preset. */
    void deserialize (const nlohmann::json& value) override { set (value.is_null() ? std::nullopt : reader (value)); }

    Broadcaster<> changeBroadcaster;

private:
    Reader reader;
    mutable std::mutex mutex;
    std::optional<Preset> preset;
};

} // namespace brantel::foundation::presets
