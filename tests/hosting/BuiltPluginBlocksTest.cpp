/*
 * Feeds noise through the built plug-in, loaded as VST3 and as LV2, in blocks of different sizes,
 * and checks the output sample by sample. One test keeps the plug-in bypassed and expects the
 * input back, shifted by the reported latency. The other renders the same noise once per block
 * size and compares the results with each other. Both overwrite a copy of the input block by block
 * and release the instance's resources only when the whole buffer has gone through.
 */
#include "BuiltPlugin.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;

    /** Our own built plug-in, loaded and prepared the way a host does. */
    std::unique_ptr<juce::AudioPluginInstance> loadBuilt (const juce::String& formatName, int blockSize)
    {
        return test::BuiltPlugin (formatName).create (sampleRate, blockSize);
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* p : instance.getParameters())
            if (p->getName (100) == name)
                return p;
        return nullptr;
    }

    struct FormatAndBlock
    {
        const char* format;
        int blockSize;
    };

    // Runs once for each pair of format and block size. A block of 1 is the smallest a host can
    // send, and 37 is no power of two and does not divide the test's 8000 samples.
    class HostBypassThroughTheBuiltPlugin : public ::testing::TestWithParam<FormatAndBlock>
    {
    };
} // namespace

TEST_P (HostBypassThroughTheBuiltPlugin, IsTheInputDelayedByTheReportedLatencyFromTheFirstSample)
{
    const auto [formatName, blockSize] = GetParam();
    auto instance = loadBuilt (formatName, blockSize);
    ASSERT_NE (instance, nullptr);

    // The session was saved with the effect bypassed: the host's bypass is on before any block.
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);

    const auto input = test::makeNoise (2, 8000, 0.5f, 21);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        // The block refers to the channels of output from start on, so the result lands in output
        // without a copy. The last block is cut to what is left: at 37 samples a block, 216 blocks
        // cover 7992 samples and the last one holds 8.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, output.getNumSamples() - start));
        instance->processBlockBypassed (block, midi);
    }

    const auto latency = instance->getLatencySamples();
    EXPECT_EQ (latency, 49);
    float worst = 0.0f;
    // With a latency of 49, samples 0 to 48 must be silent and sample 49 must equal input sample
    // 0. The difference allowed is exactly zero, so even a tiny gain change or a fade at the start
    // fails.
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < output.getNumSamples(); ++n)
            worst = juce::jmax (worst, std::abs (output.getSample (ch, n) - (n >= latency ? input.getSample (ch, n - latency) : 0.0f)));
    EXPECT_EQ (worst, 0.0f);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (BuiltPluginFormats,
                          HostBypassThroughTheBuiltPlugin,
                          ::testing::Values (FormatAndBlock { "VST3", 1 }, FormatAndBlock { "VST3", 37 }, FormatAndBlock { "VST3", 512 },
                                             FormatAndBlock { "LV2", 1 }, FormatAndBlock { "LV2", 37 }, FormatAndBlock { "LV2", 512 }),
                          [] (const auto& info) { return std::string (info.param.format) + "_" + std::to_string (info.param.blockSize); });

TEST (BuiltPluginFormats, Lv2BlocksLargerThanPreparedSoundLikePreparedSizeBlocks)
{
    // An LV2 host without a block bound may run 2048 or 4096 samples at once after a 512
    // preparation; the output must be what 512-sample blocks give.
    const auto input = test::makeNoise (2, 4096 * 6, 0.5f, 8);
    auto render = [&] (int hostBlock)
    {
        auto instance = loadBuilt ("LV2", 512);
        // The lambda returns a buffer, so it cannot use a fatal assertion; the empty buffer fails
        // the length check in the caller instead.
        if (instance == nullptr)
            return juce::AudioBuffer<float>();
        // Output gain +6 dB (0.6 of -30 ... 30), so the wet path is not the identity either.
        if (auto* gain = findParameter (*instance, "Output Gain"))
            gain->setValueNotifyingHost (0.6f);
        test::pumpMessages (20);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += hostBlock)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (hostBlock, output.getNumSamples() - start));
            instance->processBlock (block, midi);
        }
        instance->releaseResources();
        return output;
    };

    const auto reference = render (512);
    ASSERT_EQ (reference.getNumSamples(), input.getNumSamples());
    // Two silent renders would also match, so the reference must be clearly audible before it is
    // compared.
    ASSERT_GT (test::rms (reference, 0, 4096, 4096), 0.1f);
    // The input is 24576 samples long, which is 48 blocks of 512, 12 of 2048 or 6 of 4096, so no
    // render ends on a short block.
    for (const auto hostBlock : { 2048, 4096 })
    {
        SCOPED_TRACE (hostBlock);
        const auto output = render (hostBlock);
        ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < output.getNumSamples(); ++n)
                worst = juce::jmax (worst, std::abs (output.getSample (ch, n) - reference.getSample (ch, n)));
        EXPECT_LT (worst, 1.0e-6f);
    }
}

} // namespace brantel
