#pragma once

#include "PluginParameterState.h"
#include "RenderChain.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace brantel
{
class DryWetMixerProcessor;
class OversamplingProcessor;
class SpectrumAnalyserProcessor;

/**
    The effect's stages in the order the signal passes them, written down once: the graph is
    wired from it, and the render chain the audio thread runs is made from it. Owns the graph,
    our nodes and the slot of the hosted plug-in.

    Our processors exist from construction; the graph takes them over in build(), on the message
    thread, as every other change to the graph happens there.
*/
class StageGraph
{
public:
    using Node = juce::AudioProcessorGraph::Node;

    enum class Stage
    {
        input,
        inputSpectrum,
        focus,
        saturation,
        hosted, // the hosted plug-in's slot, left out while it is empty
        unfocus,
        mix,
        outputGain,
        outputSpectrum,
        output
    };

    static constexpr int numChannels = 2;

    explicit StageGraph (const PluginParameterState& params);
    ~StageGraph();

    /** Message thread: makes the graph, with every stage but the hosted one in it, and wires it. */
    void build();

    /** Message thread; exists once built. */
    juce::AudioProcessorGraph& getGraph() noexcept { return *graph; }
    bool isBuilt() const noexcept { return graph != nullptr; }

    /** A stage's node; nullptr before build(), or for an empty hosted slot. Message thread, or any for the hosted one. */
    Node::Ptr getNode (Stage stage) const;

    /** The hosted plug-in's node, or nullptr. Any thread but the audio thread. */
    Node::Ptr getHostedNode() const;

    /** Fills or empties the slot with a node already in the graph; rewire() then takes it in. Message thread. */
    void setHostedNode (Node::Ptr node);

    /** Message thread: the graph's connections made anew from the signal order. */
    void rewire();

    /** Message thread: the chain for the audio thread, every node prepared for blocks of up to blockSize. */
    std::unique_ptr<RenderChain> makeRenderChain (int blockSize, int settingsGeneration) const;

    /** Our processors, which live as long as the chain; the audio thread reaches them directly. */
    DryWetMixerProcessor& getMix() noexcept { return *mix; }
    SpectrumAnalyserProcessor& getInputSpectrum() noexcept { return *inputSpectrum; }
    SpectrumAnalyserProcessor& getOutputSpectrum() noexcept { return *outputSpectrum; }

    /** The saturation stage's latency in samples, fixed from construction. */
    int getSaturationLatency() const noexcept { return saturationLatency; }

private:
    struct OwnProcessors;

    /** Every filled stage's node in signal order, the input and output among them. */
    std::vector<Node::Ptr> nodesInOrder() const;

    std::unique_ptr<OwnProcessors> ownProcessors;
    DryWetMixerProcessor* mix = nullptr;
    SpectrumAnalyserProcessor* inputSpectrum = nullptr;
    SpectrumAnalyserProcessor* outputSpectrum = nullptr;
    int saturationLatency = 0;

    std::unique_ptr<juce::AudioProcessorGraph> graph;
    std::vector<Node::Ptr> stageNodes; // indexed by Stage; the hosted one stays empty here
    Node::Ptr hostedNode;
    mutable juce::SpinLock hostedNodeLock;

    JUCE_DECLARE_NON_COPYABLE (StageGraph)
};

} // namespace brantel
