#include "ScanningProcess.h"

#include "ScanProtocol.h"

#include <chrono>

namespace brantel
{
namespace
{
    // How often a waiting scanning thread looks at whether the scan was cancelled.
    constexpr auto waitSlice = std::chrono::milliseconds (50);

    bool isTheEffectItself (const juce::PluginDescription& description)
    {
        return description.name.equalsIgnoreCase ("Cinderhold")
               && description.manufacturerName.equalsIgnoreCase ("Brantel LLC");
    }
} // namespace

ScanningProcess::ScanningProcess (juce::KnownPluginList& listToScanFor)
    : list (listToScanFor)
{
}

ScanningProcess::~ScanningProcess()
{
    // Stopping the scanner program reports the lost connection, which needs the mutex alive.
    superprocess.reset();
}

bool ScanningProcess::findPluginTypesFor (juce::AudioPluginFormat& format,
                                          juce::OwnedArray<juce::PluginDescription>& result,
                                          const juce::String& fileOrIdentifier)
{
    // Cancelled before it was this call's turn: nothing was asked, so nothing is excluded.
    if (! waitForTurn())
        return true;

    const juce::ScopeGuard turnHeld { [this] { releaseTurn(); } };
    return scanWithProbehost (format, result, fileOrIdentifier);
}

bool ScanningProcess::waitForTurn()
{
    std::unique_lock<std::mutex> lock (mutex);
    while (busy)
    {
        if (shouldExit())
            return false;
        turnFreed.wait_for (lock, waitSlice);
    }

    busy = true;
    return true;
}

void ScanningProcess::releaseTurn()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        busy = false;
    }
    turnFreed.notify_one();
}

bool ScanningProcess::startProbehost()
{
    auto process = std::make_unique<SuperProcess> (*this);
    const auto executable = scan::getProbehostExecutable();

    // A missing program would still fork, and the first message would then wait the whole
    // keep-alive time for a reader that never comes.
    const auto connected = executable.existsAsFile()
                           && process->launchWorkerProcess (executable,
                                                            scan::processUniqueId,
                                                            scan::keepAliveTimeoutMs,
                                                            0);
    superprocess = std::move (process);

    const std::lock_guard<std::mutex> lock (mutex);
    connectionLost = false;
    return connected;
}

bool ScanningProcess::scanWithProbehost (juce::AudioPluginFormat& format,
                                         juce::OwnedArray<juce::PluginDescription>& result,
                                         const juce::String& fileOrIdentifier)
{
    // A scanner program that went away between two requests is replaced before it is asked.
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (connectionLost && superprocess != nullptr)
        {
            lock.unlock();
            superprocess.reset();
        }
    }

    const auto connected = superprocess != nullptr || startProbehost();

    // The slot is cleared before the request leaves: a quick reply or a loss must not be wiped
    // out by a clear that comes after it.
    {
        const std::lock_guard<std::mutex> lock (mutex);
        gotResult = false;
        reply.reset();
    }

    if (! connected
        || ! superprocess->sendMessageToWorker (scan::makeRequest (format.getName(), fileOrIdentifier)))
    {
        superprocess.reset();
        return false;
    }

    std::unique_lock<std::mutex> lock (mutex);

    // No overall time-out: a plug-in may take long to load, and a hung one is the user's call.
    while (! gotResult && ! connectionLost && ! shouldExit())
        condition.wait_for (lock, waitSlice);

    // The connection's thread takes the mutex to report, and stopping the scanner program stops
    // that thread; so the mutex is released before the scanner program is destroyed.
    if (shouldExit())
    {
        lock.unlock();
        superprocess.reset();
        return true;
    }

    if (connectionLost)
    {
        lock.unlock();
        superprocess.reset();
        return false;
    }

    if (reply != nullptr)
        scan::appendDescriptions (*reply, result);

    reply.reset();
    return true;
}

void ScanningProcess::scanFinished()
{
    // Every scanning thread has finished by now; taking the turn keeps a stray call from using
    // the scanner program while it goes.
    {
        std::unique_lock<std::mutex> lock (mutex);
        turnFreed.wait (lock, [this] { return ! busy; });
        busy = true;
    }
    {
        const juce::ScopeGuard turnHeld { [this] { releaseTurn(); } };
        superprocess.reset();
    }

    for (const auto& description : list.getTypes())
        if (isTheEffectItself (description))
            list.removeType (description);
}

//==============================================================================
ScanningProcess::SuperProcess::SuperProcess (ScanningProcess& ownerToReportTo)
    : owner (&ownerToReportTo)
{
}

ScanningProcess::SuperProcess::~SuperProcess()
{
    // Stopped here rather than in the base, so that the loss it reports still reaches this class.
    killWorkerProcess();
}

void ScanningProcess::SuperProcess::handleMessageFromWorker (const juce::MemoryBlock& payload)
{
    auto parsed = scan::parseReply (payload);

    {
        const std::lock_guard<std::mutex> lock (owner->mutex);
        owner->reply = std::move (parsed);
        owner->gotResult = true;
    }

    owner->condition.notify_one();
}

void ScanningProcess::SuperProcess::handleConnectionLost()
{
    {
        const std::lock_guard<std::mutex> lock (owner->mutex);
        owner->reply.reset();
        owner->gotResult = true;
        owner->connectionLost = true;
    }

    owner->condition.notify_one();
}

} // namespace brantel
