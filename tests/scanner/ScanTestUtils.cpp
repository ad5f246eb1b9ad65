/*
 * Prepares the environment and files that scanner tests need, runs scans, and turns logs, replies
 * and process entries into data a test can compare. Environment changes and folders are undone by
 * destructors, so they must outlive the processes started under them. RawCoordinator's handlers
 * store replies and the loss of the connection, which its waiting methods poll through pumpUntil
 * until a timeout.
 */
#include "ScanTestUtils.h"

#include "TestUtils.h"
#include "hosting/ScanProtocol.h"

#include <atomic>
#include <fstream>
#include <cstdlib>
#include <regex>
#include <set>
#include <unistd.h>

namespace brantel::test
{
// Changes the environment of the whole process, which children started later inherit. An empty
// value removes the variable. The old value is copied first, because the pointer from getenv may
// not survive setenv.
ScopedEnvironment::ScopedEnvironment (const char* variable, const juce::String& value)
    : name (variable)
{
    if (const auto* old = std::getenv (variable))
        previous = old;

    if (value.isEmpty())
        ::unsetenv (variable);
    else
        ::setenv (variable, value.toRawUTF8(), 1);
}

ScopedEnvironment::~ScopedEnvironment()
{
    if (previous)
        ::setenv (name.c_str(), previous->c_str(), 1);
    else
        ::unsetenv (name.c_str());
}

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("cinderhold-scan-" + juce::Uuid().toDashedString(), {}, false))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (file.getFileName());
    names.sort (false);
    return names;
}

// log takes its path from folder, so folder has to be constructed before it.
ProbehostEnvironment::ProbehostEnvironment()
    : executable ("CINDERHOLD_PROBEHOST", CINDERHOLD_PROBEHOST_PATH),
      log ("CINDERHOLD_PROBEHOST_LOG", folder.getFile().getChildFile ("Probehost.log").getFullPathName())
{
}

juce::File copyVst3Bundle (const juce::File& bundle, const juce::File& folder, const juce::String& newName)
{
    const auto copy = folder.getChildFile (newName + ".vst3");
    bundle.copyDirectoryTo (copy);

    // A VST3 host on Linux looks for a module named like its bundle, so renaming the folder alone
    // would leave it unloadable: "Good A.vst3" needs "Good A.so" inside.
    for (const auto& module : copy.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so"))
        module.moveFileTo (module.getSiblingFile (newName + ".so"));

    return copy;
}

juce::File copyFile (const juce::File& file, const juce::File& folder, const juce::String& newName)
{
    folder.createDirectory();
    const auto copy = folder.getChildFile (newName);
    file.copyFileTo (copy);
    return copy;
}

// Each line with a header starts a record, and lines without one are added to the record before.
// Those ahead of the first record belong to none: the first that isn't empty goes to malformed, if
// given, and the rest are dropped.
std::vector<LogRecord> readLog (const juce::File& file, juce::String* malformed)
{
    // Captures level, thread, function and message. After the time stamp, "[critical] [thread 42]
    // [reportCrash:17] Text" gives critical, 42, reportCrash and Text; the 17 is dropped.
    static const std::regex header (R"(^\[\d{4}-\d{2}-\d{2}_\d{2}:\d{2}:\d{2} \d{3}\] \[(\w+)\] \[thread (\d+)\] \[([^:\]]+):\d+\] (.*)$)");

    std::vector<LogRecord> records;
    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", {});

    for (const auto& line : lines)
    {
        std::smatch match;
        const auto text = line.toStdString();

        if (std::regex_match (text, match, header))
        {
            records.push_back ({ match[1].str(), std::stoi (match[2].str()), match[3].str(), juce::String::fromUTF8 (match[4].str().c_str()) });
        }
        else if (! records.empty())
        {
            records.back().message << "\n" << line;
        }
        else if (line.isNotEmpty() && malformed != nullptr && malformed->isEmpty())
        {
            *malformed = line;
        }
    }

    // The file ends with a line break, which leaves one empty continuation behind.
    if (! records.empty() && records.back().message.endsWith ("\n"))
        records.back().message = records.back().message.dropLastCharacters (1);

    return records;
}

std::vector<LogRecord> recordsOfProcess (const std::vector<LogRecord>& records, int processId)
{
    // Worker threads of one process log only after its message thread logged "Created" and
    // before it logged "Exited"; processes of one test run one after another.
    std::vector<LogRecord> result;
    bool inside = false;

    for (const auto& r : records)
    {
        if (r.thread == processId && r.message == "Created")
            inside = true;

        if (inside)
            result.push_back (r);

        // A crash report ends without an "Exited" record, so its last line closes the span too.
        // Testing after the push keeps the closing record in the result.
        if (r.thread == processId && (r.message == "Exited" || r.message == "End ======================="))
            inside = false;
    }

    return result;
}

std::vector<int> scannerProcesses (const std::vector<LogRecord>& records)
{
    std::vector<int> result;

    for (const auto& r : records)
        if (r.function == "Probehost" && r.message == "Created")
            result.push_back (r.thread);

    return result;
}

// Finds this process's own children by reading /proc: "812 (Probehost) S 700" counts if 700 is the
// caller's id.
std::vector<int> liveProbehosts()
{
    std::vector<int> result;
    const auto self = static_cast<int> (::getpid());

    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        if (! entry.getFileName().containsOnly ("0123456789"))
            continue;

        // "pid (comm) state ppid ..."; comm may hold spaces, so parse from its closing bracket.
        // Files under /proc report a size of 0, so they are read as streams.
        std::ifstream in (entry.getChildFile ("stat").getFullPathName().toStdString());
        std::string line;
        // A process that ends between the listing and this read leaves the line empty, and the
        // name check then skips it.
        std::getline (in, line);
        const auto stat = juce::String (line);
        const auto comm = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", {});

        // A zombie (Z) or dead (X) process has already ended and only waits to be collected, so it
        // doesn't count as live.
        if (comm == "Probehost" && fields.size() > 1 && fields[1].getIntValue() == self && fields[0] != "Z" && fields[0] != "X")
            result.push_back (entry.getFileName().getIntValue());
    }

    return result;
}

bool waitForNoLiveProbehost (int timeoutMs)
{
    return pumpUntil ([] { return liveProbehosts().empty(); }, timeoutMs);
}

juce::StringArray scanFiles (juce::KnownPluginList& list,
                             juce::AudioPluginFormat& format,
                             const juce::StringArray& files,
                             int numThreads)
{
    juce::PluginDirectoryScanner scanner (list, format, {}, false, {});

    // The directory scanner takes its files from the back.
    juce::StringArray backwards;
    // { a, b, c } is handed over as { c, b, a }, so a is scanned first.
    for (int i = files.size(); --i >= 0;)
        backwards.add (files[i]);

    scanner.setFilesOrIdentifiersToScan (backwards);

    // Declared outside the pool's block, because the jobs hold references to it and to the
    // scanner. The pool is destroyed at the end of that block, before the failed files are read.
    std::atomic<int> running { numThreads };
    {
        juce::ThreadPool pool (numThreads);

        for (int i = 0; i < numThreads; ++i)
        {
            pool.addJob ([&]
                         {
                             juce::String name;
                             while (scanner.scanNextFile (true, name))
                             {
                             }
                             --running;
                         });
        }

        // Waiting here has to keep messages running, since plug-in formats may need the message
        // thread while a worker scans. Gives up after 15 minutes.
        pumpUntil ([&] { return running.load() == 0; }, 15 * 60 * 1000);
    }

    return scanner.getFailedFiles();
}

// Stops the worker while the mutex and the reply list still exist; the base class's destructor
// runs after they are gone.
RawCoordinator::~RawCoordinator()
{
    killWorkerProcess();
}

bool RawCoordinator::start()
{
    return launchWorkerProcess (juce::File (CINDERHOLD_PROBEHOST_PATH), scan::processUniqueId, scan::keepAliveTimeoutMs, 0);
}

bool RawCoordinator::send (const juce::String& formatName, const juce::String& fileOrIdentifier)
{
    return sendMessageToWorker (scan::makeRequest (formatName, fileOrIdentifier));
}

// Counts all replies since the object was made, not new ones, so a second wait for 1 returns at
// once.
bool RawCoordinator::waitForReplies (size_t count, int timeoutMs)
{
    return pumpUntil ([&] { return getReplies().size() >= count; }, timeoutMs);
}

bool RawCoordinator::waitForLoss (int timeoutMs)
{
    return pumpUntil ([&] { return lost.load(); }, timeoutMs);
}

// Returns a copy made under the lock, as replies can arrive on another thread while the caller
// looks at them.
std::vector<juce::MemoryBlock> RawCoordinator::getReplies()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return replies;
}

void RawCoordinator::handleMessageFromWorker (const juce::MemoryBlock& payload)
{
    const std::lock_guard<std::mutex> lock (mutex);
    replies.push_back (payload);
}

void RawCoordinator::handleConnectionLost()
{
    lost = true;
}

// A reply that can't be parsed gives the same empty list as one naming no plug-in.
juce::StringArray filesInReply (const juce::MemoryBlock& reply)
{
    juce::StringArray files;
    juce::OwnedArray<juce::PluginDescription> found;

    if (const auto xml = scan::parseReply (reply))
        scan::appendDescriptions (*xml, found);

    for (const auto* d : found)
        files.add (d->fileOrIdentifier);

    return files;
}

bool isListed (const juce::KnownPluginList& list, const juce::String& fileOrIdentifier)
{
    for (const auto& d : list.getTypes())
        if (d.fileOrIdentifier == fileOrIdentifier)
            return true;

    return false;
}

} // namespace brantel::test
