/*
 * Runs real scans through a plug-in list whose custom scanner hands the work to a separate
 * program, and checks that crashes, hangs and cancellation in that program leave the list in the
 * right state. Tests copy plug-ins into a temporary folder, scan them, and then compare the list's
 * types and excluded files. Many also read the scanner program's log to learn how many processes
 * ran and what they scanned. The log is written by another process, so it has to be read after
 * that process has exited, or polled as the cancelling test does.
 */
#include "hosting/PluginFormats.h"
#include "hosting/ScanningProcess.h"

#include "TestUtils.h"
#include "scanner/ScanTestUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>

namespace brantel
{
namespace
{
    // Paths to the test plug-ins, supplied by the build as macros. Tests scan copies of them, so
    // that one plug-in can stand for several files under different names.
    const juce::File testGain { CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3 };
    const juce::File testShell { CINDERHOLD_TEST_PLUGIN_TESTSHELL_VST };
    const juce::File testCrash { CINDERHOLD_TEST_PLUGIN_TESTCRASH_VST };
    const juce::File testHang { CINDERHOLD_TEST_PLUGIN_TESTHANG_VST };

    /** The "Scanning ..." records that one thread wrote, in order. */
    juce::StringArray scansOn (const std::vector<test::LogRecord>& records, int thread)
    {
        juce::StringArray result;

        for (const auto& r : records)
            if (r.function == "doScan" && r.thread == thread && r.message.startsWith ("Scanning "))
                result.add (r.message);

        return result;
    }

    /** "R" for every request that reached the scanner, "A" for every reply it sent. */
    juce::String requestsAndReplies (const std::vector<test::LogRecord>& records)
    {
        // Order is what matters here: three requests answered in turn give "RARARA", while a
        // second request sent before the first reply would show up as "RR".
        juce::String sequence;

        for (const auto& r : records)
        {
            if (r.function == "handleMessageFromCoordinator" && r.message == "Enter {")
                sequence << "R";
            else if (r.function == "sendPluginDescriptions" && r.message.startsWith ("Number of found plugins"))
                sequence << "A";
        }

        return sequence;
    }

    // Gives a test its own log, plug-in folder and list. Members are destroyed in reverse order,
    // so the list, and the scanner it owns, goes before the folder and the environment that the
    // scanner program depends on.
    class ScanningProcessTest : public ::testing::Test
    {
    protected:
        ScanningProcessTest()
        {
            // The list takes ownership of the scanner, which in turn is given that same list. A
            // test that needs other settings replaces the scanner before it starts a scan.
            list.setCustomScanner (std::make_unique<ScanningProcess> (list));
        }

        std::vector<test::LogRecord> finishedLog()
        {
            // The log is complete once every scanner program has gone.
            EXPECT_TRUE (test::waitForNoLiveProbehost (20000));
            return test::readLog (probehost.getLogFile());
        }

        test::ProbehostEnvironment probehost;
        test::TemporaryFolder plugins;
        juce::KnownPluginList list;
        juce::VST3PluginFormat vst3;
        juce::VSTPluginFormat vst;
    };

    // The parameter is the number of threads that scan at once. Four is more than the three files,
    // so requests really compete for the scanner.
    class ThreeGoodFiles : public ScanningProcessTest,
                           public ::testing::WithParamInterface<int>
    {
    };
} // namespace

TEST_P (ThreeGoodFiles, OneScannerAnswersEachRequestBeforeTheNextAndStopsAtTheEnd)
{
    const auto numThreads = GetParam();
    juce::StringArray files;
    for (const auto* name : { "Good A", "Good B", "Good C" })
        files.add (test::copyVst3Bundle (testGain, plugins.getFile(), name).getFullPathName());

    // Returns the files that the scan reports as failed.
    const auto failed = test::scanFiles (list, vst3, files, numThreads);

    EXPECT_TRUE (failed.isEmpty()) << failed.joinIntoString (", ");
    EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());
    ASSERT_EQ (list.getNumTypes(), 3);
    for (const auto& file : files)
        EXPECT_TRUE (test::isListed (list, file)) << file;

    const auto records = finishedLog();
    const auto processes = test::scannerProcesses (records);
    // One process for three files, whatever the number of threads: the scanner is kept between
    // files and shared by the threads.
    ASSERT_EQ (processes.size(), 1u);

    EXPECT_EQ (requestsAndReplies (records), "RARARA");

    // The process number is passed as the thread number because on Linux a process's main thread
    // has the same id as the process. A scan run on another thread would be missing from this
    // array.
    const auto scannedOnMessageThread = scansOn (records, processes[0]);
    // One thread takes the files in the order given. With four the order depends on which thread
    // gets there first, so only the count can be checked.
    if (numThreads == 1)
    {
        EXPECT_EQ (scannedOnMessageThread,
                   juce::StringArray ("Scanning VST3 - " + files[0], "Scanning VST3 - " + files[1], "Scanning VST3 - " + files[2]));
    }
    else
    {
        EXPECT_EQ (scannedOnMessageThread.size(), 3);
    }

    // Stopped by the end of the scan, not by the death of the list.
    EXPECT_EQ (records.back().message, "Exited");
}

INSTANTIATE_TEST_SUITE_P (ScanningThreads, ThreeGoodFiles, ::testing::Values (1, 4));

TEST_F (ScanningProcessTest, ACrashingPluginIsExcludedAndTheNextFileGetsAFreshScanner)
{
    const auto crash = test::copyFile (testCrash, plugins.getFile(), "Crash.so").getFullPathName();
    const auto shell = test::copyFile (testShell, plugins.getFile(), "Shell.so").getFullPathName();

    test::scanFiles (list, vst, { crash, shell }, 1);

    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray (crash));
    // Both types come from the shell file, which holds two plug-ins.
    EXPECT_EQ (list.getNumTypes(), 2);
    EXPECT_TRUE (test::isListed (list, shell));
    EXPECT_FALSE (test::isListed (list, crash));

    const auto records = finishedLog();
    const auto processes = test::scannerProcesses (records);
    // The crash ended the first process, so the shell file must have been served by a second one;
    // a single process here would mean the crash never reached the scanner program.
    ASSERT_EQ (processes.size(), 2u);
    EXPECT_NE (processes[0], processes[1]);
    EXPECT_TRUE (scansOn (test::recordsOfProcess (records, processes[0]), processes[0]).contains ("Scanning VST - " + crash));
    EXPECT_TRUE (scansOn (test::recordsOfProcess (records, processes[1]), processes[1]).contains ("Scanning VST - " + shell));
}

TEST_F (ScanningProcessTest, CancellingWhileAPluginHangsReturnsAtOnceAndExcludesNothing)
{
    const auto hang = test::copyFile (testHang, plugins.getFile(), "Hang.so").getFullPathName();

    // The search path is left empty because the file to scan is set directly on the next line, and
    // the last argument names no file for recording crashed plug-ins.
    juce::PluginDirectoryScanner scanner (list, vst, {}, false, {});
    scanner.setFilesOrIdentifiersToScan ({ hang });

    // Written by the pool's thread and read by the test's thread, hence atomic.
    std::atomic<bool> finished { false };
    std::atomic<double> finishedAt { 0.0 };

    // The scan runs as a pool job because the test cancels it through the job's exit flag. A local
    // struct cannot use the test's variables directly, so they are passed in by reference and must
    // outlive the job.
    struct ScanJob : juce::ThreadPoolJob
    {
        ScanJob (juce::PluginDirectoryScanner& s, std::atomic<bool>& f, std::atomic<double>& t)
            : ThreadPoolJob ("scan"), scanner (s), finished (f), finishedAt (t) {}

        JobStatus runJob() override
        {
            juce::String name;
            // The call itself does the work and returns false when no file is left, so the body
            // stays empty.
            while (scanner.scanNextFile (true, name))
            {
            }
            // Stored before the flag, so whoever sees finished as true also reads a valid time.
            finishedAt = juce::Time::getMillisecondCounterHiRes();
            finished = true;
            return jobHasFinished;
        }

        juce::PluginDirectoryScanner& scanner;
        std::atomic<bool>& finished;
        std::atomic<double>& finishedAt;
    };

    juce::ThreadPool pool (1);
    ScanJob job (scanner, finished, finishedAt);
    // False keeps ownership here: the job lives on the stack and the pool must not delete it.
    pool.addJob (&job, false);

    // Wait until the scanner program is inside the plug-in: its message thread has started the
    // scan (the log reaches the file at its three-second flush).
    const auto insideThePlugin = [&]
    {
        const auto records = test::readLog (probehost.getLogFile());
        const auto processes = test::scannerProcesses (records);
        return ! processes.empty()
               && scansOn (records, processes.front()).contains ("Scanning VST - " + hang);
    };
    ASSERT_TRUE (test::pumpUntil (insideThePlugin, 15000));
    // If the scan had already ended, the time measured below would say nothing about cancelling.
    ASSERT_FALSE (finished.load());

    const auto cancelledAt = juce::Time::getMillisecondCounterHiRes();
    // This sets a flag and interrupts nothing; the waiting scan has to notice it.
    job.signalJobShouldExit();
    ASSERT_TRUE (test::pumpUntil ([&] { return finished.load(); }, 5000));
    // The end time was taken on the scanning thread, so any delay before the test notices the flag
    // is not counted.
    const auto elapsedMs = finishedAt.load() - cancelledAt;
    std::cout << "cancel returned after " << elapsedMs << " ms\n";
    // Puts the figure, cut to whole milliseconds, into the test report as well.
    RecordProperty ("cancelMilliseconds", static_cast<int> (elapsedMs));
    // The wait looks at the cancellation every 50 ms; a call that waited for the plug-in would
    // take two minutes.
    EXPECT_LT (elapsedMs, 1000.0);

    // The finished flag is set before runJob returns, so the pool may still hold the job. This
    // waits up to a second for it to let go before the job leaves scope.
    pool.removeJob (&job, false, 1000);

    // A cancelled file is neither listed nor excluded, so a later scan can try it again.
    EXPECT_EQ (list.getNumTypes(), 0);
    EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());

    // The scanner program stuck in the plug-in leaves on its own once it has lost the effect.
    EXPECT_TRUE (test::waitForNoLiveProbehost (30000));
}

TEST_F (ScanningProcessTest, AHangingPluginIsExcludedAtItsTimeOutAndTheScanGoesOn)
{
    // Seconds stand in for the half minute a user's scan gives each file.
    list.setCustomScanner (std::make_unique<ScanningProcess> (list, std::chrono::seconds (5)));
    // Two copies of the same good plug-in surround the hanging one, so the checks tell them apart
    // by file, not by name or identifier.
    const auto before = test::copyFile (testShell, plugins.getFile(), "Before.so").getFullPathName();
    const auto hang = test::copyFile (testHang, plugins.getFile(), "Hang.so").getFullPathName();
    const auto after = test::copyFile (testShell, plugins.getFile(), "After.so").getFullPathName();

    test::scanFiles (list, vst, { before, hang, after }, 1);

    // Excluded as a crash is; the plug-in itself would have come back after two minutes.
    EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray (hang));
    EXPECT_FALSE (test::isListed (list, hang));
    EXPECT_TRUE (test::isListed (list, before));
    EXPECT_TRUE (test::isListed (list, after));

    // The scanner program stuck in the plug-in was given up on and left by itself; a fresh one
    // served the file after it.
    const auto records = finishedLog();
    const auto processes = test::scannerProcesses (records);
    // Three files need two processes: the first ends its service with the hanging file, and the
    // second takes the file after it.
    ASSERT_EQ (processes.size(), 2u);
    EXPECT_TRUE (scansOn (test::recordsOfProcess (records, processes[1]), processes[1]).contains ("Scanning VST - " + after));
}

TEST_F (ScanningProcessTest, WithoutTheScannerProgramEveryFileIsExcluded)
{
    // Names a file that does not exist in the temporary folder, and has to be in place before the
    // scan starts the program.
    const test::ScopedEnvironment missing ("CINDERHOLD_PROBEHOST", plugins.getFile().getChildFile ("NoSuchProbehost").getFullPathName());

    juce::StringArray files;
    for (const auto* name : { "Good A", "Good B" })
        files.add (test::copyVst3Bundle (testGain, plugins.getFile(), name).getFullPathName());

    test::scanFiles (list, vst3, files, 1);

    EXPECT_EQ (list.getNumTypes(), 0);
    // Together with the loop below, a size of 2 proves that exactly these two files are excluded.
    // A scan that cannot run counts against the file instead of leaving it unaccounted for.
    EXPECT_EQ (list.getBlacklistedFiles().size(), 2);
    for (const auto& file : files)
        EXPECT_TRUE (list.getBlacklistedFiles().contains (file)) << file;
}

TEST_F (ScanningProcessTest, TheEffectItselfNeverStaysInTheList)
{
    const auto effect = plugins.getFile().getChildFile ("Cinderhold.vst3");
    ASSERT_TRUE (juce::File (CINDERHOLD_VST3_PATH).copyDirectoryTo (effect));
    const auto good = test::copyVst3Bundle (testGain, plugins.getFile(), "Good A").getFullPathName();

    // Adds an entry as if an earlier scan had left it in the list. Both entries share the
    // identifier 7 but have different files, so the list does not treat them as duplicates.
    const auto known = [&] (const char* name, const char* manufacturer, const char* file)
    {
        juce::PluginDescription d;
        d.name = name;
        d.manufacturerName = manufacturer;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = file;
        d.uniqueId = 7;
        list.addType (d);
    };
    // Differs from the effect in letter case and path and must be removed all the same. The entry
    // below shares the effect's name but has another manufacturer, and must stay.
    known ("cINDERHOLD", "BRANTEL llc", "/elsewhere/old copy.vst3");
    known ("Cinderhold", "Another Maker", "/elsewhere/namesake.vst3");

    const auto failed = test::scanFiles (list, vst3, { effect.getFullPathName(), good }, 1);

    // The effect was found (it is neither a failed nor an excluded file) and then removed.
    EXPECT_FALSE (failed.contains (effect.getFullPathName()));
    EXPECT_TRUE (list.getBlacklistedFiles().isEmpty());

    juce::StringArray remaining;
    for (const auto& d : list.getTypes())
        remaining.add (d.name + " / " + d.manufacturerName);
    // Sorting makes the comparison independent of list order. The sort respects case and puts '/'
    // before 'T', so the namesake comes first.
    remaining.sort (false);
    EXPECT_EQ (remaining, juce::StringArray ("Cinderhold / Another Maker", "Cinderhold Test Gain / Cinderhold Test Makers"));
}

TEST_F (ScanningProcessTest, AShellFileGivesTwoDescriptionsWithTheSameFile)
{
    const auto shell = test::copyFile (testShell, plugins.getFile(), "Shell.so").getFullPathName();

    const auto failed = test::scanFiles (list, vst, { shell }, 1);

    EXPECT_TRUE (failed.isEmpty());
    const auto types = list.getTypes();
    ASSERT_EQ (types.size(), 2);

    // Looked up by name so that the order of the two descriptions does not matter. A missing name
    // would yield 0 and fail the comparison.
    std::map<juce::String, int> idsByName;
    for (const auto& d : types)
    {
        EXPECT_EQ (d.fileOrIdentifier, shell);
        EXPECT_EQ (d.pluginFormatName, "VST");
        EXPECT_EQ (d.manufacturerName, "Cinderhold Test Makers");
        EXPECT_TRUE (d.hasSharedContainer);
        idsByName[d.name] = d.uniqueId;
    }

    EXPECT_EQ (idsByName["Cinderhold Test Shell Alpha"], 0x54736841); // 'TshA'
    EXPECT_EQ (idsByName["Cinderhold Test Shell Beta"], -889262067);  // 0xcafef00d
}

TEST_F (ScanningProcessTest, NonAsciiPathsComeBackUnchanged)
{
    // Both the folder and the bundle have non-ASCII names, so the path must survive the request to
    // the scanner as well as the reply.
    const auto folder = plugins.getFile().getChildFile (juce::String::fromUTF8 ("Plug-ins ß 日本"));
    folder.createDirectory();
    const auto bundle = test::copyVst3Bundle (testGain, folder, juce::String::fromUTF8 ("Gäin – ü")).getFullPathName();

    test::scanFiles (list, vst3, { bundle }, 1);

    ASSERT_EQ (list.getNumTypes(), 1);
    EXPECT_EQ (list.getTypes()[0].fileOrIdentifier, bundle);
}

//==============================================================================
namespace
{
    // A folder of installed plug-ins to scan. The package is named in the skip message, to tell
    // the reader what to install.
    struct ThirdPartyFolder
    {
        const char* formatName;
        const char* folder;
        const char* package;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace
    // as the struct. Without it, parameters would be printed as raw bytes.
    void PrintTo (const ThirdPartyFolder& f, std::ostream* os)
    {
        *os << f.formatName << " in " << f.folder;
    }

    class ThirdPartyPlugins : public ScanningProcessTest,
                              public ::testing::WithParamInterface<ThirdPartyFolder>
    {
    };
} // namespace

TEST_P (ThirdPartyPlugins, EveryFileIsListedOrExcludedAndNoneTakesTheEffectDown)
{
    juce::AudioPluginFormatManager formats;
    hosting::addPluginFormats (formats);

    // Points into the format manager, which owns the formats and therefore has to stay alive until
    // the scan is over.
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : formats.getFormats())
        if (f->getName() == GetParam().formatName)
            format = f;
    ASSERT_NE (format, nullptr);

    const juce::File folder (GetParam().folder);
    // A folder that is not there gives an empty array, the same as a folder without plug-ins, and
    // both end in the skip below.
    const auto files = folder.isDirectory() ? format->searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false)
                                            : juce::StringArray();
    // Skipping returns from the test, so a machine without these packages reports neither a pass
    // nor a failure.
    if (files.isEmpty())
        GTEST_SKIP() << "no " << GetParam().formatName << " plug-ins in " << GetParam().folder
                     << " (Debian package " << GetParam().package << ")";

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Four threads share the fixture's one scanner, this time with plug-ins that this project does
    // not control.
    const auto failed = test::scanFiles (list, *format, files, 4);
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    int listed = 0;
    for (const auto& file : files)
    {
        const auto isListed = test::isListed (list, file);
        const auto isExcluded = list.getBlacklistedFiles().contains (file);
        listed += isListed ? 1 : 0;
        // A plug-in that fails is acceptable as long as it is excluded. What must not happen is a
        // file that drops out of both lists, or a crash that ends the test program.
        EXPECT_TRUE (isListed || isExcluded) << file << " was neither listed nor excluded";
    }

    // Files and plug-ins are counted separately because one file can hold several plug-ins.
    std::cout << GetParam().formatName << " " << GetParam().folder << ": " << files.size() << " files, "
              << listed << " listed, " << list.getBlacklistedFiles().size() << " excluded, "
              << list.getNumTypes() << " plug-ins, " << seconds << " s\n";
}

// The lambda names the tests after their format, so a second folder for the same format would need
// another naming scheme: GoogleTest requires unique names made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Debian,
                          ThirdPartyPlugins,
                          ::testing::Values (ThirdPartyFolder { "VST3", "/usr/lib/vst3", "zam-plugins" },
                                             ThirdPartyFolder { "VST", "/usr/lib/vst", "dpf-plugins-vst" },
                                             ThirdPartyFolder { "LV2", "/usr/lib/lv2", "x42-plugins" }),
                          [] (const auto& info) { return juce::String (info.param.formatName).toStdString(); });

} // namespace brantel
