#include "processor/StageGraph.h"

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

} // namespace brantel
