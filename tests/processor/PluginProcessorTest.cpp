#include "AllocationCounter.h"
#include "TestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;

    /** A prepared processor whose latency has been computed by a first (silent) block. */
    std::unique_ptr<PluginProcessor> makePrepared (int blockSize, double rate = sampleRate)
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor->processBlock (silence, midi);
        return processor;
    }

    /** Largest |out[n] - in[n - delay]| over [from, end). */
    float maxDelayedError (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int from)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int n = juce::jmax (from, delay); n < out.getNumSamples(); ++n)
                worst = juce::jmax (worst, std::abs (out.getSample (ch, n) - in.getSample (ch, n - delay)));
        return worst;
    }
} // namespace

class BypassAtBlockSize : public ::testing::TestWithParam<int>
{
};

TEST_P (BypassAtBlockSize, OutputIsInputDelayedByReportedLatency)
{
    const auto blockSize = GetParam();
    auto processor = makePrepared (blockSize);
    test::setParam (*processor->getParams().focusBand().onOff, 0.0f);

    const auto input = test::makeNoise (2, 9000);
    const auto output = test::processInBlocks (*processor, input, blockSize);
    const auto latency = processor->getLatencySamples();

    EXPECT_EQ (maxDelayedError (input, output, latency, 0), 0.0f);
}

TEST_P (BypassAtBlockSize, SwitchingOffMidStreamContinuesWithoutGap)
{
    const auto blockSize = GetParam();
    auto processor = makePrepared (blockSize);
    test::setParam (*processor->getParams().dryWet, 0.0f); // the dry path is the exact delayed input

    const auto input = test::makeNoise (2, 12000, 0.5f, 7);
    const auto switchAt = (8000 / blockSize) * blockSize;

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        if (start == switchAt)
            test::setParam (*processor->getParams().focusBand().onOff, 0.0f);
        const auto n = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        processor->processBlock (block, midi);
    }

    // From the switch on, every sample is the input from exactly `latency` samples before,
    // including the first samples, which come from the history kept while processing.
    EXPECT_EQ (maxDelayedError (input, output, processor->getLatencySamples(), switchAt), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (PluginProcessor, BypassAtBlockSize, ::testing::Values (1, 37, 512));

TEST (PluginProcessor, DryOnlyMixIsTheLatencyAlignedInput)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto processor = makePrepared (512, rate);
        test::setParam (*processor->getParams().dryWet, 0.0f);

        const auto input = test::makeNoise (2, static_cast<int> (rate * 0.3));
        const auto output = test::processInBlocks (*processor, input, 512);

        // Skip the 50 ms output fade-in and mix ramps.
        EXPECT_LT (maxDelayedError (input, output, processor->getLatencySamples(), static_cast<int> (rate * 0.12)), 1.0e-6f);
    }
}

TEST (PluginProcessor, OutputGainExtremes)
{
    for (const auto [dB, expectedGain] : { std::pair { -30.0f, 0.0316228f }, { 30.0f, 31.622776f }, { 0.0f, 1.0f } })
    {
        SCOPED_TRACE (dB);
        auto processor = makePrepared (256);
        test::setParam (*processor->getParams().dryWet, 0.0f);
        test::setParam (*processor->getParams().outputGain, dB);

        const auto input = test::makeSine (2, 24000, sampleRate, 1000.0, 0.01f);
        const auto output = test::processInBlocks (*processor, input, 256);

        const auto from = 12000;
        const auto ratio = test::rms (output, 0, from, 12000) / test::rms (input, 0, from, 12000);
        EXPECT_NEAR (ratio, expectedGain, expectedGain * 1.0e-3f);
    }
}

TEST (PluginProcessor, OutputGainGlidesLinearlyOver50ms)
{
    auto processor = makePrepared (480);
    test::setParam (*processor->getParams().dryWet, 0.0f);

    juce::AudioBuffer<float> dc (2, 9600);
    std::fill (dc.getWritePointer (0), dc.getWritePointer (0) + 9600, 1.0f);
    std::fill (dc.getWritePointer (1), dc.getWritePointer (1) + 9600, 1.0f);
    test::processInBlocks (*processor, dc, 480); // settle the fade-in and the dry delay

    test::setParam (*processor->getParams().outputGain, -6.0f);
    const auto output = test::processInBlocks (*processor, dc, 480);
    const auto target = juce::Decibels::decibelsToGain (-6.0f);

    // 2400 steps at 48 kHz: halfway through, halfway there; afterwards, there.
    EXPECT_NEAR (output.getSample (0, 1199), 1.0f + (target - 1.0f) * 1200.0f / 2400.0f, 1.0e-4f);
    EXPECT_NEAR (output.getSample (0, 2399), target, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 5000), target, 1.0e-6f);
}

TEST (PluginProcessor, BusLayouts)
{
    PluginProcessor processor;
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

TEST (PluginProcessor, MonoLayoutProcesses)
{
    PluginProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));

    processor.prepareToPlay (sampleRate, 128);
    test::setParam (*processor.getParams().dryWet, 0.0f);
    const auto input = test::makeSine (1, 24000, sampleRate, 440.0);
    const auto output = test::processInBlocks (processor, input, 128);
    EXPECT_LT (maxDelayedError (input, output, processor.getLatencySamples(), 12000), 1.0e-6f);
}

TEST (PluginProcessor, GraphIsTheFixedChainAndRewiresIdempotently)
{
    PluginProcessor processor;
    auto& graph = processor.getGraph();
    EXPECT_EQ (graph.getNumNodes(), 9);

    const std::vector<PluginProcessor::Node::Ptr> chain {
        processor.getInputNode(), processor.getPreSpectrumNode(), processor.getEqualizerNode(),
        processor.getOversamplingNode(), processor.getDeEqualizerNode(), processor.getDryWetNode(),
        processor.getPostProcessorNode(), processor.getPostSpectrumNode(), processor.getOutputNode(),
    };

    auto expected = std::set<std::tuple<juce::uint32, int, juce::uint32, int>>();
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            expected.insert ({ chain[i]->nodeID.uid, ch, chain[i + 1]->nodeID.uid, ch });

    auto actual = [&graph]
    {
        std::set<std::tuple<juce::uint32, int, juce::uint32, int>> s;
        for (const auto& c : graph.getConnections())
            s.insert ({ c.source.nodeID.uid, c.source.channelIndex, c.destination.nodeID.uid, c.destination.channelIndex });
        return s;
    };

    EXPECT_EQ (actual(), expected);
    processor.updateGraph();
    processor.updateGraph();
    EXPECT_EQ (graph.getConnections().size(), 16u);
    EXPECT_EQ (actual(), expected);
}

TEST (PluginProcessor, ProgramsAreOneUnnamedProgram)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
}

TEST (PluginProcessor, AudioThreadDoesNotAllocate)
{
    for (const auto blockSize : { 1, 37, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        auto processor = makePrepared (blockSize);
        auto buffer = test::makeNoise (2, blockSize);
        juce::MidiBuffer midi;

        test::setParam (*processor->getParams().harmonicOnOff, 1.0f);
        test::setParam (*processor->getParams().saturationType, 1.0f);
        test::setParam (*processor->getParams().autoGainOnOff, 1.0f);
        test::setParam (*processor->getParams().focusBand().gain, 6.0f);

        test::ScopedAllocationCounter allocations;
        for (int i = 0; i < 8; ++i)
        {
            if (i == 4)
                test::setParam (*processor->getParams().focusBand().onOff, 0.0f);
            processor->processBlock (buffer, midi);
        }
        EXPECT_EQ (allocations.count(), 0u);
    }
}

TEST (PluginProcessor, LatencyChangeIsAnnouncedOnlyWhenItChanges)
{
    struct Counter : juce::AudioProcessorListener
    {
        int latencyChanges = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& d) override { latencyChanges += d.latencyChanged ? 1 : 0; }
    } counter;

    PluginProcessor processor;
    processor.addListener (&counter);
    processor.prepareToPlay (sampleRate, 64);
    const auto input = test::makeNoise (2, 64 * 50);
    test::processInBlocks (processor, input, 64);
    EXPECT_LE (counter.latencyChanges, 1);
    processor.removeListener (&counter);
}

} // namespace brantel
