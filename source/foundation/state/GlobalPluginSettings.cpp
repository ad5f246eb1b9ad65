#include "GlobalPluginSettings.h"

#include "AtomicFile.h"
#include "StateSerializer.h"

namespace brantel::foundation
{
namespace
{
    constexpr auto rootKey = "plugin_settings";

    /** A settings file is a few hundred bytes; anything huge is not ours. */
    constexpr juce::int64 maximumFileSize = 1024 * 1024;

    juce::MemoryBlock readBytes (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (file.existsAsFile() && file.getSize() <= maximumFileSize)
            file.loadFileAsData (bytes);
        return bytes;
    }

    /**
        An unreadable settings file may be a hand edit with a typo or the format of a newer
        version: it is moved aside, to a name that says why, rather than written over, so what
        it held can still be recovered. Returns whether the way is clear to write the file.
    */
    bool keepUnreadableFileAside (const juce::File& file)
    {
        if (! file.existsAsFile() || file.getSize() == 0)
            return true;

        const auto stem = file.getFileName() + ".unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        auto aside = file.getSiblingFile (stem);
        for (int n = 2; aside.exists(); ++n)
            aside = file.getSiblingFile (stem + "-" + juce::String (n));
        return file.moveFileTo (aside);
    }
} // namespace

std::shared_ptr<GlobalPluginSettings> GlobalPluginSettings::getShared (const juce::File& file)
{
    static std::mutex instancesMutex;
    static std::map<juce::String, std::weak_ptr<GlobalPluginSettings>> instances;

    const std::lock_guard<std::mutex> lock (instancesMutex);
    auto& slot = instances[file.getFullPathName()];
    if (auto existing = slot.lock())
        return existing;

    std::shared_ptr<GlobalPluginSettings> created (new GlobalPluginSettings (file));
    slot = created;
    return created;
}

GlobalPluginSettings::GlobalPluginSettings (juce::File settingsFile)
    : file (std::move (settingsFile))
{
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        if (! readFromFile())
            rewriteUnreadableFile();
    }

    // Outside the settings lock: the timer takes its own lock and then, in its callback, ours;
    // taken the other way round here, the two could wait on each other.
    fileCheck.start (fileCheckIntervalMs);
}

GlobalPluginSettings::~GlobalPluginSettings()
{
    fileCheck.stop();
}

std::optional<nlohmann::json> GlobalPluginSettings::parse (const void* data, size_t size)
{
    auto json = StateSerializer::parse (data, size);
    if (! json.is_object())
        return std::nullopt;

    const auto it = json.find (rootKey);
    if (it == json.end() || ! it->is_object())
        return std::nullopt;
    return std::move (*it);
}

bool GlobalPluginSettings::readFromFile()
{
    auto bytes = readBytes (file);
    auto parsed = parse (bytes.getData(), bytes.getSize());
    if (! parsed)
        return false;

    settings = std::move (*parsed);
    lastFileBytes = std::move (bytes);
    return true;
}

void GlobalPluginSettings::rewriteUnreadableFile()
{
    if (keepUnreadableFileAside (file))
        writeToFile();
    else
        lastFileBytes = readBytes (file); // not tried again until the file changes
}

void GlobalPluginSettings::writeToFile()
{
    juce::MemoryBlock bytes;
    StateSerializer::writeUtf16 (nlohmann::json { { rootKey, settings } }, bytes);
    if (replaceFileAtomically (file, bytes.getData(), bytes.getSize()).wasOk())
        lastFileBytes = std::move (bytes);
}

bool GlobalPluginSettings::hasProperty (const juce::String& name) const
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    return settings.contains (name.toStdString());
}

nlohmann::json GlobalPluginSettings::getProperty (const juce::String& name) const
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    const auto it = settings.find (name.toStdString());
    return it != settings.end() ? *it : nlohmann::json();
}

void GlobalPluginSettings::setProperty (const juce::String& name, nlohmann::json value)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    const auto key = name.toStdString();
    const auto changed = ! settings.contains (key) || settings[key] != value;
    settings[key] = std::move (value);
    writeToFile();
    if (changed)
        announce (name);
}

ScopedConnection GlobalPluginSettings::addPropertyListener (const juce::String& name, std::function<void()> callback)
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    auto& broadcaster = listeners[name];
    if (broadcaster == nullptr)
        broadcaster = std::make_unique<Broadcaster<>>();

    // Ended under the same lock, so a listener leaving on one thread never meets an
    // announcement on another.
    auto connection = std::make_shared<ScopedConnection> (broadcaster->connect (std::move (callback)));
    return ScopedConnection { [weak = weak_from_this(), connection]
                              {
                                  if (auto self = weak.lock())
                                  {
                                      const std::lock_guard<std::recursive_mutex> guard (self->mutex);
                                      connection->reset();
                                  }
                                  else
                                  {
                                      connection->reset();
                                  }
                              } };
}

void GlobalPluginSettings::announce (const juce::String& name)
{
    if (auto it = listeners.find (name); it != listeners.end())
        (*it->second)();
}

void GlobalPluginSettings::checkForOutsideChanges()
{
    const std::lock_guard<std::recursive_mutex> lock (mutex);
    auto bytes = readBytes (file);
    if (bytes == lastFileBytes)
        return;

    auto parsed = parse (bytes.getData(), bytes.getSize());
    if (! parsed)
    {
        rewriteUnreadableFile();
        return;
    }

    auto previous = std::exchange (settings, std::move (*parsed));
    lastFileBytes = std::move (bytes);

    std::vector<juce::String> changed;
    for (const auto& [key, value] : settings.items())
        if (! previous.contains (key) || previous[key] != value)
            changed.push_back (juce::String::fromUTF8 (key.c_str()));
    for (const auto& [key, value] : previous.items())
        if (! settings.contains (key))
            changed.push_back (juce::String::fromUTF8 (key.c_str()));

    for (const auto& name : changed)
        announce (name);
}

} // namespace brantel::foundation
