/*
 * Registers the hostable plug-in formats with a manager and answers questions about them. On
 * Linux, the LV2 format also records each folder it is asked to search in one process-wide list,
 * which getSearchedLv2Folders() reads back under the same mutex. Elsewhere that list is empty.
 */
#include "PluginFormats.h"

#include "ProbehostTemporaryFolder.h"

#include <mutex>

namespace brantel::hosting
{
namespace
{
   #if JUCE_LINUX
    struct SearchedFolders
    {
        std::mutex mutex;
        juce::StringArray folders;
    };

    SearchedFolders& searchedFolders()
    {
        // Made on first use and shared by every Lv2Format in the process, whichever manager owns
        // it.
        static SearchedFolders folders;
        return folders;
    }

    /** JUCE's LV2 format, remembering which folders it searched. */
    class Lv2Format : public juce::LV2PluginFormat
    {
    public:
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath& paths, bool recursive, bool allowAsync) override
        {
            {
                auto& searched = searchedFolders();
                const std::lock_guard<std::mutex> lock (searched.mutex);
                // Scanning the same folder again adds no second entry.
                for (int i = 0; i < paths.getNumPaths(); ++i)
                    searched.folders.addIfNotAlreadyThere (paths[i].getFullPathName());
            }
            // The lock is already released here, so a long search doesn't hold up readers of the
            // list.
            return juce::LV2PluginFormat::searchPathsForPlugins (paths, recursive, allowAsync);
        }
    };
   #endif
} // namespace

juce::StringArray getSearchedLv2Folders()
{
   #if JUCE_LINUX
    auto& searched = searchedFolders();
    const std::lock_guard<std::mutex> lock (searched.mutex);
    // The copy is made while the lock is held, so the caller can use it freely during later scans.
    return searched.folders;
   #else
    return {};
   #endif
}

void addPluginFormats (juce::AudioPluginFormatManager& manager, const juce::File& temporaryFolder)
{
   #if JUCE_MAC
    // The manager takes ownership of each format added.
    manager.addFormat (new juce::AudioUnitPluginFormat());
   #endif
    manager.addFormat (new juce::VSTPluginFormat());
    manager.addFormat (new juce::VST3PluginFormat());
   #if JUCE_LINUX
    {
        // The LV2 format writes the core bundles' Turtle files into the temporary folder of the
        // moment it is made.
        const ScopedTemporaryFolder inFolder (temporaryFolder);
        manager.addFormat (new Lv2Format());
    }
   #else
    juce::ignoreUnused (temporaryFolder);
   #endif
}

bool isOneOfOurFormats (const juce::String& formatName)
{
   #if JUCE_MAC
    if (formatName == "AudioUnit")
        return true;
   #endif
   #if JUCE_LINUX
    if (formatName == "LV2")
        return true;
   #endif
    // Names must match exactly, including case: "VST3" passes, "vst3" doesn't.
    return formatName == "VST" || formatName == "VST3";
}

} // namespace brantel::hosting
