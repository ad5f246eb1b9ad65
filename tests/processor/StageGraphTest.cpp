#include "processor/StageGraph.h"

#include "PluginInstanceStub.h"
#include "TestUtils.h"
#include "processor/nodes/DryWetMixerProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace brantel
{
TEST (StageGraph, GraphIsTheFixedChainAndRewiresIdempotently)
{
    PluginParameterState params;
    StageGraph stageGraph { params };
    stageGraph.build();
    auto& graph = stageGraph.getGraph();
    EXPECT_EQ (graph.getNumNodes(), 9);

    using Stage = StageGraph::Stage;
    const std::pair<Stage, juce::String> stages[] {
        { Stage::input, "Audio Input" }, { Stage::inputSpectrum, "Spectrum Analyser" }, { Stage::focus, "Equalizer" },
        { Stage::saturation, "Oversampling" }, { Stage::unfocus, "DeEqualizer" }, { Stage::mix, "DryWetMixer" },
        { Stage::outputGain, "PostProcessor" }, { Stage::outputSpectrum, "Spectrum Analyser" }, { Stage::output, "Audio Output" },
    };
    std::vector<StageGraph::Node::Ptr> chain;
    for (const auto& [stage, name] : stages)
    {
        chain.push_back (stageGraph.getNode (stage));
        ASSERT_NE (chain.back(), nullptr);
        EXPECT_EQ (chain.back()->getProcessor()->getName(), name);
    }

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
    stageGraph.rewire();
    stageGraph.rewire();
    EXPECT_EQ (graph.getConnections().size(), 16u);
    EXPECT_EQ (actual(), expected);
}

namespace
{
    using Stage = StageGraph::Stage;
    using Connection = std::tuple<juce::uint32, int, juce::uint32, int>;

    // Every stage but the graph's own input and output, which stand for the block itself.
    const Stage ownStagesInOrder[] { Stage::inputSpectrum, Stage::focus, Stage::saturation, Stage::unfocus,
                                     Stage::mix, Stage::outputGain, Stage::outputSpectrum };

    std::set<Connection> connectionsOf (const juce::AudioProcessorGraph& graph)
    {
        std::set<Connection> s;
        for (const auto& c : graph.getConnections())
            s.insert ({ c.source.nodeID.uid, c.source.channelIndex, c.destination.nodeID.uid, c.destination.channelIndex });
        return s;
    }

    /** Each node's channels into the next one's, as far as both have the channel. */
    std::set<Connection> serialConnections (const std::vector<StageGraph::Node::Ptr>& nodes)
    {
        std::set<Connection> s;
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            for (int ch = 0; ch < StageGraph::numChannels; ++ch)
                if (ch < nodes[i]->getProcessor()->getTotalNumOutputChannels() && ch < nodes[i + 1]->getProcessor()->getTotalNumInputChannels())
                    s.insert ({ nodes[i]->nodeID.uid, ch, nodes[i + 1]->nodeID.uid, ch });
        return s;
    }

    enum class Hosted
    {
        none,
        inTheGraphOnly, // added to the graph, the slot left empty
        stereo,
        mono
    };

    struct HostedSlot : ::testing::TestWithParam<Hosted>
    {
    };

    /** A hosted plug-in of the given width that reports a latency of its own. */
    struct LatePlugin : test::PluginInstanceStub
    {
        explicit LatePlugin (const juce::AudioChannelSet& set)
            : PluginInstanceStub (BusesProperties().withInput ("Input", set, true).withOutput ("Output", set, true))
        {
            setLatencySamples (123);
        }
    };

    const char* const hostedNames[] { "None", "InTheGraphOnly", "Stereo", "Mono" };

    void PrintTo (Hosted hosted, std::ostream* os) { *os << hostedNames[static_cast<int> (hosted)]; }

    std::string nameOf (const ::testing::TestParamInfo<Hosted>& info) { return hostedNames[static_cast<int> (info.param)]; }
} // namespace

// The graph's wiring and the chain the audio thread runs both follow the signal order: the
// hosted plug-in sits between the saturation and the de-equaliser when the slot holds it, and
// nowhere when it does not, however often the graph is rewired.
TEST_P (HostedSlot, GraphAndChainFollowTheSignalOrder)
{
    PluginParameterState params;
    StageGraph stages { params };
    stages.build();
    auto& graph = stages.getGraph();

    StageGraph::Node::Ptr hosted;
    if (GetParam() != Hosted::none)
        hosted = graph.addNode (std::make_unique<LatePlugin> (GetParam() == Hosted::mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo()));
    const auto inSlot = GetParam() == Hosted::stereo || GetParam() == Hosted::mono;
    if (inSlot)
        stages.setHostedNode (hosted);

    EXPECT_EQ (stages.getHostedNode(), inSlot ? hosted : nullptr);
    EXPECT_EQ (stages.getNode (Stage::hosted), inSlot ? hosted : nullptr);

    std::vector<StageGraph::Node::Ptr> expectedChain;
    for (const auto stage : ownStagesInOrder)
    {
        expectedChain.push_back (stages.getNode (stage));
        if (stage == Stage::saturation && inSlot)
            expectedChain.push_back (hosted);
    }
    auto expectedWiring = expectedChain;
    expectedWiring.insert (expectedWiring.begin(), stages.getNode (Stage::input));
    expectedWiring.push_back (stages.getNode (Stage::output));

    for (int rewiring = 0; rewiring < 2; ++rewiring)
    {
        SCOPED_TRACE (rewiring);
        stages.rewire();
        // A mono plug-in's channel 1 cannot be connected, and stays unconnected.
        EXPECT_EQ (connectionsOf (graph), serialConnections (expectedWiring));
        EXPECT_EQ (graph.getConnections().size(), inSlot && GetParam() != Hosted::mono ? 18u : 16u);

        const auto chain = stages.makeRenderChain (256, 5);
        EXPECT_EQ (chain->nodes, expectedChain);
        EXPECT_EQ (chain->hosted, inSlot ? hosted->getProcessor() : nullptr);
        EXPECT_EQ (chain->getHostedLatency(), inSlot ? 123 : 0);
    }

    // Emptied again, the slot leaves the fixed chain, whatever is still in the graph.
    stages.setHostedNode (nullptr);
    stages.rewire();
    std::vector<StageGraph::Node::Ptr> fixed;
    for (const auto stage : ownStagesInOrder)
        fixed.push_back (stages.getNode (stage));
    EXPECT_EQ (stages.makeRenderChain (256, 6)->nodes, fixed);
    fixed.insert (fixed.begin(), stages.getNode (Stage::input));
    fixed.push_back (stages.getNode (Stage::output));
    EXPECT_EQ (connectionsOf (graph), serialConnections (fixed));
}

INSTANTIATE_TEST_SUITE_P (StageGraph, HostedSlot, ::testing::Values (Hosted::none, Hosted::inTheGraphOnly, Hosted::stereo, Hosted::mono), nameOf);

TEST (StageGraph, MakesTheChainForTheBlockSizeAndGenerationAsked)
{
    PluginParameterState params;
    StageGraph stages { params };
    EXPECT_FALSE (stages.isBuilt());
    for (const auto stage : ownStagesInOrder)
        EXPECT_EQ (stages.getNode (stage), nullptr);

    stages.build();
    EXPECT_TRUE (stages.isBuilt());

    // A block size of nothing still makes a chain that takes a sample at a time.
    for (const auto [blockSize, generation, expectedBlockSize] : { std::tuple { 256, 1, 256 }, { 1, 7, 1 }, { 4096, 0, 4096 }, { 0, 3, 1 } })
    {
        SCOPED_TRACE (blockSize);
        const auto chain = stages.makeRenderChain (blockSize, generation);
        EXPECT_EQ (chain->blockSize, expectedBlockSize);
        EXPECT_EQ (chain->generation, generation);
    }
}

namespace
{
    /** A hosted plug-in that triples its input: placed before the saturation it would sound otherwise. */
    struct TriplingPlugin : test::PluginInstanceStub
    {
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (3.0f); }
    };
} // namespace

// The chain runs the very stages the graph would run through its wiring, in the same order: the
// graph rendering its connections and the chain give the same samples.
TEST (StageGraph, TheChainSoundsAsTheWiredGraph)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    PluginParameterState params;
    test::setParam (*params.harmonicOnOff, 1.0f);
    test::setParam (*params.saturationType, 3.0f);
    test::setParam (*params.gritSaturator, 12.0f);
    test::setParam (*params.focusBand().gain, 6.0f);

    StageGraph rendered { params }, chained { params };
    for (auto* stages : { &rendered, &chained })
    {
        stages->build();
        stages->setHostedNode (stages->getGraph().addNode (std::make_unique<TriplingPlugin>()));
        stages->rewire();
        stages->getGraph().prepareToPlay (rate, blockSize);
        auto& mixer = stages->getMix().getMixer();
        mixer.setWetMixProportion (0.5f);
        mixer.setWetLatency (static_cast<float> (stages->getSaturationLatency()));
    }
    EXPECT_GT (chained.getSaturationLatency(), 0);
    EXPECT_EQ (chained.getNode (Stage::saturation)->getProcessor()->getLatencySamples(), chained.getSaturationLatency());
    const auto chain = chained.makeRenderChain (blockSize, 0);

    const auto input = test::makeSine (2, 40 * blockSize, rate, 220.0, 0.5f);
    auto viaGraph = input, viaChain = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> a (viaGraph.getArrayOfWritePointers(), 2, start, blockSize);
        juce::AudioBuffer<float> b (viaChain.getArrayOfWritePointers(), 2, start, blockSize);
        rendered.getMix().getMixer().pushDrySamples (juce::dsp::AudioBlock<const float> (a));
        chained.getMix().getMixer().pushDrySamples (juce::dsp::AudioBlock<const float> (b));
        rendered.getGraph().processBlock (a, midi);
        chain->process (b.getArrayOfWritePointers(), blockSize, nullptr);
    }

    // Neither silence nor the input: the stages were at work.
    float change = 0.0f;
    for (int n = 0; n < input.getNumSamples(); ++n)
        change = juce::jmax (change, std::abs (viaChain.getSample (0, n) - input.getSample (0, n)));
    EXPECT_GT (change, 0.1f);
    EXPECT_GT (test::rms (viaChain, 0, 20 * blockSize, 20 * blockSize), 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < input.getNumSamples(); ++n)
            ASSERT_EQ (viaChain.getSample (ch, n), viaGraph.getSample (ch, n)) << "channel " << ch << ", sample " << n;
}

} // namespace brantel
