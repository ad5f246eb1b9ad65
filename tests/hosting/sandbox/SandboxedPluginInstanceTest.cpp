// The plug-in in a process of its own, met as the graph meets it: TestGain's VST3 in a real
// Probehost, real audio through the shared block, and its faults (a crash or a hang on a
// chosen block) while it plays.
#include "hosting/sandbox/SandboxedPluginInstance.h"

#include "TestUtils.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace brantel::sandbox
{
using namespace test;

namespace
{
    juce::PluginDescription testGainDescription()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3);
        return types.isEmpty() ? juce::PluginDescription {} : *types[0];
    }

    /** TestGain's state as JUCE's VST3 hosting keeps it: a gain, a latency, and a fault on a chosen block. */
    juce::MemoryBlock testGainState (double gain, int latency = 0, const juce::String& fault = {}, int faultBlock = 0)
    {
        juce::XmlElement xml ("TestGainState");
        xml.setAttribute ("gain", gain);
        xml.setAttribute ("latency", latency);
        if (fault.isNotEmpty())
        {
            xml.setAttribute ("fault", fault);
            xml.setAttribute ("faultBlock", faultBlock);
        }
        juce::MemoryBlock processorState;
        juce::AudioProcessor::copyXmlToBinary (xml, processorState);

        juce::XmlElement hostForm ("VST3PluginState");
        hostForm.createNewChildElement ("IComponent")->addTextElement (processorState.toBase64Encoding());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (hostForm, block);
        return block;
    }

    std::unique_ptr<SandboxedPluginInstance> createSandboxed (double sampleRate = 48000.0, int blockSize = 512)
    {
        std::unique_ptr<SandboxedPluginInstance> created;
        juce::String error;
        bool done = false;
        SandboxedPluginInstance::create (juce::File (CINDERHOLD_PROBEHOST_PATH), testGainDescription(), sampleRate, blockSize,
                                         [&] (std::unique_ptr<SandboxedPluginInstance> instance, const juce::String& e)
                                         {
                                             created = std::move (instance);
                                             error = e;
                                             done = true;
                                         });
        pumpUntil ([&] { return done; }, 20000);
        EXPECT_TRUE (error.isEmpty()) << error;
        return created;
    }

    void prepare (SandboxedPluginInstance& instance, double sampleRate, int blockSize, const juce::MemoryBlock& state)
    {
        instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        instance.prepareToPlay (sampleRate, blockSize);
    }

    /** Plays the input through the instance in blocks, as a graph would under its callback lock. */
    juce::AudioBuffer<float> play (SandboxedPluginInstance& instance, const juce::AudioBuffer<float>& input, int blockSize)
    {
        auto output = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
            const juce::ScopedLock lock (instance.getCallbackLock());
            instance.processBlock (view, midi);
        }
        return output;
    }
} // namespace

struct SandboxCase
{
    double sampleRate;
    int blockSize;
};

class SandboxAtRate : public ::testing::TestWithParam<SandboxCase>
{
};

TEST_P (SandboxAtRate, PlaysThePluginSampleForSampleWithItsLatency)
{
    const auto [sampleRate, blockSize] = GetParam();
    auto instance = createSandboxed (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Cinderhold Test Gain");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_GT (instance->getChildProcessId(), 0);

    constexpr int latency = 37;
    prepare (*instance, sampleRate, blockSize, testGainState (0.5, latency));

    // The whole path is in the child: the gain and the latency both come out exactly.
    const auto input = makeNoise (2, 6000);
    instance->setWaitsWithoutDeadline (true);
    const auto output = play (*instance, input, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), i < latency ? 0.0f : 0.5f * input.getSample (ch, i - latency)) << ch << " " << i;

    // The plug-in reports its latency once it plays, as it would in process.
    EXPECT_TRUE (pumpUntil ([&] { return instance->getLatencySamples() == latency; }, 5000));

    EXPECT_EQ (instance->getStatus(), SandboxedPluginInstance::Status::running);
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, SandboxAtRate,
                          ::testing::Values (SandboxCase { 44100.0, 1 }, SandboxCase { 48000.0, 441 }, SandboxCase { 96000.0, 4096 },
                                             SandboxCase { 48000.0, 64 }));

} // namespace brantel::sandbox
