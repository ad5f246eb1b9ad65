#pragma once

#include "PluginNonParameterState.h"
#include "PluginParameterState.h"
#include "foundation/DelayLine.h"
#include "foundation/PluginBase.h"
#include "foundation/PluginState.h"
#include "presets/PresetManager.h"

namespace brantel
{
class DryWetMixerProcessor;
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

    /** Recomputes the wet-path latency and applies it to the dry path, the bypass and the host. */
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
    Node::Ptr getHostedNode() const { return hostedNode; }

    /** Installs or clears the hosted plug-in's node handle; the caller then calls updateGraph. */
    void setHostedNode (Node::Ptr node) { hostedNode = std::move (node); }

private:
    static BusesProperties busLayout();

    juce::AudioBuffer<float> bypassBuffer;
    foundation::DelayLine bypassDelay { maximumBypassDelay };

    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<juce::AudioProcessorGraph> graph;
    Node::Ptr inputNode, outputNode;
    Node::Ptr preSpectrumNode, postSpectrumNode;
    Node::Ptr equalizerNode, deEqualizerNode;
    Node::Ptr oversamplingNode;
    Node::Ptr dryWetNode;
    Node::Ptr hostedNode;
    Node::Ptr postProcessorNode;

    // Typed views of the nodes the audio thread talks to, so no block has to cast.
    DryWetMixerProcessor* dryWetProcessor = nullptr;
    OversamplingProcessor* oversamplingProcessor = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace brantel
