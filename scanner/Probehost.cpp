#include "Probehost.h"

#include "BasicLogger.h"
#include "hosting/ScanProtocol.h"

#include <spdlog/spdlog.h>

#include <csignal>
#include <cstring>
#include <sched.h>

namespace brantel
{
namespace
{
    /**
        Runs in the thread that received the fatal signal, usually inside a plug-in being
        scanned. Whatever it logs must reach the file before the framework's hook kills the
        process, hence the synchronous shutdown of the logging at the end.
    */
    void reportCrash (void* signalNumber)
    {
        const auto signal = static_cast<int> (reinterpret_cast<juce::pointer_sized_int> (signalNumber));

       #if defined(__linux__)
        // A hosted plug-in's audio thread may run at the idle policy: dying at it would take as
        // long as the machine stays busy, and the effect would hear of the crash only then.
        // The system call itself, safe in a signal handler: for this thread alone on Linux.
        sched_param ordinary {};
        ::sched_setscheduler (0, SCHED_OTHER, &ordinary);
       #endif

        SPDLOG_CRITICAL ("Begin =====================");
        SPDLOG_CRITICAL ("{}", ::strsignal (signal));
        SPDLOG_CRITICAL ("OS name: {}", juce::SystemStats::getOperatingSystemName().toStdString());
        SPDLOG_CRITICAL ("Device description: {}", juce::SystemStats::getDeviceDescription().toStdString());
        SPDLOG_CRITICAL ("Device manufacturer: {}", juce::SystemStats::getDeviceManufacturer().toStdString());
        SPDLOG_CRITICAL ("CpuModel: {}", juce::SystemStats::getCpuModel().toStdString());
        SPDLOG_CRITICAL ("Stack Trace:\n{}", juce::SystemStats::getStackBacktrace().toStdString());
        SPDLOG_CRITICAL ("End =======================");
        spdlog::shutdown();
    }
} // namespace

Probehost::Probehost()
{
    BasicLogger::loggerSetup ("Brantel", getLogFile().getFullPathName().toStdString());
    juce::SystemStats::setApplicationCrashHandler (reportCrash);
    SPDLOG_INFO ("Created");
}

Probehost::~Probehost()
{
    SPDLOG_INFO ("Exited");
    subprocess.reset();
    hosting.reset();
    // Records still queued would otherwise be lost with the process.
    spdlog::shutdown();
}

const juce::String Probehost::getApplicationName()
{
    return "Veltrane Plugin Scanner";
}

const juce::String Probehost::getApplicationVersion()
{
    return "0.0.1";
}

bool Probehost::moreThanOneInstanceAllowed()
{
    // Every instance of the effect may be scanning with a scanner of its own.
    return true;
}

void Probehost::initialise (const juce::String& commandLine)
{
    SPDLOG_INFO ("Enter {");
    SPDLOG_DEBUG ("Command line: {}", commandLine.toStdString());

   #if JUCE_MAC
    juce::Process::setDockIconVisible (false);
   #endif

    if (commandLine.startsWith (sandbox::hostingModeArgument))
    {
        const auto parent = commandLine.fromFirstOccurrenceOf (" ", false, false).trim().getIntValue();
        if (auto shared = sandbox::SharedMemory::map (sandbox::sharedMemoryDescriptor))
        {
            hosting = std::make_unique<HostingWorker> (sandbox::socketDescriptor, std::move (*shared), parent, temporaryFolder.getFile());
            hosting->onEffectGone = [this] { quit(); };
            return;
        }
        SPDLOG_ERROR ("The shared block could not be mapped");
        quit();
        return;
    }

    auto worker = std::make_unique<ProbehostSubprocess> (temporaryFolder.getFile());

    if (worker->initialiseFromCommandLine (commandLine, scan::processUniqueId, scan::keepAliveTimeoutMs))
    {
        subprocess = std::move (worker);
        return;
    }

    quit();
    SPDLOG_INFO ("Exit }");
}

void Probehost::shutdown()
{
    SPDLOG_INFO ("Enter {");
    // The hosted plug-in and its editor go while the message loop and the windowing still exist.
    hosting.reset();
    SPDLOG_INFO ("Exit }");
}

juce::File Probehost::getLogFile()
{
    if (const auto overridden = juce::SystemStats::getEnvironmentVariable ("CINDERHOLD_PROBEHOST_LOG", {}); overridden.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile (overridden);

   #if JUCE_MAC
    juce::PropertiesFile::Options options;
    options.applicationName = "Probehost";
    options.filenameSuffix = ".log";
    options.folderName = "Brantel/Cinderhold";
    options.osxLibrarySubFolder = "Application Support";
    return options.getDefaultFile();
   #else
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Brantel/Cinderhold/Probehost.log");
   #endif
}

} // namespace brantel
