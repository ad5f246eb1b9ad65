#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <mutex>

namespace brantel
{
/**
    The scanner program's end of the pipe: each request names a plug-in format and a file or
    identifier; the worker lets that format describe what the file holds and sends the
    descriptions back as one reply.

    Threads: requests arrive on the connection's thread. A format that needs the message thread
    free while it creates a plug-in is scanned right there; every other request is queued and
    scanned on the message thread, in arrival order. The queue's mutex is held only to push or
    pop, never across a scan or a send.
*/
class ProbehostSubprocess : public juce::ChildProcessWorker,
                            public juce::AsyncUpdater
{
public:
    /** The formats keep their files in temporaryFolder, if one is given. */
    explicit ProbehostSubprocess (const juce::File& temporaryFolder = {});
    ~ProbehostSubprocess() override;

    void handleMessageFromCoordinator (const juce::MemoryBlock& payload) override;
    void handleConnectionLost() override;
    void handleAsyncUpdate() override;

    /** Scans one request if this thread may; false when it must wait for the message thread or
        names a format this program does not have. */
    bool doScan (const juce::MemoryBlock& request);

    void sendPluginDescriptions (const juce::OwnedArray<juce::PluginDescription>& found);

private:
    // Made once: the LV2 format reads the metadata of every LV2 bundle on the machine when it is
    // created, which would otherwise be paid again for every file. Requests come one at a time,
    // and the connection's thread only asks the formats for their names and threading needs.
    juce::AudioPluginFormatManager formats;

    std::mutex mutex;
    std::deque<juce::MemoryBlock> pendingBlocks;

    JUCE_DECLARE_NON_COPYABLE (ProbehostSubprocess)
};

} // namespace brantel
