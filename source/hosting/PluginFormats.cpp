/*
 * Fills the caller's format manager, with the platform-specific formats chosen at compile time.
 */
#include "PluginFormats.h"

namespace brantel::hosting
{
void addPluginFormats (juce::AudioPluginFormatManager& manager)
{
   #if JUCE_MAC
    manager.addFormat (new juce::AudioUnitPluginFormat());
   #endif
    // The manager owns each added format and deletes it.
    manager.addFormat (new juce::VSTPluginFormat());
    manager.addFormat (new juce::VST3PluginFormat());
   #if JUCE_LINUX
    manager.addFormat (new juce::LV2PluginFormat());
   #endif
}

} // namespace brantel::hosting
