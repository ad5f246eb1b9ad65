#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel::hosting
{
/**
    Adds the formats the effect can host, in a fixed order shared with the scanner program:
    on Linux VST (VST2), VST3 and LV2; on macOS Audio Unit, VST and VST3.

    LV2 identifies plug-ins by URI, and an instance must come from the same format object that
    found it, so a manager set up here must be used for both scanning and loading.

    The files the formats keep while they exist go into temporaryFolder when one is given (see
    ProbehostTemporaryFolder), else into the system's.
*/
void addPluginFormats (juce::AudioPluginFormatManager& manager, const juce::File& temporaryFolder = {});

/** Whether the format of this name is one of those above, which Probehost has too. */
bool isOneOfOurFormats (const juce::String& formatName);

/**
    The folders this process's LV2 formats were asked to search beyond their default ones (a
    scan, a test): LV2 finds a plug-in by URI only among the bundles it has loaded, so a process
    that hosts one for us searches them too.
*/
juce::StringArray getSearchedLv2Folders();

} // namespace brantel::hosting
