#pragma once

#include "HostingWorker.h"
#include "ProbehostSubprocess.h"
#include "hosting/ProbehostTemporaryFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace brantel
{
/**
    The scanner program: a windowless application that connects back to the effect through the
    pipe named on its command line, scans the plug-in files it is sent (ProbehostSubprocess), and
    quits when the connection goes. It logs its work, and on a fatal signal a crash report, to
    Probehost.log; the effect never reads the log.

    Started with the hosting mode's argument instead, it hosts one plug-in for one instance of
    the effect (HostingWorker), through the socket and shared block it inherits, and quits when
    that instance goes.
*/
class Probehost : public juce::JUCEApplication
{
public:
    Probehost();
    ~Probehost() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** The log file: the user's application-data folder on Linux, ~/Library/Application Support
        on macOS; the environment variable CINDERHOLD_PROBEHOST_LOG, when set, names it instead. */
    static juce::File getLogFile();

private:
    // First, so that it outlives the plug-in formats whose files it holds.
    hosting::ProbehostTemporaryFolder temporaryFolder;
    std::unique_ptr<ProbehostSubprocess> subprocess;
    std::unique_ptr<HostingWorker> hosting;

    JUCE_DECLARE_NON_COPYABLE (Probehost)
};

} // namespace brantel
