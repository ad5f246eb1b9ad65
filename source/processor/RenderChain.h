#pragma once

#include "foundation/threads/ChainExchange.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace brantel
{
/**
    What the audio thread runs for a block: the graph's processors in signal order, all prepared
    for one sample rate and block size, with the hosted plug-in's working buffer and latency.

    The processor builds one on the message thread whenever the graph's wiring or preparation
    changes and hands it to the audio thread whole, so a block sees either the old chain or the
    new one, with the latency that belongs to it. Running the chain ourselves, instead of through
    the graph's own render, keeps the audio thread free of allocation at any block size: the
    graph resizes its output buffer to every block's length.
*/
struct RenderChain
{
    using Node = juce::AudioProcessorGraph::Node;

    /** Message thread: the chain of these nodes (the hosted one may be null), ready for blocks
        of up to blockSize samples; every node must be prepared for them already. */
    RenderChain (std::vector<Node::Ptr> nodesInOrder, Node::Ptr hostedNode, int maximumBlockSize, int settingsGeneration);

    /**
        Audio thread: runs every stage over the first numSamples (at most blockSize) of two
        channels, in place. The hosted plug-in gets our two channels on its main buses only (a
        mono input the sum of both, a mono output sent to both) and the play head given. In real
        time its callback lock is tried, never waited for: in a block in which it is busy or
        suspended its input passes on unchanged. Offline the block waits for the lock, so that
        every block of a render goes through the plug-in.
    */
    void process (float* const* channels, int numSamples, juce::AudioPlayHead* playHead, bool offline = false) noexcept;

    /** Audio thread: the reset every stage but the hosted plug-in asks for (they take no lock). */
    void resetOwnStages() noexcept;

    /** Audio thread: resets the hosted plug-in in the next block that gets its callback lock. */
    void requestHostedReset() noexcept { hostedResetPending = true; }

    int getHostedLatency() const noexcept { return hostedLatency.load (std::memory_order_acquire); }
    void setHostedLatency (int samples) noexcept { hostedLatency.store (juce::jmax (0, samples), std::memory_order_release); }

    const std::vector<Node::Ptr> nodes; // holds every processor alive while a block may use it
    juce::AudioProcessor* const hosted;
    const int blockSize;
    const int generation;

private:
    void processHosted (float* const* channels, int numSamples, juce::AudioPlayHead* playHead, bool offline) noexcept;
    void runHosted (float* const* channels, int numSamples, juce::AudioPlayHead* playHead) noexcept;

    std::vector<juce::AudioProcessor*> stages;
    int mainInputs = 0, mainOutputs = 0;
    juce::AudioBuffer<float> hostedBuffer;
    juce::MidiBuffer midi;
    std::atomic<int> hostedLatency { 0 };
    bool hostedResetPending = false; // audio thread only
};

/** Chains go from the message thread to the audio thread whole, and are deleted where they were made. */
using RenderChainExchange = foundation::ChainExchange<RenderChain>;

} // namespace brantel
