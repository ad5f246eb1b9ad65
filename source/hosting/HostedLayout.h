#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel::hosting
{
/**
    Sets a newly created plug-in to the first main-bus layout our two channels can drive:
    stereo in and out, then mono in and stereo out, stereo in and mono out, mono in and out.
    Every other bus is switched off where the plug-in lets it be, so that only the main buses
    carry our audio; one it keeps is fed silence and left unheard.

    Returns an empty string when a layout was set, otherwise why none could be, in words for
    the user. Message thread, before the instance is prepared.
*/
juce::String negotiateLayout (juce::AudioProcessor& instance);

} // namespace brantel::hosting
