#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel::hosting
{
/**
    Adds the formats the effect can host, in a fixed order shared with the scanner program:
    on Linux VST (VST2), VST3 and LV2; on macOS Audio Unit, VST and VST3.

    LV2 identifies plug-ins by URI, and an instance must come from the same format object that
    found it, so a manager set up here must be used for both scanning and loading.
*/
void addPluginFormats (juce::AudioPluginFormatManager& manager);

} // namespace brantel::hosting
