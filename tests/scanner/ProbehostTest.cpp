/*
 * Starts the scanner program as a separate process, lets it quit, answer or crash, and judges it
 * by its log and by what it leaves on disk. A ProbehostEnvironment has to exist before a scanner
 * starts, since the child inherits the log's path from the environment. The tests wait until the
 * processes have ended and only then read the log or the folder. Records are told apart by the
 * process that wrote them.
 */
#include "scanner/ScanTestUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace brantel
{
namespace
{
    const juce::File testGain { CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3 };
    const juce::File testCrash { CINDERHOLD_TEST_PLUGIN_TESTCRASH_VST };

    class ProbehostCommandLine : public ::testing::TestWithParam<const char*>
    {
    protected:
        test::ProbehostEnvironment probehost;
    };
} // namespace

TEST_P (ProbehostCommandLine, QuitsAtOnceWithoutTheArgumentOfItsOwnIdentifier)
{
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray (CINDERHOLD_PROBEHOST_PATH, GetParam()), 0));
    ASSERT_TRUE (process.waitForProcessToFinish (20000));
    EXPECT_EQ (process.getExitCode(), 0u);

    juce::StringArray lines;
    for (const auto& r : test::readLog (probehost.getLogFile()))
        lines.add (r.function + ": " + r.message);

    // The whole list is compared, so a single extra record, such as one from a scan being started,
    // fails the test. Time and thread are left out because they differ from run to run.
    const juce::StringArray expected { "Probehost: Created",
                                       "initialise: Enter {",
                                       "initialise: Command line: " + juce::String (GetParam()),
                                       "initialise: Exit }",
                                       "shutdown: Enter {",
                                       "shutdown: Exit }",
                                       "~Probehost: Exited" };
    EXPECT_EQ (lines, expected);
}

INSTANTIATE_TEST_SUITE_P (Arguments, ProbehostCommandLine, ::testing::Values ("", "--anotherprobe:p1234abcd", "--cinderholdprobehost:"));

TEST (Probehost, ACrashLeavesACompleteReportAtTheEndOfTheLog)
{
    test::ProbehostEnvironment probehost;
    test::TemporaryFolder plugins;
    const auto crash = test::copyFile (testCrash, plugins.getFile(), "Crash.so").getFullPathName();

    test::RawCoordinator coordinator;
    ASSERT_TRUE (coordinator.start());
    ASSERT_TRUE (coordinator.send ("VST", crash));
    // A crashed scanner sends no answer; the coordinator notices only that the connection is gone.
    ASSERT_TRUE (coordinator.waitForLoss (20000));
    EXPECT_TRUE (coordinator.getReplies().empty());
    coordinator.killWorkerProcess();
    ASSERT_TRUE (test::waitForNoLiveProbehost (20000));

    const auto records = test::readLog (probehost.getLogFile());
    const auto processes = test::scannerProcesses (records);
    ASSERT_EQ (processes.size(), 1u);

    auto begin = std::find_if (records.begin(), records.end(), [] (const auto& r) { return r.message == "Begin ====================="; });
    ASSERT_NE (begin, records.end());

    // Reported by the thread that crashed, the message thread inside the scan, as the last
    // records it wrote (another thread may still have logged meanwhile).
    const auto scanning = std::find_if (records.begin(), begin, [&] (const auto& r) { return r.message == "Scanning VST - " + crash && r.thread == processes[0]; });
    EXPECT_NE (scanning, begin);

    std::vector<test::LogRecord> report;
    // On Linux the main thread's id is the process id, so this filter keeps the message thread's
    // records and drops any that another thread mixed in.
    std::copy_if (begin, records.end(), std::back_inserter (report), [&] (const auto& r) { return r.thread == processes[0]; });
    // Eight records: the opening line, the signal, four lines on the system, the stack trace and
    // the closing line. The trace spans many lines but counts once, because readLog joins lines
    // without a header to the record before them.
    ASSERT_EQ (report.size(), 8u);

    for (const auto& r : report)
    {
        EXPECT_EQ (r.level, "critical") << r.message;
        EXPECT_EQ (r.function, "reportCrash");
    }

    EXPECT_EQ (report[1].message, juce::String (::strsignal (SIGSEGV)));
    EXPECT_EQ (report[2].message, "OS name: " + juce::SystemStats::getOperatingSystemName());
    EXPECT_EQ (report[3].message, "Device description: " + juce::SystemStats::getDeviceDescription());
    EXPECT_EQ (report[4].message, "Device manufacturer: " + juce::SystemStats::getDeviceManufacturer());
    EXPECT_EQ (report[5].message, "CpuModel: " + juce::SystemStats::getCpuModel());
    EXPECT_TRUE (report[6].message.startsWith ("Stack Trace:\n")) << report[6].message;
    // The frames from the handler down into the plug-in, one per line.
    EXPECT_GE (juce::StringArray::fromLines (report[6].message).size(), 5);
    EXPECT_TRUE (report[6].message.contains ("TestCrash") || report[6].message.contains ("Crash.so")) << report[6].message;
    EXPECT_EQ (report[7].message, "End =======================");
}

TEST (Probehost, TwoScannersAtOnceBothAppendToTheSameLog)
{
    test::ProbehostEnvironment probehost;
    test::TemporaryFolder plugins;
    const auto good = test::copyVst3Bundle (testGain, plugins.getFile(), "Good A").getFullPathName();
    ASSERT_TRUE (probehost.getLogFile().replaceWithText ("an earlier run\n"));

    {
        // Both scanners are up before either gets a request, so their lifetimes overlap. Leaving
        // the block destroys the coordinators, which kills their processes.
        test::RawCoordinator first, second;
        ASSERT_TRUE (first.start());
        ASSERT_TRUE (second.start());
        ASSERT_TRUE (first.send ("VST3", good));
        ASSERT_TRUE (second.send ("VST3", good));
        ASSERT_TRUE (first.waitForReplies (1, 20000));
        ASSERT_TRUE (second.waitForReplies (1, 20000));
    }
    ASSERT_TRUE (test::waitForNoLiveProbehost (20000));

    juce::StringArray lines;
    probehost.getLogFile().readLines (lines);
    // This line stands before any record, so readLog passes over it and the raw lines have to be
    // read to see that it survived.
    EXPECT_EQ (lines[0].trim(), "an earlier run");

    const auto records = test::readLog (probehost.getLogFile());
    const auto processes = test::scannerProcesses (records);
    ASSERT_EQ (processes.size(), 2u);

    for (const auto process : processes)
    {
        // The message must match in full, so a line lost or broken up by the other process's
        // writing would leave a count of 0.
        const auto answered = std::count_if (records.begin(), records.end(), [&] (const auto& r)
                                             { return r.thread == process && r.message == "Number of found plugins: 1"; });
        EXPECT_EQ (answered, 1) << process;
    }
}

TEST (Probehost, AScannerThatCrashedLeavesNothingInTheTemporaryFolderOnceAnotherHasRun)
{
    test::ProbehostEnvironment probehost;
    test::TemporaryFolder plugins, temporary;
    const auto crash = test::copyFile (testCrash, plugins.getFile(), "Crash.so").getFullPathName();
    const auto good = test::copyVst3Bundle (testGain, plugins.getFile(), "Good").getFullPathName();
    // Set after both folders were made, so those lie in the usual place and only the scanners
    // started below use the new one. It is also destroyed first, which restores the variable
    // before the folders are deleted.
    const test::ScopedEnvironment temporaryFolder ("TMPDIR", temporary.getFile().getFullPathName());

    {
        test::RawCoordinator coordinator;
        ASSERT_TRUE (coordinator.start());
        ASSERT_TRUE (coordinator.send ("VST", crash));
        ASSERT_TRUE (coordinator.waitForLoss (20000));
    }
    ASSERT_TRUE (test::waitForNoLiveProbehost (20000));

    {
        test::RawCoordinator coordinator;
        ASSERT_TRUE (coordinator.start());
        ASSERT_TRUE (coordinator.send ("VST3", good));
        ASSERT_TRUE (coordinator.waitForReplies (1, 20000));
    }
    ASSERT_TRUE (test::waitForNoLiveProbehost (20000));

    // Looks at files and folders alike, so an empty folder left behind fails the test too.
    const auto left = test::namesIn (temporary.getFile());
    EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (", ");
}
} // namespace brantel
