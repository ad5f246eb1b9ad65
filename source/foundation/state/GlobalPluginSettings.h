#pragma once

#include "foundation/threads/MessageThreadTimer.h"
#include "Broadcaster.h"

#include <juce_events/juce_events.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace brantel::foundation
{
/**
    Settings every instance of the plug-in in a process shares, kept in one small file as
    compact UTF-16LE JSON {"plugin_settings": {...}}.

    One object per file and process: every instance asks getShared for it, and the last one to
    let go ends it. Another process (another host running the plug-in) may rewrite the file;
    every 5000 ms the object rereads it and announces each setting whose value changed. A file
    that cannot be read, at the start or later, is kept under another name before the file is
    written again.

    Safe from any thread (a host may build a plug-in instance off its message thread): one lock
    guards the settings, the file and the listeners, and is held while listeners are told, so
    they hear of changes one at a time. The file check runs on the message thread.
*/
class GlobalPluginSettings : public std::enable_shared_from_this<GlobalPluginSettings>
{
public:
    static constexpr int fileCheckIntervalMs = 5000;

    /** The settings of that file, created and read when no instance holds them yet. */
    static std::shared_ptr<GlobalPluginSettings> getShared (const juce::File& file);

    ~GlobalPluginSettings();

    const juce::File& getFile() const noexcept { return file; }

    bool hasProperty (const juce::String& name) const;
    /** The setting's JSON value; null when it is missing. */
    nlohmann::json getProperty (const juce::String& name) const;

    /** Stores the setting, writes the file and, when the value changed, announces it. */
    void setProperty (const juce::String& name, nlohmann::json value);

    /** Calls back on every change of the named setting, from this process or from the file. */
    [[nodiscard]] ScopedConnection addPropertyListener (const juce::String& name, std::function<void()> callback);

    /**
        Rereads the file if its bytes changed. An unreadable file is moved aside to
        "<name>.unreadable-<YYYYMMDD-HHMMSS>" and rewritten from the settings held.
    */
    void checkForOutsideChanges();

    /** The settings object of a settings file's bytes, or nothing when they are not {"plugin_settings": {...}}. */
    static std::optional<nlohmann::json> parse (const void* data, size_t size);

private:
    explicit GlobalPluginSettings (juce::File settingsFile);

    bool readFromFile();
    void writeToFile();
    void rewriteUnreadableFile();
    void announce (const juce::String& name);

    const juce::File file;
    mutable std::recursive_mutex mutex;
    nlohmann::json settings = nlohmann::json::object();
    juce::MemoryBlock lastFileBytes;
    std::map<juce::String, std::unique_ptr<Broadcaster<>>> listeners;

    // Last, so that it stops (waiting for a check in progress) before anything it reads goes.
    MessageThreadTimer fileCheck { [this] { checkForOutsideChanges(); } };
};

} // namespace brantel::foundation
