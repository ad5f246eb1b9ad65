#pragma once

#include "PluginNonParameterState.h"
#include "PluginParameterState.h"
#include "foundation/BlockDelayLine.h"
#include "foundation/PluginBase.h"
#include "foundation/PluginState.h"
#include "presets/PresetManager.h"

namespace brantel
{
class DryWetMixerProcessor;
class PluginManager;
class OversamplingProcessor;

using PluginState = foundation::PluginStateImpl<PluginParameterState, PluginNonParameterState>;

/** The effect: owns the plug-in state, the processing graph and the latency-matched bypass. */
class PluginProcessor : public foundation::PluginBase<PluginState>
{
public:
    using Node = juce::AudioProcessorGraph::Node;

    /** Leads every state block and is written into every saved preset. */
    static inline const juce::String versionString { "0.0.55" };

    /** The bypass path's delay stops here; the reported latency does not. */
    static constexpr int maximumBypassDelay = 16384;

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override { return "Cinderhold"; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;

    void processAudioBlock (juce::AudioBuffer<float>& buffer) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using foundation::PluginBase<PluginState>::processBlockBypassed;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Rebuilds every connection of the graph from the node handles. Message thread. */
    void updateGraph();

    /** The wet-path latency as the next block will apply it: oversampling plus hosted plug-in. */
    int getCurrentLatency() const noexcept { return computeLatency(); }

    /** Reports the wet-path latency (oversampling plus hosted plug-in) to the host. Any thread. */
    void updateLatencySamples();

    PluginParameterState& getParams() noexcept { return state.params; }
    PluginNonParameterState& getNonParams() noexcept { return state.nonParams; }
    juce::AudioProcessorGraph& getGraph() noexcept { return *graph; }
    PresetManager& getPresetManager() noexcept { return *presetManager; }

    Node::Ptr getInputNode() const { return inputNode; }
    Node::Ptr getOutputNode() const { return outputNode; }
    Node::Ptr getPreSpectrumNode() const { return preSpectrumNode; }
    Node::Ptr getPostSpectrumNode() const { return postSpectrumNode; }
    Node::Ptr getEqualizerNode() const { return equalizerNode; }
    Node::Ptr getDeEqualizerNode() const { return deEqualizerNode; }
    Node::Ptr getOversamplingNode() const { return oversamplingNode; }
    Node::Ptr getDryWetNode() const { return dryWetNode; }
    Node::Ptr getPostProcessorNode() const { return postProcessorNode; }
    /** The hosted plug-in's node, or nullptr. Any thread but the audio thread. */
    Node::Ptr getHostedNode() const;

    /** Installs or clears the hosted plug-in's node and its latency; the caller then calls updateGraph. */
    void setHostedNode (Node::Ptr node, int latencySamples);

    /** A latency reported by the hosted plug-in, from whatever thread it reports on. */
    void setHostedLatency (int latencySamples);

    PluginManager& getPluginManager() noexcept { return *pluginManager; }

private:
    static BusesProperties busLayout();
    void callGraphOnMessageThread (std::function<void()> change);
    void buildGraph();
    int computeLatency() const noexcept;

    /** Audio thread, every block: the dry path and the bypass follow the latency, and the host hears of a change. */
    void applyLatency() noexcept;

    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<PluginManager> pluginManager;
    foundation::BlockDelayLine bypassDelay { maximumBypassDelay };

    std::unique_ptr<juce::AudioProcessorGraph> graph;
    Node::Ptr inputNode, outputNode;
    Node::Ptr preSpectrumNode, postSpectrumNode;
    Node::Ptr equalizerNode, deEqualizerNode;
    Node::Ptr oversamplingNode;
    Node::Ptr dryWetNode;
    Node::Ptr hostedNode;
    Node::Ptr postProcessorNode;

    // The audio thread never touches hostedNode: it reads the hosted latency from here.
    std::atomic<int> hostedLatency { 0 };
    std::atomic<bool> prepared { false };
    mutable juce::SpinLock hostedNodeLock;

    // Typed views of the nodes the audio thread talks to, so no block has to cast.
    DryWetMixerProcessor* dryWetProcessor = nullptr;
    OversamplingProcessor* oversamplingProcessor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace brantel
