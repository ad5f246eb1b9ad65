#include "StageGraph.h"

#include "nodes/DeEqualizerProcessor.h"
#include "nodes/DryWetMixerProcessor.h"
#include "nodes/EqualizerProcessor.h"
#include "nodes/OversamplingProcessor.h"
#include "nodes/PostProcessor.h"
#include "nodes/SpectrumAnalyserProcessor.h"

namespace brantel
{
namespace
{
    using IOProcessor = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    using Stage = StageGraph::Stage;

    constexpr Stage signalOrder[] = { Stage::input, Stage::inputSpectrum, Stage::focus, Stage::saturation, Stage::hosted,
                                      Stage::unfocus, Stage::mix, Stage::outputGain, Stage::outputSpectrum, Stage::output };
    constexpr auto numStages = std::size (signalOrder);

    size_t indexOf (Stage stage) { return static_cast<size_t> (stage); }
} // namespace

/** Our processors until the graph takes them over, in the order of the stages. */
struct StageGraph::OwnProcessors
{
    explicit OwnProcessors (const PluginParameterState& params)
    {
        processors[indexOf (Stage::input)] = std::make_unique<IOProcessor> (IOProcessor::audioInputNode);
        processors[indexOf (Stage::inputSpectrum)] = std::make_unique<SpectrumAnalyserProcessor>();
        processors[indexOf (Stage::focus)] = std::make_unique<EqualizerProcessor> (params);
        processors[indexOf (Stage::saturation)] = std::make_unique<OversamplingProcessor> (params);
        processors[indexOf (Stage::unfocus)] = std::make_unique<DeEqualizerProcessor> (params);
        processors[indexOf (Stage::mix)] = std::make_unique<DryWetMixerProcessor>();
        processors[indexOf (Stage::outputGain)] = std::make_unique<PostProcessor> (params);
        processors[indexOf (Stage::outputSpectrum)] = std::make_unique<SpectrumAnalyserProcessor>();
        processors[indexOf (Stage::output)] = std::make_unique<IOProcessor> (IOProcessor::audioOutputNode);
    }

    template <typename Processor>
    Processor* get (Stage stage) const
    {
        return static_cast<Processor*> (processors[indexOf (stage)].get());
    }

    std::array<std::unique_ptr<juce::AudioProcessor>, numStages> processors;
};

StageGraph::StageGraph (const PluginParameterState& params)
    : ownProcessors (std::make_unique<OwnProcessors> (params)),
      mix (ownProcessors->get<DryWetMixerProcessor> (Stage::mix)),
      inputSpectrum (ownProcessors->get<SpectrumAnalyserProcessor> (Stage::inputSpectrum)),
      outputSpectrum (ownProcessors->get<SpectrumAnalyserProcessor> (Stage::outputSpectrum)),
      saturationLatency (static_cast<int> (ownProcessors->get<OversamplingProcessor> (Stage::saturation)->getOversampler().getLatencyInSamples())),
      stageNodes (numStages)
{
}

StageGraph::~StageGraph()
{
    // The hosted plug-in first, then the stages from the output back, then the graph.
    setHostedNode (nullptr);
    for (auto it = stageNodes.rbegin(); it != stageNodes.rend(); ++it)
        *it = nullptr;
    ownProcessors.reset();
    graph.reset();
}

void StageGraph::build()
{
    JUCE_ASSERT_MESSAGE_THREAD
    graph = std::make_unique<juce::AudioProcessorGraph>();
    graph->enableAllBuses();
    graph->clear();

    for (const auto stage : signalOrder)
        if (auto& processor = ownProcessors->processors[indexOf (stage)]; processor != nullptr)
            stageNodes[indexOf (stage)] = graph->addNode (std::move (processor));

    rewire();
}

StageGraph::Node::Ptr StageGraph::getNode (Stage stage) const
{
    return stage == Stage::hosted ? getHostedNode() : stageNodes[indexOf (stage)];
}

StageGraph::Node::Ptr StageGraph::getHostedNode() const
{
    const juce::SpinLock::ScopedLockType lock (hostedNodeLock);
    return hostedNode;
}

void StageGraph::setHostedNode (Node::Ptr node)
{
    const juce::SpinLock::ScopedLockType lock (hostedNodeLock);
    hostedNode = std::move (node);
}

std::vector<StageGraph::Node::Ptr> StageGraph::nodesInOrder() const
{
    std::vector<Node::Ptr> nodes;
    for (const auto stage : signalOrder)
        if (auto node = getNode (stage); node != nullptr)
            nodes.push_back (std::move (node));
    return nodes;
}

void StageGraph::rewire()
{
    JUCE_ASSERT_MESSAGE_THREAD
    using UpdateKind = juce::AudioProcessorGraph::UpdateKind;

    for (const auto& c : graph->getConnections())
        graph->removeConnection (c, UpdateKind::async);

    // A hosted plug-in is prepared before it joins the graph, and the graph prepares new nodes
    // itself.
    const auto nodes = nodesInOrder();
    for (int channel = 0; channel < numChannels; ++channel)
        for (size_t i = 0; i + 1 < nodes.size(); ++i)
            graph->addConnection ({ { nodes[i]->nodeID, channel }, { nodes[i + 1]->nodeID, channel } }, UpdateKind::async);

    // Only where a bus is off: re-applying a layout writes channel counts that a running
    // block is reading. The graph sets up its own input and output nodes, and the hosted
    // plug-in keeps the layout it was given.
    const auto hosted = getHostedNode();
    for (auto* node : graph->getNodes())
    {
        if (node == hosted.get() || node == stageNodes[indexOf (Stage::input)].get() || node == stageNodes[indexOf (Stage::output)].get())
            continue;

        auto* processor = node->getProcessor();
        bool allEnabled = true;
        for (const auto isInput : { true, false })
            for (int i = 0; i < processor->getBusCount (isInput); ++i)
                allEnabled = allEnabled && processor->getBus (isInput, i)->isEnabled();

        if (! allEnabled)
            processor->enableAllBuses();
    }

    // A refused connection (a mono hosted plug-in's channel 1) stays missing; the last change
    // rebuilds at once, so the graph has prepared any new node before a chain is made.
    graph->removeIllegalConnections (UpdateKind::sync);
}

std::unique_ptr<RenderChain> StageGraph::makeRenderChain (int blockSize, int settingsGeneration) const
{
    auto nodes = nodesInOrder();
    // The graph's own input and output stand for the block itself.
    nodes.erase (nodes.begin());
    nodes.pop_back();
    return std::make_unique<RenderChain> (std::move (nodes), getHostedNode(), blockSize, settingsGeneration);
}

} // namespace brantel
