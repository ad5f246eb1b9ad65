#pragma once

#include "hosting/sandbox/SandboxProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace brantel
{
/**
    Probehost's hosting mode: one plug-in, hosted for one instance of the effect, with the
    effect's blocks arriving through the shared block and its requests on the socket.

    Threads: the socket is read on a connection thread of its own, and every request runs on the
    message thread in the order it came; blocks run on an audio thread that sleeps on the shared
    request counter, at the scheduling the effect's audio thread has where that is allowed. The
    plug-in's callback lock is held around each block and whenever the message thread changes
    what a block meets.

    The worker gives up when the effect goes (its socket closes, its heartbeat stops for
    parentSilenceLimitMs, or the process that started this one is gone) and asks the program
    to quit; should the plug-in not let it, the process ends a moment later all the same.
*/
class HostingWorker : private juce::AudioProcessorListener
{
public:
    HostingWorker (int socket, sandbox::SharedMemory shared, int parentProcessId, const juce::File& temporaryFolder);
    ~HostingWorker() override;

    /** Called on the message thread once the effect has gone. */
    std::function<void()> onEffectGone;

private:
    class BlockPlayHead;

    void readRequests();
    void processBlocks();
    void handle (const sandbox::Frame& frame);
    void reply (const sandbox::Frame& request, juce::MemoryBlock payload);
    void created (const sandbox::Frame& request, std::unique_ptr<juce::AudioPluginInstance> created, const juce::String& error,
                  const juce::MemoryBlock* state, bool prepareNow, double sampleRate, int blockSize);
    int prepare (double sampleRate, int blockSize);
    void setState (const juce::MemoryBlock& state);
    void effectGone();
    void sendPendingNotices();
    void sendParameterValues();

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;

    const int socket;
    sandbox::SharedMemory shared;
    const int parentProcessId;

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance; // message thread
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<juce::ComponentListener> editorListener;
    std::unique_ptr<BlockPlayHead> playHead;

    // What the audio thread processes: set once the plug-in is prepared, under its callback lock.
    std::atomic<juce::AudioPluginInstance*> prepared { nullptr };
    juce::AudioBuffer<float> extraChannels; // buses beyond the main ones: silence in, unheard out
    int mainChannels = 0;
    int totalChannels = 0;
    std::atomic<double> preparedRate { 0.0 };
    std::atomic<bool> renderingOffline { false };

    std::atomic<bool> ignoringChanges { false };
    std::atomic<bool> stateChanged { false };
    std::atomic<bool> latencyChanged { false };
    // The plug-in's latency as it last reported it, for the audio thread and the notices.
    std::atomic<int> pluginLatency { 0 };

    // Each parameter of the plug-in: the newest version of a value the effect set, and whether
    // a change of the plug-in's own waits to be sent.
    struct ParameterSlot
    {
        std::atomic<uint32_t> appliedVersion { 0 };
        std::atomic<bool> changed { false };
    };
    std::unique_ptr<ParameterSlot[]> parameterSlots;
    int numParameters = 0;
    std::atomic<bool> parametersChanged { false };
    // The plug-in as the connection thread reads it for notices, once its slots exist.
    std::atomic<juce::AudioPluginInstance*> noticesFrom { nullptr };
    std::atomic<bool> parametersChangedByUser { false };
    std::atomic<std::thread::id> audioThreadId {};
    std::atomic<bool> inBlock { false }; // the audio thread, from taking a block to answering it

    void applyParameter (uint32_t index, uint32_t version, float value);
    static void writeValues (sandbox::PayloadWriter& out, juce::AudioPluginInstance& plugin, const std::vector<int>& indices);


    std::mutex sendMutex;
    std::atomic<bool> stopping { false };
    std::thread connection, audio;

    JUCE_DECLARE_NON_COPYABLE (HostingWorker)
};

} // namespace brantel
