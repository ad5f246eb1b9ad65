#pragma once

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace brantel::test
{
/** Our own plug-in as this build made it, in one format, found and loaded the way a host does. */
class BuiltPlugin
{
public:
    static inline const juce::String lv2Uri { "https://brantel.example/plugins/cinderhold" };

    /** "VST3" or "LV2". */
    explicit BuiltPlugin (const juce::String& formatName);

    bool wasFound() const noexcept { return found; }

    /** A new instance with its buses enabled, prepared, and the message loop run after it (a
        JUCE plug-in hosted by JUCE finishes preparing there). */
    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate, int blockSize) const;

    /** Our own state block, out of the form the host keeps it in. */
    juce::MemoryBlock getOurState (juce::AudioPluginInstance& instance) const;

    /** Hands our own state block to the plug-in in the form the host keeps it in. */
    void setOurState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& ours) const;

private:
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    bool isVst3 = false;
    bool found = false;
};

/** The VST3 of our TestGain plug-in, as a scan describes it. */
juce::PluginDescription describeTestGainVst3();

/**
    Puts the plug-in on the known list that every instance of the effect in this process's home
    reads, the built ones included.
*/
void addToKnownList (const juce::PluginDescription& description);

/** A test of the built plug-in in each format ("VST3", "LV2"), with TestGain on the known list to host. */
class BuiltPluginHostingTestGain : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        testGain = describeTestGainVst3();
        ASSERT_TRUE (testGain.fileOrIdentifier.isNotEmpty());
        addToKnownList (testGain);
        ASSERT_TRUE (plugin.wasFound());
    }

    BuiltPlugin plugin { GetParam() };
    juce::PluginDescription testGain;
};

/**
    A state block that hosts TestGain at this gain, fully wet, everything else at its defaults;
    TestGain takes that long to take its state when given one.
*/
juce::MemoryBlock blockHostingTestGain (const juce::PluginDescription& testGain, float gain, int stateDelayMs = 0);

/**
    TestGain's state as JUCE's VST3 hosting keeps it (its "filterState" form): a gain, a latency
    and, for a plug-in that runs in a process of its own, a fault ("crash" or "hang" in the block
    numbered faultBlock after it is prepared, "crashEditor" when its editor opens).
*/
juce::MemoryBlock testGainVst3State (float gain, int latency, const juce::String& fault = {}, int faultBlock = 0);

} // namespace brantel::test
