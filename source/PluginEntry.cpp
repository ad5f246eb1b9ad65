/*
 * Gives JUCE's plug-in wrapper a new processor, which the wrapper then owns.
 */
#include "processor/PluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new brantel::PluginProcessor();
}
