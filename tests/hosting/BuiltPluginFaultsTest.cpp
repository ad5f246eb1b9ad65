// A hosted plug-in that crashes or hangs while it plays, met from a host's side: our built VST3
// and LV2 through JUCE's hosting, each test in a process of its own with a time-out (ctest),
// hosting TestGain, which runs in a process of its own and carries the fault in its state.
#include "BuiltPlugin.h"
#include "TestUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int latency = 480;
    constexpr float hostedGain = 0.5f;
    // The oversampling's; JUCE's LV2 hosting reads a latency only once the plug-in has played.
    constexpr int ourLatency = 49;
    // Counted from its preparation: well after it has settled, whatever the machine's pace.
    constexpr int faultBlock = 300;
    constexpr int blocksPlayed = 420;

    /**
        A 1 kHz sine, with a second tone that a misaligned half-wet mix would cancel: 1050 Hz is
        ten and a half periods in TestGain's 480 samples of latency.
    */
    juce::AudioBuffer<float> twoTones (int numSamples)
    {
        auto signal = test::makeSine (2, numSamples, sampleRate, 1000.0, 0.2f);
        const auto second = test::makeSine (2, numSamples, sampleRate, 1050.0, 0.2f);
        for (int ch = 0; ch < 2; ++ch)
            signal.addFrom (ch, 0, second, ch, 0, numSamples);
        return signal;
    }

    /** Our state: half wet, everything else neutral, hosting TestGain with this fault. */
    juce::MemoryBlock halfWetHostingTestGain (const juce::PluginDescription& testGain, const juce::String& fault)
    {
        const auto hosted = test::testGainVst3State (hostedGain, latency, fault, faultBlock);
        const nlohmann::json block {
            "0.0.55",
            { "filterState", hosted.toBase64Encoding().toStdString(), "file_or_identifier", testGain.fileOrIdentifier.toStdString() },
            { "dry_wet", 0.5 },
        };
        const auto text = block.dump();
        return juce::MemoryBlock (text.data(), text.size());
    }

    juce::AudioBuffer<float> play (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
    {
        auto output = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, blockSize);
            instance.processBlock (block, midi);
        }
        return output;
    }

    float levelDb (const juce::AudioBuffer<float>& output, int fromBlock, int toBlock)
    {
        return juce::Decibels::gainToDecibels (test::rms (output, 0, fromBlock * blockSize, (toBlock - fromBlock) * blockSize));
    }

    class BuiltPluginFaults : public test::BuiltPluginHostingTestGain
    {
    protected:
        /** What a fresh instance, half wet with nothing hosted, gives for the input. */
        juce::AudioBuffer<float> unhosted (const juce::AudioBuffer<float>& input)
        {
            auto instance = plugin.create (sampleRate, blockSize);
            const std::string text = R"(["0.0.55",[],["dry_wet",0.5]])";
            plugin.setOurState (*instance, juce::MemoryBlock (text.data(), text.size()));
            return play (*instance, input);
        }

        /** An instance hosting TestGain with the fault, once TestGain plays in it at its latency. */
        std::unique_ptr<juce::AudioPluginInstance> createHosting (const juce::String& fault)
        {
            auto instance = plugin.create (sampleRate, blockSize);
            if (instance == nullptr)
                return nullptr;
            plugin.setOurState (*instance, halfWetHostingTestGain (testGain, fault));

            // Hosted: our latency has grown by TestGain's, and a 1 kHz sine (whole periods in its
            // latency, so alignment does not matter yet) comes out at the hosted level.
            const auto input = test::makeSine (2, blockSize, sampleRate, 1000.0, 0.2f);
            const auto inputDb = levelDb (input, 0, 1);
            juce::MidiBuffer midi;
            int steady = 0;
            const auto end = juce::Time::getMillisecondCounter() + 20000;
            while (steady < 20 && juce::Time::getMillisecondCounter() < end)
            {
                juce::AudioBuffer<float> block (input);
                instance->processBlock (block, midi);
                const auto hosted = std::abs (levelDb (block, 0, 1) - (inputDb + juce::Decibels::gainToDecibels (0.75f))) < 0.3f;
                steady = hosted && instance->getLatencySamples() == ourLatency + latency ? steady + 1 : 0;
                test::pumpMessages (1);
            }
            return steady >= 20 ? std::move (instance) : nullptr;
        }
    };
} // namespace

TEST_P (BuiltPluginFaults, ACrashOrAHangWhileItPlaysLeavesTheHostPlayingAtTheUnhostedLevelWithoutCombing)
{
    const auto input = twoTones (blocksPlayed * blockSize);
    const auto reference = unhosted (input);

    for (const auto* fault : { "crash", "hang" })
    {
        SCOPED_TRACE (fault);
        auto instance = createHosting (fault);
        ASSERT_NE (instance, nullptr);
        const auto reported = instance->getLatencySamples();

        // Blocks at the host's pace do not matter here: a hang is passed on after half a
        // block's time, a crash at once.
        const auto output = play (*instance, input);

        // From the fault on, the slot passes its input at TestGain's latency, so the half-wet
        // mix is whole again: what the effect gives without a hosted plug-in, later by that
        // latency. A misaligned mix would instead cancel the 1050 Hz tone.
        const auto offFromUnhosted = [&] (int block)
        {
            float worst = 0.0f;
            for (int i = block * blockSize; i < (block + 1) * blockSize; ++i)
                worst = juce::jmax (worst, std::abs (output.getSample (0, i) - reference.getSample (0, i - latency)));
            return worst;
        };

        // TestGain counts its blocks from its own start, so the fault's block is found in the
        // output: the first after which every block is the unhosted one.
        int faultAt = 1;
        while (faultAt < blocksPlayed && offFromUnhosted (faultAt) > 1.0e-3f)
            ++faultAt;
        ASSERT_GT (faultAt, 20);
        ASSERT_LT (faultAt, blocksPlayed - 60);
        for (int block = faultAt; block < blocksPlayed; ++block)
            ASSERT_LT (offFromUnhosted (block), 1.0e-3f) << "block " << block;

        // Before it, the plug-in played: half of the signal at TestGain's half gain.
        EXPECT_NEAR (levelDb (output, 20, faultAt - 2) - levelDb (reference, 20, faultAt - 2), juce::Decibels::gainToDecibels (0.75f), 0.2f);
        EXPECT_EQ (instance->getLatencySamples(), reported);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));
    }

}

INSTANTIATE_TEST_SUITE_P (HostSide, BuiltPluginFaults, ::testing::Values ("VST3", "LV2"));

} // namespace brantel
