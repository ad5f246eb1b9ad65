#pragma once

#include "hosting/PluginManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>

namespace brantel::test
{
/**
    A plug-in format of the tests' own: it creates in-process instances from factories kept
    under an identifier, so that the real manager hosts stand-ins exactly as it hosts any
    plug-in it finds in its known list.
*/
class PluginFormatStub : public juce::AudioPluginFormat
{
public:
    using Factory = std::function<std::unique_ptr<juce::AudioPluginInstance>()>;

    /** A new format added to the manager's formats, which own it. */
    static PluginFormatStub& addTo (PluginManager& manager)
    {
        auto* format = new PluginFormatStub (manager);
        manager.getFormatManager().addFormat (format);
        return *format;
    }

    /** Makes the identifier known to the manager, made by the factory when it is hosted. */
    void add (const juce::String& identifier, Factory factory)
    {
        factories[identifier] = std::move (factory);

        juce::PluginDescription description;
        description.name = identifier;
        description.pluginFormatName = getName();
        description.fileOrIdentifier = identifier;
        description.uniqueId = identifier.hashCode();
        manager.getKnownPluginList().addType (description);
    }

    /** From now on a creation ends on a later message, as a plug-in that loads slowly would. */
    void createLater (bool later) { createsLater = later; }

    /** How many instances the factories made. */
    int getNumCreated() const noexcept { return created; }

    juce::String getName() const override { return "Stub"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType (const juce::String& identifier) override { return factories.count (identifier) > 0; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& identifier) override { return identifier; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription& d) override { return factories.count (d.fileOrIdentifier) > 0; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    explicit PluginFormatStub (PluginManager& m) : manager (m) {}

    void createPluginInstance (const juce::PluginDescription& description, double, int, PluginCreationCallback callback) override
    {
        const auto it = factories.find (description.fileOrIdentifier);
        if (it == factories.end())
        {
            callback (nullptr, "no stand-in named " + description.fileOrIdentifier);
            return;
        }

        if (! createsLater)
        {
            ++created;
            callback (it->second(), {});
            return;
        }
        juce::MessageManager::callAsync ([this, callback, factory = it->second]
                                         {
                                             ++created;
                                             callback (factory(), {});
                                         });
    }

    PluginManager& manager;
    std::map<juce::String, Factory> factories;
    bool createsLater = false;
    int created = 0;
};

} // namespace brantel::test
