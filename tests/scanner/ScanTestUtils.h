#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

/** Helpers for the tests that run the real scanner program. */
namespace brantel::test
{
/** Sets an environment variable (or removes it, for an empty value) while it lives; child
    processes started meanwhile inherit it. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* name, const juce::String& value);
    ~ScopedEnvironment();

private:
    std::string name;
    std::optional<std::string> previous;
};

/** A fresh folder under the system's temporary folder, deleted with everything in it. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& getFile() const { return folder; }

private:
    juce::File folder;
};

/** The names of what a folder holds, hidden files included, sorted. */
juce::StringArray namesIn (const juce::File& folder);

/** Scanner programs started meanwhile are the one this build made, and log into a file of the
    test's own. */
class ProbehostEnvironment
{
public:
    ProbehostEnvironment();

    const juce::File& getFolder() const { return folder.getFile(); }
    juce::File getLogFile() const { return folder.getFile().getChildFile ("Probehost.log"); }

private:
    TemporaryFolder folder;
    ScopedEnvironment executable, log;
};

/** A copy of a VST3 bundle under another name, with its module renamed to match, so that one
    built plug-in gives several files to scan. */
juce::File copyVst3Bundle (const juce::File& bundle, const juce::File& folder, const juce::String& newName);

/** A copy of a plug-in file inside folder. */
juce::File copyFile (const juce::File& file, const juce::File& folder, const juce::String& newName);

struct LogRecord
{
    juce::String level;
    int thread = 0;
    juce::String function;
    juce::String message;
};

/** The records of a scanner log, in file order; a record's continuation lines join its message
    with "\n". Sets malformed to the first line that is neither a record header nor continues a
    record. */
std::vector<LogRecord> readLog (const juce::File& file, juce::String* malformed = nullptr);

/** The records that one scanner process wrote (its message thread's id is its process id). */
std::vector<LogRecord> recordsOfProcess (const std::vector<LogRecord>& records, int processId);

/** The process ids of the scanner processes in a log, in the order they started. */
std::vector<int> scannerProcesses (const std::vector<LogRecord>& records);

/** Child processes of this process that run Probehost and have not exited. */
std::vector<int> liveProbehosts();

/** Runs the message loop until no scanner child is left running. */
bool waitForNoLiveProbehost (int timeoutMs);

/**
    Scans the files in the given order as the plug-in list view does: numThreads worker threads
    of a pool share one directory scanner, while this thread runs the message loop. The scanner
    ends (and the list's custom scanner hears scanFinished) before this returns. Returns the
    files that were scanned without failing but gave nothing.
*/
juce::StringArray scanFiles (juce::KnownPluginList& list,
                             juce::AudioPluginFormat& format,
                             const juce::StringArray& files,
                             int numThreads);

/** The effect's end of a pipe to one scanner program, without the coordinator's logic: it keeps
    every reply and notes a lost connection, so tests can speak the protocol directly. */
class RawCoordinator : public juce::ChildProcessCoordinator
{
public:
    ~RawCoordinator() override;

    bool start();
    bool send (const juce::String& formatName, const juce::String& fileOrIdentifier);

    /** Runs the message loop until that many replies came or the time ran out. */
    bool waitForReplies (size_t count, int timeoutMs);
    bool waitForLoss (int timeoutMs);

    std::vector<juce::MemoryBlock> getReplies();

    void handleMessageFromWorker (const juce::MemoryBlock& payload) override;
    void handleConnectionLost() override;

private:
    std::mutex mutex;
    std::vector<juce::MemoryBlock> replies;
    std::atomic<bool> lost { false };
};

/** The files named in a reply, in order. */
juce::StringArray filesInReply (const juce::MemoryBlock& reply);

/** Whether a description with this file or identifier is in the list. */
bool isListed (const juce::KnownPluginList& list, const juce::String& fileOrIdentifier);

} // namespace brantel::test
