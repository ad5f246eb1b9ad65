#include "foundation/state/GlobalPluginSettings.h"

#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to the settings reader, first as bytes, then as the settings file
// another process rewrote under a running instance.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never torn down: libFuzzer ends the process with exit(), after which JUCE must not be shut down.
    [[maybe_unused]] static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static const auto folder = [] {
        const auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("cinderhold-settings-fuzz", {}, false);
        f.createDirectory();
        return f;
    }();
    static const auto file = folder.getChildFile (".plugin_settings.json");
    static auto settings = brantel::foundation::GlobalPluginSettings::getShared (file);
    static auto connection = settings->addPropertyListener ("chowdsp_presets_user_presets_dir", [] {
        const auto value = settings->getProperty ("chowdsp_presets_user_presets_dir");
        if (value.is_string())
            (void) value.get_ref<const std::string&>().size();
    });

    (void) brantel::foundation::GlobalPluginSettings::parse (data, size);

    file.replaceWithData (data, size);
    settings->checkForOutsideChanges();

    // Most inputs are unreadable, and each is kept aside: without this the folder would fill
    // the disk within minutes.
    for (const auto& kept : folder.findChildFiles (juce::File::findFiles, false, file.getFileName() + ".unreadable-*"))
        kept.deleteFile();
    return 0;
}
