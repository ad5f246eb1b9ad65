#pragma once

#include "EditHistory.h"
#include "OffsetPlayHead.h"
#include "PluginNonParameterState.h"
#include "PluginParameterState.h"
#include "RenderChain.h"
#include "SignalChain.h"
#include "dsp/LatencyMatchedBypass.h"
#include "dsp/SpectrumAnalyserTask.h"
#include "foundation/MessageThreadDispatcher.h"
#include "foundation/MessageThreadTimer.h"
#include "foundation/PluginBase.h"
#include "foundation/PluginState.h"
#include "hosting/HostedPluginSlot.h"
#include "hosting/PluginManager.h"
#include "presets/PresetManager.h"

#include <thread>

namespace brantel
{
using PluginState = foundation::PluginStateImpl<PluginParameterState, PluginNonParameterState>;

/**
    The effect: owns the plug-in state, the processing graph and the latency-matched bypass.

    The graph is built, wired, prepared and released on the message thread only; a host that
    calls from another thread has the work queued there. The audio thread runs the graph's
    processors through a RenderChain that the message thread hands over whole, in pieces of
    at most the prepared block size.
*/
class PluginProcessor : public foundation::PluginBase<PluginState>,
                        public HostedPluginSlot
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

    /**
        Offline (a host's export, our renderer): the hosted plug-in renders offline too, and a
        block waits for it when it is busy instead of passing its input on.
    */
    void setNonRealtime (bool isNonRealtime) noexcept override;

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

    /** Rewires the graph from the signal order and hands the audio thread the new chain. Message thread. */
    void updateGraph() override;

    /** The latency the host is told: oversampling plus the hosted plug-in's, as last published. */
    int getCurrentLatency() const noexcept;

    /** Tells a prepared processor's host the current latency when it changed. Any thread but the audio thread. */
    void updateLatencySamples();

    PluginParameterState& getParams() noexcept { return state.params; }
    PluginNonParameterState& getNonParams() noexcept { return state.nonParams; }
    /** Message thread; exists once the graph is built (at once when constructed there). */
    juce::AudioProcessorGraph& getGraph() noexcept override { return signalChain->getGraph(); }
    PresetManager& getPresetManager() noexcept { return *presetManager; }

    /** The stages in signal order, with the graph that holds them. */
    SignalChain& getSignalChain() noexcept { return *signalChain; }

    /** The analysis of the effect's input and of its output, for the spectrum display. */
    SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& getInputSpectrum() noexcept;
    SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& getOutputSpectrum() noexcept;

    /** The hosted plug-in's node, or nullptr. Any thread but the audio thread. */
    Node::Ptr getHostedNode() const override { return signalChain != nullptr ? signalChain->getHostedNode() : nullptr; }

    /** Installs or clears the hosted plug-in's node (already in the graph); the caller then calls updateGraph. Message thread. */
    void setHostedNode (Node::Ptr node) override;

    /**
        The hosted plug-in reported a new latency, from whatever thread it reports on. On the
        audio thread, inside a block, the chain that holds it takes the figure for the next
        block; the host hears of it from the message thread.
    */
    void hostedLatencyChanged (juce::AudioProcessor* source) override;

    double getPlaybackRate() const noexcept override { return getSampleRate(); }
    int getPlaybackBlockSize() const noexcept override { return getBlockSize(); }
    Values getHostedPluginValues() noexcept override { return { state.nonParams.fileOrIdentifier, state.nonParams.filterState }; }
    bool isRestoringState() const noexcept override { return state.isRestoring(); }
    void hostedPluginEdited (bool byUser) override;
    foundation::MessageThreadDispatcher& getDispatcher() noexcept override { return dispatcher; }

    PluginManager& getPluginManager() noexcept { return *pluginManager; }

    /** The user's undo history and A/B comparison. Message thread. */
    EditHistory& getEditHistory() noexcept { return *editHistory; }

    /**
        Message thread: hosts the plug-in whole, the one named (with this state; an empty state
        for its defaults) or none, replacing any other.
    */
    void replaceHostedPlugin (const juce::String& fileOrIdentifier, const juce::String& hostedState, PluginManager::Origin origin);

    /** The hosted plug-in with its own state as it is now (no state while no instance is hosted). */
    HostedPluginInPreset currentHostedPlugin() const;

    /**
        Runs the function on the message thread: at once when called there, otherwise queued
        there. Queued work never runs once the processor is being destroyed.
    */
    void callOnMessageThread (std::function<void()> function) { dispatcher.callOnMessageThread (std::move (function)); }

    /** Queues the function for the message thread even when called there, with the same guarantee. */
    void postToMessageThread (std::function<void()> function) { dispatcher.postToMessageThread (std::move (function)); }

    /** For callbacks that other code queues: they never run once destruction has begun. */
    std::shared_ptr<foundation::MessageThreadDispatcher::Lifetime> getLifetime() const noexcept { return dispatcher.getLifetime(); }

private:
    struct Leftovers;

    static BusesProperties busLayout();
    void buildGraph();
    void prepareGraph (double sampleRate, int blockSize, int generation);
    void releaseGraph();
    void publishChain();
    void refreshHostedLatency();
    void housekeeping();

    void renderBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;

    foundation::MessageThreadDispatcher dispatcher;

    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<PluginManager> pluginManager;
    std::unique_ptr<SignalChain> signalChain;
    std::unique_ptr<EditHistory> editHistory;
    const int saturationLatency;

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
    LatencyMatchedBypass bypass { maximumBypassDelay, hostBypassFadeSeconds, masterFadeSeconds };
    OffsetPlayHead piecePlayHead;
    int audioLatency = 0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace brantel
