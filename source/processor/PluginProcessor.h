#pragma once

#include "OffsetPlayHead.h"
#include "PluginNonParameterState.h"
#include "PluginParameterState.h"
#include "RenderChain.h"
#include "foundation/BlockDelayLine.h"
#include "foundation/MessageThreadTimer.h"
#include "foundation/PluginBase.h"
#include "foundation/PluginState.h"
#include "presets/PresetManager.h"

#include <mutex>
#include <thread>

namespace brantel
{
class DryWetMixerProcessor;
class PluginManager;
class OversamplingProcessor;

using PluginState = foundation::PluginStateImpl<PluginParameterState, PluginNonParameterState>;

/**
    The effect: owns the plug-in state, the processing graph and the latency-matched bypass.

    The graph is built, wired, prepared and released on the message thread only; a host that
    calls from another thread has the work queued there. The audio thread runs the graph's
    processors through a RenderChain that the message thread hands over whole, in pieces of
    at most the prepared block size.
*/
class PluginProcessor : public foundation::PluginBase<PluginState>
{
public:
    using Node = juce::AudioProcessorGraph::Node;

    /** Leads every state block and is written into every saved preset. */
    static inline const juce::String versionString { "0.0.55" };

    /** The bypass path's delay stops here; the reported latency does not. */
    static constexpr int maximumBypassDelay = 16384;

    /** How long switching the host's bypass crossfades between the effect and the delayed input. */
    static constexpr double hostBypassFadeSeconds = 0.01;

    /** How long the master switch fades the effect out into the delayed input, or back in. */
    static constexpr double masterFadeSeconds = 0.01;

    /** How often the message thread lets old chains go and passes latency changes on to the host. */
    static constexpr int housekeepingIntervalMs = 10;

    /**
        Deleted on another thread, the processor has the message thread tear down the graph and
        the hosted plug-in (whose own teardown needs that thread), waiting this long at most
        while that thread is busy elsewhere.
    */
    static constexpr int teardownWaitMs = 2000;

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override { return "Cinderhold"; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void reset() override;

    void processAudioBlock (juce::AudioBuffer<float>& buffer) override;

    /**
        The host's own bypass: the input delayed by the reported latency, from the first sample
        on. The effect keeps running behind it, so that switching either way is a short
        crossfade between two aligned signals.
    */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using foundation::PluginBase<PluginState>::processBlockBypassed;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Rewires the graph from the node handles and hands the audio thread the new chain. Message thread. */
    void updateGraph();

    /** The latency the host is told: oversampling plus the hosted plug-in's, as last published. */
    int getCurrentLatency() const noexcept;

    /** Tells a prepared processor's host the current latency when it changed. Any thread but the audio thread. */
    void updateLatencySamples();

    PluginParameterState& getParams() noexcept { return state.params; }
    PluginNonParameterState& getNonParams() noexcept { return state.nonParams; }
    /** Message thread; exists once the graph is built (at once when constructed there). */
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

    /** Installs or clears the hosted plug-in's node (already in the graph); the caller then calls updateGraph. Message thread. */
    void setHostedNode (Node::Ptr node);

    /**
        The hosted plug-in reported a new latency, from whatever thread it reports on. On the
        audio thread, inside a block, the chain that holds it takes the figure for the next
        block; the host hears of it from the message thread.
    */
    void hostedLatencyChanged (juce::AudioProcessor* source);

    PluginManager& getPluginManager() noexcept { return *pluginManager; }

    /**
        Runs the function on the message thread: at once when called there, otherwise queued
        there. Queued work never runs once the processor is being destroyed.
    */
    void callOnMessageThread (std::function<void()> function);

    /** Queues the function for the message thread even when called there, with the same guarantee. */
    void postToMessageThread (std::function<void()> function);

    /**
        Runs a function under the processor's lifetime: never once destruction has begun, and
        destruction waits for one that is running. For callbacks that other code queues.
    */
    class Lifetime
    {
    public:
        void run (const std::function<void()>& function);
        void end();

    private:
        std::recursive_mutex mutex;
        bool alive = true;
    };

    std::shared_ptr<Lifetime> getLifetime() const noexcept { return lifetime; }

private:
    struct OwnNodes;
    struct Leftovers;

    static BusesProperties busLayout();
    void buildGraph();
    void prepareGraph (double sampleRate, int blockSize, int generation);
    void releaseGraph();
    void publishChain();
    void refreshHostedLatency();
    void housekeeping();

    void renderBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;
    void renderPiece (RenderChain& chain, juce::AudioBuffer<float>& buffer, int start, int numSamples, float dryWet) noexcept;
    void runBypassLine (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    const std::shared_ptr<Lifetime> lifetime = std::make_shared<Lifetime>();

    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<PluginManager> pluginManager;
    foundation::BlockDelayLine bypassDelay { maximumBypassDelay };

    // Our nodes' processors exist from construction; the graph takes them over on the message thread.
    std::unique_ptr<OwnNodes> ownNodes;
    DryWetMixerProcessor* dryWetProcessor = nullptr;
    OversamplingProcessor* oversamplingProcessor = nullptr;
    int oversamplingLatency = 0;

    std::unique_ptr<juce::AudioProcessorGraph> graph;
    Node::Ptr inputNode, outputNode;
    Node::Ptr preSpectrumNode, postSpectrumNode;
    Node::Ptr equalizerNode, deEqualizerNode;
    Node::Ptr oversamplingNode;
    Node::Ptr dryWetNode;
    Node::Ptr hostedNode;
    Node::Ptr postProcessorNode;
    mutable juce::SpinLock hostedNodeLock;

    // Message thread: the settings the graph was last prepared with; -1 while it is not.
    int graphGeneration = -1;
    int graphBlockSize = 0;

    // Host side: every prepareToPlay and releaseResources starts a new generation, and a block
    // uses only a chain of the current one.
    std::atomic<int> settingsGeneration { 0 };

    RenderChainExchange chains;
    std::atomic<int> publishedHostedLatency { 0 };
    std::atomic<bool> hostedLatencyDirty { false };
    std::atomic<std::thread::id> renderingThread {};
    std::atomic<bool> resetRequested { false };
    foundation::ScopedConnection restoreConnection;
    foundation::MessageThreadTimer housekeepingTimer { [this] { housekeeping(); } };
    // The host hears of the latency from prepareToPlay to releaseResources only: before, it has
    // not asked yet (and it reads the figure on threads of its own).
    std::atomic<bool> latencyAnnounced { false };
    juce::CriticalSection announceLock;

    // Audio thread (and prepareToPlay, which never runs during a block).
    juce::AudioBuffer<float> workBuffer;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> hostBypassMix; // 1 = bypassed
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterOffMix;  // 1 = the master switch off
    bool fadesStartSettled = true;
    bool chainStopped = false; // off and faded out: the chain does not run
    OffsetPlayHead piecePlayHead;
    int audioLatency = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace brantel
