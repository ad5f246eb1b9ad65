#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace brantel
{
/**
    The known-plug-in list's custom scanner: every file or identifier is described by the scanner
    program Probehost rather than loaded into the effect's own process, so a plug-in that crashes
    while being scanned takes down only the scanner, and the framework excludes its file.

    One scanner program serves all the requests of a scan, one at a time; it is started by the
    first request, replaced after a failure or a cancelled request, and stopped when the scan
    ends. At the end of every scan the effect's own plug-in is removed from the list.

    Threads: findPluginTypesFor runs on the scanning threads of the framework's plug-in list view
    and blocks the calling thread for the whole exchange; overlapping calls take turns. The
    replies and connection losses arrive on the connection's thread (a loss found by the
    keep-alive comes through the message thread).
*/
class ScanningProcess : public juce::KnownPluginList::CustomScanner
{
public:
    explicit ScanningProcess (juce::KnownPluginList& listToScanFor);
    ~ScanningProcess() override;

    bool findPluginTypesFor (juce::AudioPluginFormat& format,
                             juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

    void scanFinished() override;

    /** The effect's end of the pipe to one running scanner program. */
    class SuperProcess : public juce::ChildProcessCoordinator
    {
    public:
        explicit SuperProcess (ScanningProcess& owner);
        ~SuperProcess() override;

        void handleMessageFromWorker (const juce::MemoryBlock& payload) override;
        void handleConnectionLost() override;

    private:
        ScanningProcess* owner;

        JUCE_DECLARE_NON_COPYABLE (SuperProcess)
    };

private:
    /** Serves one request with the current scanner program; the caller holds the turn. */
    bool scanWithProbehost (juce::AudioPluginFormat& format,
                            juce::OwnedArray<juce::PluginDescription>& result,
                            const juce::String& fileOrIdentifier);

    /** Starts a scanner program and reports whether it connected. */
    bool startProbehost();

    /** Waits, in slices so that a cancelled scan is noticed, until no other call holds the turn, then takes it. */
    bool waitForTurn();

    /** Hands the turn to the next waiting call. */
    void releaseTurn();

    juce::KnownPluginList& list;
    std::unique_ptr<SuperProcess> superprocess;

    std::mutex mutex;
    std::condition_variable condition;
    std::unique_ptr<juce::XmlElement> reply;
    bool gotResult = false;
    bool connectionLost = false;

    // The list view scans with four threads, but there is one scanner program and one reply
    // slot: a call holds the turn for its whole exchange. It is a flag under the mutex rather
    // than a lock of its own, so the mutex is held only for moments and the connection's thread
    // can always report; a call that destroys the scanner program then never waits on the
    // thread it stops. Turn waiters have their own condition, so a reply's notify_one always
    // reaches the call that waits for it.
    bool busy = false;
    std::condition_variable turnFreed;

    JUCE_DECLARE_NON_COPYABLE (ScanningProcess)
};

} // namespace brantel
