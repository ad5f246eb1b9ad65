/*
 * Runs the real scanner program as a child process and checks both sides of a scan: the replies
 * that come back and the records it writes to its log. A test copies plug-ins into a temporary
 * folder, starts the coordinator, sends requests and waits for replies. Tests that also look at
 * the log then call finishedLog, which ends the scanner, so all requests and waits have to come
 * before it. Descriptions parsed from a reply are used to build the expected log text, so the log
 * is checked against what was really sent.
 */
#include "hosting/ScanProtocol.h"

#include "scanner/ScanTestUtils.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    const juce::File testGain { CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3 };
    const juce::File testShell { CINDERHOLD_TEST_PLUGIN_TESTSHELL_VST };

    /** Each record as "<thread> <function>: <message>", the thread being M for the scanner's
        message thread and C for any other. */
    juce::StringArray describe (const std::vector<test::LogRecord>& records, int processId)
    {
        juce::StringArray lines;

        for (const auto& r : records)
            lines.add (juce::String (r.thread == processId ? "M " : "C ") + r.function + ": " + r.message);

        return lines;
    }

    // Date and time with seconds on a 24-hour clock, in the local time zone. The scanner's log has
    // to use the same form for the records to match.
    juce::String localTime (juce::Time t)
    {
        return t.toString (true, true, true, true);
    }

    // Rebuilds the text the scanner logs for one description, field by field and in the same
    // order. The tests compare it exactly, so a field added to or moved in the scanner's record
    // has to be changed here as well.
    juce::String descriptionRecord (const juce::PluginDescription& d)
    {
        return "***********************************************************"
               "\n\tname: " + d.name
               + "\n\tdescriptiveName: " + d.descriptiveName
               + "\n\tpluginFormatName: " + d.pluginFormatName
               + "\n\tcategory: " + d.category
               + "\n\tmanufacturerName: " + d.manufacturerName
               + "\n\tversion: " + d.version
               + "\n\tfileOrIdentifier: " + d.fileOrIdentifier
               + "\n\tlastFileModTime: " + localTime (d.lastFileModTime)
               + "\n\tlastInfoUpdateTime: " + localTime (d.lastInfoUpdateTime)
               + "\n\tdeprecatedUid: " + juce::String (d.deprecatedUid)
               + "\n\tuniqueId: " + juce::String (d.uniqueId)
               + "\n\tisInstrument: " + (d.isInstrument ? "1" : "0")
               + "\n\tnumInputChannels: " + juce::String (d.numInputChannels)
               + "\n\tnumOutputChannels: " + juce::String (d.numOutputChannels)
               + "\n\thasSharedContainer: " + (d.hasSharedContainer ? "1" : "0");
    }

    // The result is empty both for a reply that cannot be parsed and for a valid list without
    // plug-ins. A test that has to tell these apart calls scan::parseReply itself.
    juce::OwnedArray<juce::PluginDescription> descriptionsIn (const juce::MemoryBlock& reply)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        if (const auto xml = scan::parseReply (reply))
            scan::appendDescriptions (*xml, found);
        return found;
    }

    class ProbehostSubprocessTest : public ::testing::Test
    {
    protected:
        /** The whole log once the scanner has gone; every line must be a well-formed record. */
        std::vector<test::LogRecord> finishedLog()
        {
            // Losing the connection makes the scanner shut down, and its last records are written
            // on the way out. Reading before the process has gone could miss them.
            coordinator.killWorkerProcess();
            // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns
            // void.
            EXPECT_TRUE (test::waitForNoLiveProbehost (20000));

            juce::String malformed;
            auto records = test::readLog (probehost.getLogFile(), &malformed);
            EXPECT_TRUE (malformed.isEmpty()) << malformed;
            return records;
        }

        // Members are destroyed in reverse order, so the coordinator goes first, then the plug-in
        // folder, and the environment with the log last.
        test::ProbehostEnvironment probehost;
        test::TemporaryFolder plugins;
        test::RawCoordinator coordinator;
    };
} // namespace

// Pins the complete log of one scan. The request arrives on the connection's thread, which does
// not scan but hands it over, and doScan then runs a second time on the message thread.
TEST_F (ProbehostSubprocessTest, ARequestIsPassedToTheMessageThreadAndEveryStepIsLogged)
{
    const auto good = test::copyVst3Bundle (testGain, plugins.getFile(), "Good A").getFullPathName();

    ASSERT_TRUE (coordinator.start());
    ASSERT_TRUE (coordinator.send ("VST3", good));
    ASSERT_TRUE (coordinator.waitForReplies (1, 20000));
    const auto found = descriptionsIn (coordinator.getReplies()[0]);
    ASSERT_EQ (found.size(), 1);

    const auto records = finishedLog();
    const auto processes = test::scannerProcesses (records);
    ASSERT_EQ (processes.size(), 1u);
    auto lines = describe (records, processes[0]);

    // The connection's thread leaves its handler while the message thread may already scan.
    const auto handlerExit = lines.indexOf ("C handleMessageFromCoordinator: Exit }");
    const auto handedOver = lines.indexOf ("C doScan: This is not the message thread, and not requires unblocked message thread during creation");
    // A missing exit record gives -1 and fails here. Its place among the message thread's records
    // varies from run to run, so it is checked to come after the hand-over and then taken out
    // before the exact comparison.
    ASSERT_GT (handlerExit, handedOver);
    lines.remove (handlerExit);

    // indexOf compares whole entries, here ignoring case, so it would find a command line that
    // ends right after the colon, with no pipe name behind it.
    const auto commandLine = lines.indexOf ("M initialise: Command line: --" + juce::String (scan::processUniqueId) + ":", true);
    EXPECT_EQ (commandLine, -1) << "the command line names the pipe";
    // The pipe name differs on each run, so it is replaced by a fixed word to let the line be
    // compared.
    for (auto& line : lines)
        if (line.startsWith ("M initialise: Command line: --cinderholdprobehost:p"))
            line = "M initialise: Command line: --cinderholdprobehost:<pipe>";

    // The size depends on the length of the temporary path, so it is taken from a request built in
    // the same way and not written as a number.
    const auto requestSize = scan::makeRequest ("VST3", good).getSize();

    // Not each Enter has its Exit: initialise logs none once it is connected, and neither does
    // doScan on the connection's thread when it hands the request over.
    const juce::StringArray expected {
        "M Probehost: Created",
        "M initialise: Enter {",
        "M initialise: Command line: --cinderholdprobehost:<pipe>",
        "C handleMessageFromCoordinator: Enter {",
        "C handleMessageFromCoordinator: MemoryBlock size: " + juce::String (requestSize),
        "C doScan: Enter {",
        "C doScan: Scanning VST3 - " + good,
        "C doScan: This is not the message thread, and not requires unblocked message thread during creation",
        "M handleAsyncUpdate: Enter {",
        "M doScan: Enter {",
        "M doScan: Scanning VST3 - " + good,
        "M sendPluginDescriptions: Enter {",
        "M sendPluginDescriptions: Number of found plugins: 1",
        "M sendPluginDescriptions: " + descriptionRecord (*found[0]),
        "M sendPluginDescriptions: Exit }",
        "M doScan: Exit }",
        "M handleAsyncUpdate: Exit }",
        "M handleConnectionLost: Enter {",
        "M handleConnectionLost: Exit }",
        "M shutdown: Enter {",
        "M shutdown: Exit }",
        "M ~Probehost: Exited",
    };
    EXPECT_EQ (lines, expected);

    // The command line and the request size are logged as debug, the rest of an untroubled scan as
    // info.
    for (const auto& r : records)
        EXPECT_EQ (r.level, r.message.startsWith ("Command line") || r.message.startsWith ("MemoryBlock") ? "debug" : "info") << r.message;
}

TEST_F (ProbehostSubprocessTest, UnsupportedFormatNamesGetNoReplyAndAnErrorRecordOnEachThread)
{
    const auto good = test::copyVst3Bundle (testGain, plugins.getFile(), "Good A").getFullPathName();

    ASSERT_TRUE (coordinator.start());
    // The unsupported request goes first and a good one follows as a marker. The absence of a
    // reply can then be shown without waiting for a timeout.
    ASSERT_TRUE (coordinator.send ("AudioUnit", good));
    // Format names are matched ignoring case.
    ASSERT_TRUE (coordinator.send ("vst3", good));
    ASSERT_TRUE (coordinator.waitForReplies (1, 20000));

    // Requests are served in arrival order, so a reply to the first would have come first.
    const auto replies = coordinator.getReplies();
    ASSERT_EQ (replies.size(), 1u);
    // Had the first request been answered with an empty list, that reply would stand here and name
    // no file.
    EXPECT_EQ (test::filesInReply (replies[0]), juce::StringArray (good));

    const auto records = finishedLog();
    const auto processes = test::scannerProcesses (records);
    ASSERT_EQ (processes.size(), 1u);

    juce::StringArray errors;
    for (const auto& line : describe (records, processes[0]))
        if (line.contains ("doesn't support"))
            errors.add (line);

    // Two records for one request: the connection's thread reports the unknown format and still
    // passes the request on, and the message thread reports it again.
    EXPECT_EQ (errors, juce::StringArray ("C doScan: Probehost doesn't support AudioUnit - " + good,
                                          "M doScan: Probehost doesn't support AudioUnit - " + good));

    for (const auto& r : records)
        if (r.message.contains ("doesn't support"))
            EXPECT_EQ (r.level, "error");
}

// The copies have different names, so each reply can be matched to its request by the file it
// lists.
TEST_F (ProbehostSubprocessTest, RequestsInARowAreAnsweredInArrivalOrder)
{
    juce::StringArray files;
    for (const auto* name : { "Good A", "Good B", "Good C" })
        files.add (test::copyVst3Bundle (testGain, plugins.getFile(), name).getFullPathName());

    ASSERT_TRUE (coordinator.start());
    // All the requests are sent before any reply is awaited, so later ones can arrive while an
    // earlier one is still being scanned.
    for (const auto& file : files)
        ASSERT_TRUE (coordinator.send ("VST3", file));
    ASSERT_TRUE (coordinator.waitForReplies (3, 20000));

    const auto replies = coordinator.getReplies();
    ASSERT_EQ (replies.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (test::filesInReply (replies[(size_t) i]), juce::StringArray (files[i]));
}

// A shell file holds several plug-ins. They have to arrive together in one reply, since a
// coordinator counting one reply per file would otherwise lose step.
TEST_F (ProbehostSubprocessTest, AFileWithTwoPluginsGivesOneReplyWithTwoDescriptions)
{
    const auto shell = test::copyFile (testShell, plugins.getFile(), "Shell.so").getFullPathName();

    ASSERT_TRUE (coordinator.start());
    ASSERT_TRUE (coordinator.send ("VST", shell));
    ASSERT_TRUE (coordinator.waitForReplies (1, 20000));

    const auto found = descriptionsIn (coordinator.getReplies()[0]);
    ASSERT_EQ (found.size(), 2);
    EXPECT_EQ (found[0]->name, "Cinderhold Test Shell Alpha");
    EXPECT_EQ (found[1]->name, "Cinderhold Test Shell Beta");

    const auto records = finishedLog();
    juce::StringArray sent;
    // Without the enter and exit records, what remains is the count followed by one record per
    // plug-in, in the order of the reply.
    for (const auto& r : records)
        if (r.function == "sendPluginDescriptions" && r.message != "Enter {" && r.message != "Exit }")
            sent.add (r.message);

    EXPECT_EQ (sent, juce::StringArray ("Number of found plugins: 2", descriptionRecord (*found[0]), descriptionRecord (*found[1])));
}

// Unlike an unsupported format, a file that cannot be loaded does get a reply, so a coordinator
// can tell that the scan has finished and found nothing.
TEST_F (ProbehostSubprocessTest, AFileTheFormatCannotLoadIsAnsweredWithAnEmptyList)
{
    ASSERT_TRUE (coordinator.start());
    ASSERT_TRUE (coordinator.send ("VST3", plugins.getFile().getChildFile ("Missing.vst3").getFullPathName()));
    ASSERT_TRUE (coordinator.waitForReplies (1, 20000));

    const auto reply = scan::parseReply (coordinator.getReplies()[0]);
    // Stops the test on an unparsable reply, as the checks below dereference it.
    ASSERT_NE (reply, nullptr);
    EXPECT_TRUE (reply->hasTagName ("LIST"));
    EXPECT_EQ (reply->getNumChildElements(), 0);
}

} // namespace brantel
