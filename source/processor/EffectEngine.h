#pragma once

#include "OffsetPlayHead.h"
#include "PluginParameterState.h"
#include "RenderChain.h"
#include "StageGraph.h"
#include "foundation/threads/MessageThreadDispatcher.h"
#include "hosting/HostedPluginSlot.h"

#include <atomic>
#include <functional>
#include <thread>

namespace brantel
{
/**
    The effect's signal path as the host's calls meet it: the stage graph with the hosted
    plug-in's slot, the render chains handed from the message thread to the audio thread, the
    host's settings generations and the latency the host is told.

    The graph is built, wired, prepared and released on the message thread only; a host that
    calls from another thread has the work queued there. The audio thread runs the graph's
    processors through a RenderChain that the message thread hands over whole: a Block takes
    one for the length of a host block.
*/
class EffectEngine : public HostedPluginSlot
{
public:
    /** What the engine asks of the plug-in it runs in. */
    struct Owner
    {
        Values hostedPluginValues;
        std::function<bool()> isRestoringState;
        std::function<void (bool byUser)> hostedPluginEdited;
        /** Tells the host the latency; any thread but the audio thread, never two at once. */
        std::function<void (int samples)> announceLatency;
        foundation::MessageThreadDispatcher& dispatcher;
    };

    EffectEngine (const PluginParameterState& params, Owner owner);
    ~EffectEngine() override;

    /** Message thread: the graph, wired, with no hosted plug-in yet. */
    void build();

    /**
        Host calls, on any thread but the audio thread. Everything the audio thread owns is
        ready when prepare returns; the graph follows on the message thread, and until its chain
        is published blocks have none.
    */
    void prepare (double sampleRate, int blockSize);
    void release();
    void setNonRealtime (bool isNonRealtime);

    /** Resets every stage, the hosted plug-in under its callback lock, at the next block. Any thread. */
    void requestReset() noexcept { resetRequested.store (true); }

    /** The latency the host is told: oversampling plus the hosted plug-in's, as last published. */
    int getCurrentLatency() const noexcept;

    /** Tells a prepared host the current latency when it changed. Any thread but the audio thread. */
    void updateLatencySamples();

    /**
        Message thread, every few milliseconds: lets go of chains the audio thread is done with
        and passes on a latency the hosted plug-in reported meanwhile.
    */
    void catchUpWithTheAudioThread();

    /**
        One host block on the audio thread: the chain it runs (none while the graph is being
        prepared, or prepared for settings the host has since replaced), with the latency that
        belongs to it. Releases the chain when it goes.
    */
    class Block
    {
    public:
        Block (EffectEngine& engine, juce::AudioPlayHead* hostPlayHead, bool offline) noexcept;
        ~Block() noexcept;

        bool hasChain() const noexcept { return chain != nullptr; }

        /** What the whole effect lags by in this block, with or without a chain. */
        int getLatency() const noexcept { return engine.audioLatency; }

        /** The longest piece the chain takes at once. */
        int getMaximumPieceSize() const noexcept { return chain != nullptr ? chain->blockSize : 0; }

        /** Starts every stage of ours afresh (the effect switched on again). */
        void restart() noexcept { chain->resetOwnStages(); }

        /** Runs the chain over a piece of two channels that starts this far into the host's block. */
        void process (float* const* channels, int numSamples, int offsetInBlock, float dryWet) noexcept;

        JUCE_DECLARE_NON_COPYABLE (Block)

    private:
        EffectEngine& engine;
        RenderChain* chain = nullptr;
        const bool offline;
    };

    StageGraph& getStages() noexcept { return *stages; }

    // HostedPluginSlot
    juce::AudioProcessorGraph& getGraph() noexcept override { return stages->getGraph(); }
    Node::Ptr getHostedNode() const override { return stages->getHostedNode(); }
    void setHostedNode (Node::Ptr node) override;
    void updateGraph() override;
    void hostedLatencyChanged (juce::AudioProcessor* source) override;
    double getPlaybackRate() const noexcept override { return playbackRate.load(); }
    int getPlaybackBlockSize() const noexcept override { return playbackBlockSize.load(); }
    Values getHostedPluginValues() noexcept override { return owner.hostedPluginValues; }
    bool isRestoringState() const noexcept override { return owner.isRestoringState(); }
    void hostedPluginEdited (bool byUser) override { owner.hostedPluginEdited (byUser); }
    foundation::MessageThreadDispatcher& getDispatcher() noexcept override { return owner.dispatcher; }

private:
    void prepareGraph (double sampleRate, int blockSize, int generation);
    void releaseGraph();
    void publishChain();
    void refreshHostedLatency();

    Owner owner;
    std::unique_ptr<StageGraph> stages;
    const int saturationLatency;

    // Message thread: the settings the graph was last prepared with; -1 while it is not.
    int graphGeneration = -1;
    int graphBlockSize = 0;

    // Host side: every prepare and release starts a new generation, and a block uses only a
    // chain of the current one.
    std::atomic<int> settingsGeneration { 0 };
    std::atomic<double> playbackRate { 0.0 };
    std::atomic<int> playbackBlockSize { 0 };
    std::atomic<bool> nonRealtime { false };

    RenderChainExchange chains;
    std::atomic<int> publishedHostedLatency { 0 };
    std::atomic<bool> hostedLatencyDirty { false };
    std::atomic<std::thread::id> renderingThread {};
    std::atomic<bool> resetRequested { false };

    // The host hears of the latency from prepare to release only: before, it has not asked yet
    // (and it reads the figure on threads of its own).
    std::atomic<bool> latencyAnnounced { false };
    juce::CriticalSection announceLock;

    // Audio thread (and prepare, which never runs during a block).
    OffsetPlayHead piecePlayHead;
    int audioLatency = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectEngine)
};

} // namespace brantel
