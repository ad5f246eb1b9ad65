#pragma once

#include "SandboxProcess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace brantel::sandbox
{
struct Link;

/**
    A plug-in of another maker that runs in a child process of its own, as one instance in our
    graph: a crash or a hang there leaves the effect, and the host, playing.

    Each block is handed to the child through shared memory and waited for: half the block's
    duration in real time, 10 s offline in a host, without end in our renderer. A block that
    does not come back in time (the child busy, hung or dead) passes the input on, delayed by
    the plug-in's last latency so that it stays aligned with the dry path, through a short fade
    from what the plug-in last gave; the latency reported does not change. After a second of
    missed blocks, or of a silent heartbeat while no blocks come, the child is ended and the
    instance has stopped responding; a child that dies has crashed. reload() starts a new child
    with the plug-in's last settings.

    The plug-in's state is read from the child on every save and kept as a snapshot at most a
    second old, so a save or a reload after a crash has what the user last heard.

    Audio thread: processBlock allocates nothing, takes no lock and makes no system call but the
    futex ones. Everything else: any thread but the audio thread; create and reload call back on
    the message thread.
*/
class SandboxedPluginInstance : public juce::AudioPluginInstance
{
public:
    enum class Status
    {
        running,
        crashed,
        stoppedResponding,
    };

    /** How long a block may wait offline in a host before it passes its input on. */
    static constexpr int offlineDeadlineMs = 10000;

    /** A save waits this long for the child's state before it takes the snapshot. */
    static constexpr int stateRequestTimeoutMs = 500;

    /** A snapshot of the state while the plug-in runs is never older than this. */
    static constexpr int snapshotIntervalMs = 800;

    /** The fade between the plug-in and the delayed input. */
    static constexpr double fadeSeconds = 0.0025;

    using Callback = std::function<void (std::unique_ptr<SandboxedPluginInstance>, const juce::String& error)>;

    /** Starts a child with the described plug-in in it; calls back on the message thread. */
    static void create (const juce::File& executable, const juce::PluginDescription& description, double sampleRate, int blockSize,
                        Callback callback);

    ~SandboxedPluginInstance() override;

    Status getStatus() const noexcept { return status.load(); }

    /**
        Any thread: whether the child has gone, from the first block that found it gone on (the
        status changes a moment later, once the child is reaped), until a reload.
    */
    bool hasFailed() const noexcept { return status.load() != Status::running || childFoundGone.load (std::memory_order_acquire); }

    /** Message thread: told of every change of status, on the message thread. */
    std::function<void (Status)> onStatusChanged;

    /**
        Message thread: a new child with the plug-in's last settings, prepared as this instance
        is; calls back on the message thread with an empty string once it runs, or why not.
    */
    void reload (std::function<void (const juce::String& error)> done);

    /** In our renderer every block waits for the child without a deadline. */
    void setWaitsWithoutDeadline (bool shouldWait) noexcept { waitsWithoutDeadline.store (shouldWait); }

    /** The child's process id (0 once it is gone), for tests and tools. */
    int getChildProcessId() const noexcept;

    /**
        The editor's side of the child: opens the plug-in's editor, in a window of its own when
        asked (its X window then comes back for us to embed), and says its size. Message thread.
    */
    bool openEditor (bool inAWindow, int& width, int& height, unsigned long& editorWindow);
    void closeEditor();
    std::function<void (int width, int height)> onEditorResized;

    // juce::AudioPluginInstance
    void fillInPluginDescription (juce::PluginDescription& description) const override;
    const juce::String getName() const override { return description.name; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioPluginInstance::processBlock;
    void reset() override;
    void setNonRealtime (bool isNonRealtime) noexcept override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    double getTailLengthSeconds() const override { return tailSeconds; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool hasEditor() const override { return pluginHasEditor; }
    juce::AudioProcessorEditor* createEditor() override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    struct Started;
    class Parameter;

    SandboxedPluginInstance (std::shared_ptr<Link> link, const juce::File& executable, const juce::PluginDescription& description,
                             const Started& started, std::unique_ptr<SandboxProcess> process);

    static void start (std::shared_ptr<Link> link, const juce::File& executable, const juce::PluginDescription& description,
                       double sampleRate, int blockSize, const juce::MemoryBlock* state,
                       std::function<void (std::unique_ptr<SandboxProcess>, const Started&, const juce::String&)> done);
    static SandboxProcess::Callbacks makeCallbacks (std::shared_ptr<Link> link);

    void adopt (std::unique_ptr<SandboxProcess> newProcess, const Started& started);
    void handleNotice (const Frame& frame);
    void handleGone (SandboxProcess::Ending ending);
    void handleBeat();
    void setStatus (Status newStatus);
    void keepSnapshot (juce::MemoryBlock state);
    void allocatePassBuffer (int latency);

    bool exchange (const float* const* input, int numSamples) noexcept;
    void takeParameterChanges (SharedBlock& shared) noexcept;
    juce::String askForText (int index, float value, bool current) const;
    void sendParameterChanges (SandboxProcess& target);
    void processPiece (juce::AudioBuffer<float>& buffer, int start, int numSamples) noexcept;

    const juce::File executable;
    const juce::PluginDescription description;
    const int numInputs, numOutputs;
    const bool pluginHasEditor;
    const double tailSeconds;

    // Replaced by reload() under the callback lock, so never while a block runs.
    std::unique_ptr<SandboxProcess> process;
    std::shared_ptr<Link> link; // how the child's connection thread finds this instance

    std::atomic<Status> status { Status::running };
    std::atomic<bool> waitsWithoutDeadline { false };
    std::atomic<bool> offline { false };
    std::atomic<bool> offlineSent { false };
    std::atomic<bool> resetPending { false };
    std::atomic<bool> missedTooLong { false };
    std::atomic<bool> childFoundGone { false };
    std::atomic<int> passLatency { 0 };
    std::vector<Parameter*> parameters; // owned by the processor
    std::atomic<bool> parametersChanged { false };
    std::atomic<pthread_t> audioThread {};
    pthread_t schedulingQueriedFor {};

    // The settings the plug-in last had, as far as we know.
    mutable std::mutex snapshotMutex;
    juce::MemoryBlock snapshot;
    std::chrono::steady_clock::time_point lastSnapshotRequest {};
    std::atomic<bool> snapshotInFlight { false };


    // Audio thread (and prepare, which never runs during a block).
    double rate = 44100.0;
    int preparedBlockSize = 0;
    juce::AudioBuffer<float> passBuffer; // the input, kept for as long as the plug-in's latency
    int passWrite = 0;
    juce::AudioBuffer<float> delayed;
    float pluginMix = 1.0f; // 1: what the plug-in gives; 0: the delayed input
    float mixStep = 1.0f;
    float lastDifference[maxChannels] {};
    double missedSeconds = 0.0;
    std::chrono::steady_clock::time_point lastBlockStarted {};
    double timeInHand = 0.0; // how far ahead of real time the host's blocks come, in seconds

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SandboxedPluginInstance)
};

} // namespace brantel::sandbox
