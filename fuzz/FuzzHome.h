#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace brantel::fuzz
{
/**
    Gives the fuzzer a home of its own, before any processor exists, so the preset settings
    and folder a processor creates stay out of the user's home.
*/
inline juce::File useOwnHome()
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("cinderhold-fuzz-home", {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace brantel::fuzz
