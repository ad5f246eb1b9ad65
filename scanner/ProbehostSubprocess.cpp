/*
 * Scans plug-in files on request and answers with what they hold. A request arrives in
 * handleMessageFromCoordinator, which tries doScan at once on the calling thread; if that returns
 * false, the block joins pendingBlocks and handleAsyncUpdate tries it again on the message thread.
 * A successful scan ends in sendPluginDescriptions, which logs each description and sends the
 * reply. Losing the connection asks the application to quit, with a timed exit behind it.
 */
#include "ProbehostSubprocess.h"

#include "hosting/PluginFormats.h"
#include "hosting/ScanProtocol.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace brantel
{
namespace
{
    // The log formatter takes std::string but not juce::String, so JUCE strings pass through here.
    std::string text (const juce::String& s)
    {
        return s.toStdString();
    }

    // Gives date and time with seconds on a 24-hour clock, in the machine's time zone.
    std::string localTime (juce::Time time)
    {
        return text (time.toString (true, true, true, true));
    }

    /**
        Quitting needs the message loop, and the message thread may be stuck inside a plug-in
        that hangs; the effect has already given up on this process, so it must not live on.
    */
    void leaveIfStuck()
    {
        // Only the first call gets false back from the exchange, so repeated calls start one timer
        // thread.
        static std::atomic<bool> started { false };

        if (started.exchange (true))
            return;

        // Detached because nobody waits for it: a normal quit within three seconds ends the
        // process and this thread with it. Whatever still runs after that, even a slow scan, is
        // cut off.
        std::thread ([]
                     {
                         std::this_thread::sleep_for (std::chrono::seconds (3));
                         SPDLOG_WARN ("The message thread did not stop after the connection was lost; leaving");
                         // _Exit runs no destructors or exit handlers, so the log has to be
                         // flushed first.
                         spdlog::shutdown();
                         std::_Exit (0);
                     })
            .detach();
    }
} // namespace

ProbehostSubprocess::ProbehostSubprocess (const juce::File& temporaryFolder)
{
    hosting::addPluginFormats (formats, temporaryFolder);
}

ProbehostSubprocess::~ProbehostSubprocess()
{
    // A callback still pending must not reach an object that is being destroyed.
    cancelPendingUpdate();
}

void ProbehostSubprocess::handleMessageFromCoordinator (const juce::MemoryBlock& payload)
{
    SPDLOG_INFO ("Enter {");
    SPDLOG_DEBUG ("MemoryBlock size: {}", payload.getSize());

    // Empty blocks must stay out of the queue, since handleAsyncUpdate stops at one.
    if (payload.isEmpty())
        return;

    if (! doScan (payload))
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            pendingBlocks.push_back (payload);
        }

        // Comes after the push, so the callback finds the block.
        triggerAsyncUpdate();
    }

    SPDLOG_INFO ("Exit }");
}

void ProbehostSubprocess::handleAsyncUpdate()
{
    SPDLOG_INFO ("Enter {");

    // Several triggers may merge into one callback, so each callback drains the queue.
    for (;;)
    {
        juce::MemoryBlock block;

        {
            const std::lock_guard<std::mutex> lock (mutex);

            if (pendingBlocks.empty())
                break;

            block = std::move (pendingBlocks.front());
            pendingBlocks.pop_front();
        }

        if (block.isEmpty())
            break;

        // On the message thread every supported request is scanned; an unsupported one is
        // dropped here without a reply.
        doScan (block);
    }

    SPDLOG_INFO ("Exit }");
}

bool ProbehostSubprocess::doScan (const juce::MemoryBlock& block)
{
    SPDLOG_INFO ("Enter {");

    // An unreadable request becomes a default one and takes the same path through the format
    // lookup.
    const auto request = scan::readRequest (block).value_or (scan::Request {});

    juce::PluginDescription threadingQuery;
    threadingQuery.fileOrIdentifier = request.fileOrIdentifier;

    SPDLOG_INFO ("Scanning {} - {}", text (request.formatName), text (request.fileOrIdentifier));

    juce::AudioPluginFormat* format = nullptr;

    for (auto* candidate : formats.getFormats())
    {
        if (candidate->getName().equalsIgnoreCase (request.formatName))
        {
            format = candidate;
            break;
        }
    }

    if (format == nullptr)
    {
        SPDLOG_ERROR ("Probehost doesn't support {} - {}", text (request.formatName), text (request.fileOrIdentifier));
        return false;
    }

    // For example, a format that answers false here is refused on the connection's thread and
    // queued; on the message thread the second test holds, so the retry scans it.
    if (format->requiresUnblockedMessageThreadDuringCreation (threadingQuery)
        || juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::OwnedArray<juce::PluginDescription> found;
        // A file that yields nothing leaves the array empty, and the reply is still sent.
        format->findAllTypesForFile (found, request.fileOrIdentifier);
        sendPluginDescriptions (found);
        SPDLOG_INFO ("Exit }");
        return true;
    }

    SPDLOG_INFO ("This is not the message thread, and not requires unblocked message thread during creation");
    return false;
}

void ProbehostSubprocess::sendPluginDescriptions (const juce::OwnedArray<juce::PluginDescription>& found)
{
    SPDLOG_INFO ("Enter {");

    SPDLOG_INFO ("Number of found plugins: {}", found.size());

    for (const auto* d : found)
    {
        SPDLOG_INFO ("***********************************************************"
                     "\n\tname: {}\n\tdescriptiveName: {}\n\tpluginFormatName: {}\n\tcategory: {}"
                     "\n\tmanufacturerName: {}\n\tversion: {}\n\tfileOrIdentifier: {}"
                     "\n\tlastFileModTime: {}\n\tlastInfoUpdateTime: {}\n\tdeprecatedUid: {}"
                     "\n\tuniqueId: {}\n\tisInstrument: {}\n\tnumInputChannels: {}"
                     "\n\tnumOutputChannels: {}\n\thasSharedContainer: {}",
                     text (d->name), text (d->descriptiveName), text (d->pluginFormatName),
                     text (d->category), text (d->manufacturerName), text (d->version),
                     text (d->fileOrIdentifier), localTime (d->lastFileModTime),
                     localTime (d->lastInfoUpdateTime), d->deprecatedUid, d->uniqueId,
                     d->isInstrument ? 1 : 0, d->numInputChannels, d->numOutputChannels,
                     d->hasSharedContainer ? 1 : 0);
    }

    // A reply for a connection that is already gone has nobody to go to.
    sendMessageToCoordinator (scan::makeReply (found));

    SPDLOG_INFO ("Exit }");
}

void ProbehostSubprocess::handleConnectionLost()
{
    SPDLOG_INFO ("Enter {");
    // This only asks the message loop to stop, hence the timer started next.
    juce::JUCEApplicationBase::quit();
    leaveIfStuck();
    SPDLOG_INFO ("Exit }");
}

} // namespace brantel
