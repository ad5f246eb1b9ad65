#pragma once

#include "EditHistory.h"
#include "EffectEngine.h"
#include "PluginNonParameterState.h"
#include "PluginParameterState.h"
#include "dsp/LatencyMatchedBypass.h"
#include "dsp/SpectrumAnalyserTask.h"
#include "foundation/threads/MessageThreadDispatcher.h"
#include "foundation/threads/MessageThreadTimer.h"
#include "foundation/state/PluginBase.h"
#include "foundation/state/PluginState.h"
#include "hosting/PluginManager.h"
#include "presets/PresetManager.h"

namespace brantel
{
using PluginState = foundation::PluginStateImpl<PluginParameterState, PluginNonParameterState>;

/**
    The effect as its host meets it: the buses, the plug-in state, the host's calls and each
    block's way out, through the effect's engine or the latency-matched bypass. It wires the
    engine, the preset manager, the hosted plug-in's manager and the edit history together.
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

    /** How often the message thread catches up with what the audio thread and the hosted plug-in left it. */
    static constexpr int catchUpIntervalMs = 10;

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

    /** The latency the host is told: oversampling plus the hosted plug-in's, as last published. */
    int getCurrentLatency() const noexcept { return engine->getCurrentLatency(); }

    PluginParameterState& getParams() noexcept { return state.params; }
    PluginNonParameterState& getNonParams() noexcept { return state.nonParams; }
    PresetManager& getPresetManager() noexcept { return *presetManager; }
    PluginManager& getPluginManager() noexcept { return *pluginManager; }

    /** The signal path: the stage graph with the hosted plug-in's slot, the render chains, the latency. */
    EffectEngine& getEngine() noexcept { return *engine; }

    /** Message thread; exists once the graph is built (at once when constructed there). */
    juce::AudioProcessorGraph& getGraph() noexcept { return engine->getGraph(); }

    /** The hosted plug-in's node, or nullptr. Any thread but the audio thread. */
    Node::Ptr getHostedNode() const { return engine->getHostedNode(); }

    /** The analysis of the effect's input and of its output, for the spectrum display. */
    SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& getInputSpectrum() noexcept;
    SpectrumAnalyserTask::SpectrumAnalyserBackgroundTask& getOutputSpectrum() noexcept;

    /** The user's undo history and A/B comparison. Message thread. */
    EditHistory& getEditHistory() noexcept { return *editHistory; }

    /**
        Message thread: hosts the plug-in whole, the one named (with this state; an empty state
        for its defaults) or none, replacing any other.
    */
    void replaceHostedPlugin (const juce::String& fileOrIdentifier, const juce::String& hostedState, PluginManager::Origin origin);

    /** The hosted plug-in as a save records it: its running state, or the settings kept for it. */
    HostedPluginInPreset currentHostedPlugin() const;

private:
    struct MessageThreadTeardown;

    static BusesProperties busLayout();
    EffectEngine::Owner engineOwner();
    void hostedPluginEdited (bool byUser);
    void catchUp();
    void renderBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;

    foundation::MessageThreadDispatcher dispatcher;

    std::unique_ptr<PresetManager> presetManager;
    std::unique_ptr<EffectEngine> engine;
    std::unique_ptr<PluginManager> pluginManager;
    std::unique_ptr<EditHistory> editHistory;

    foundation::ScopedConnection restoreConnection;
    foundation::MessageThreadTimer catchUpTimer { [this] { catchUp(); } };

    // Audio thread (and prepareToPlay, which never runs during a block).
    LatencyMatchedBypass bypass { maximumBypassDelay, hostBypassFadeSeconds, masterFadeSeconds };
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace brantel
