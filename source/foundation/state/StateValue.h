#pragma once

#include "Broadcaster.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <mutex>

namespace brantel::foundation
{
/** A named non-parameter value as the state serialiser sees it. */
class StateValueBase
{
public:
    explicit StateValueBase (juce::String valueName) : name (std::move (valueName)) {}
    virtual ~StateValueBase() = default;

    const juce::String& getName() const noexcept { return name; }

    virtual void reset() = 0;
    virtual nlohmann::json serialize() const = 0;

    /** Reads a value of any shape; what does not fit reads as the type's empty value. */
    virtual void deserialize (const nlohmann::json& value) = 0;

private:
    const juce::String name;
};

namespace detail
{
    template <typename T>
    struct JsonCodec;

    template <>
    struct JsonCodec<juce::String>
    {
        static nlohmann::json write (const juce::String& v) { return v.toStdString(); }
        static juce::String read (const nlohmann::json& j)
        {
            return j.is_string() ? juce::String::fromUTF8 (j.get_ref<const std::string&>().c_str()) : juce::String();
        }
    };

    template <>
    struct JsonCodec<bool>
    {
        static nlohmann::json write (bool v) { return v; }
        static bool read (const nlohmann::json& j) { return j.is_boolean() && j.get<bool>(); }
    };

    template <>
    struct JsonCodec<std::pair<int, int>>
    {
        static nlohmann::json write (const std::pair<int, int>& v) { return nlohmann::json::array ({ v.first, v.second }); }
        static std::pair<int, int> read (const nlohmann::json& j)
        {
            if (! j.is_array() || j.size() != 2)
                return { 0, 0 };

            const auto toInt = [] (const nlohmann::json& n)
            {
                if (! n.is_number())
                    return 0;
                const auto d = n.get<double>();
                if (! std::isfinite (d))
                    return 0;
                return static_cast<int> (juce::jlimit (-2147483648.0, 2147483647.0, d));
            };
            return { toInt (j[0]), toInt (j[1]) };
        }
    };
} // namespace detail

/**
    A named value with a default; setting it to something different fires its change signal.

    Set on the message thread (where the signal fires); read from any thread: a host saves the
    state on its own thread while the message thread may be replacing a value, so every read
    and write of the value itself is guarded. Never used on the audio thread.
*/
template <typename T>
class StateValue : public StateValueBase
{
public:
    StateValue (juce::String valueName, T defaultVal)
        : StateValueBase (std::move (valueName)), defaultValue (defaultVal), currentValue (defaultVal)
    {
    }

    T get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return currentValue;
    }

    operator T() const { return get(); }
    const T& getDefault() const noexcept { return defaultValue; }

    void set (const T& newValue)
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (newValue == currentValue)
                return;
            currentValue = newValue;
        }
        changeBroadcaster (newValue);
    }

    void reset() override { set (defaultValue); }
    nlohmann::json serialize() const override { return detail::JsonCodec<T>::write (get()); }
    void deserialize (const nlohmann::json& value) override { set (detail::JsonCodec<T>::read (value)); }

    Broadcaster<const T&> changeBroadcaster;

private:
    const T defaultValue;
    mutable std::mutex mutex;
    T currentValue;
};

} // namespace brantel::foundation
