#include "TestUtils.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    /**
        Loads our own built plug-in the way a host does and checks that it processes audio
        when the host has not bypassed it: at -30 dB output gain and a fully dry mix the level
        must fall by 30 dB, which a bypassed plug-in would not do.
    */
    void expectProcessesWhenNotBypassed (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, fileOrIdentifier);
        ASSERT_EQ (types.size(), 1) << fileOrIdentifier;
        EXPECT_EQ (types[0]->name, "Cinderhold");
        EXPECT_EQ (types[0]->manufacturerName, "Brantel LLC");

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
        ASSERT_NE (instance, nullptr) << error;

        instance->enableAllBuses();
        instance->setPlayConfigDetails (2, 2, sampleRate, blockSize);
        instance->prepareToPlay (sampleRate, blockSize);
        // A JUCE plug-in hosted by JUCE finishes preparing on the message thread.
        test::pumpMessages (200);

        auto* gain = findParameter (*instance, "Output Gain");
        auto* mix = findParameter (*instance, "Dry/Wet");
        ASSERT_NE (gain, nullptr);
        ASSERT_NE (mix, nullptr);

        // The master switch is left untouched: the plug-in must process at its defaults.
        gain->setValueNotifyingHost (0.0f); // -30 dB, the bottom of the range
        mix->setValueNotifyingHost (0.0f);
        test::pumpMessages (100);

        const auto input = test::makeSine (2, static_cast<int> (sampleRate), sampleRate, 1000.0, 0.5f);
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start + blockSize <= output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            instance->processBlock (block, midi);
        }

        const auto tail = static_cast<int> (sampleRate / 2);
        const auto ratio = test::rms (output, 0, tail, tail - blockSize) / test::rms (input, 0, tail, tail - blockSize);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (ratio), -30.0f, 0.1f);

        instance->releaseResources();
    }
} // namespace

TEST (BuiltPluginFormats, Vst3LoadsAndProcesses)
{
    juce::VST3PluginFormat format;
    expectProcessesWhenNotBypassed (format, CINDERHOLD_VST3_PATH);
}

TEST (BuiltPluginFormats, Lv2LoadsAndProcesses)
{
    // LV2 plug-ins are named by URI; the format finds them in the folders it is given.
    juce::LV2PluginFormat format;
    const auto bundle = juce::File (CINDERHOLD_LV2_PATH);
    const auto found = format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
    ASSERT_TRUE (found.contains ("https://brantel.example/plugins/cinderhold")) << found.joinIntoString (", ");
    expectProcessesWhenNotBypassed (format, "https://brantel.example/plugins/cinderhold");
}

} // namespace brantel
