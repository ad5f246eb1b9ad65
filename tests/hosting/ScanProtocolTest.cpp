/*
 * Checks the messages that carry a plug-in scan out to a scanner program and back, and the rules
 * for finding that program. Requests are built, compared byte by byte and then read back. Replies
 * go from descriptions to XML bytes, are parsed, and are turned into descriptions again, a path
 * that roundTrip joins up for the tests that compare both ends. The location tests mostly compare
 * paths, but the last one looks at real built binaries and so needs the effect's formats to be
 * built first.
 */
#include "hosting/ScanProtocol.h"

#include "scanner/ScanTestUtils.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace brantel
{
namespace
{
    // One request to encode. The text is raw UTF-8, so the test body converts it with fromUTF8
    // before use.
    struct RequestCase
    {
        const char* formatName;
        const char* fileOrIdentifier;
    };

    class ScanRequest : public ::testing::TestWithParam<RequestCase>
    {
    };

    // Fills in a description whose values are easy to lose on the way: both times carry odd
    // milliseconds and exceed 32 bits, so rounding to seconds or cutting to an int would show up
    // as a mismatch. The shared container flag is set to true because its default, false, would
    // hide a lost attribute.
    juce::PluginDescription makeDescription (const juce::String& name, int uniqueId)
    {
        juce::PluginDescription d;
        d.name = name;
        d.descriptiveName = name;
        d.pluginFormatName = "VST";
        d.category = "Effect";
        d.manufacturerName = "Cinderhold Test Makers";
        d.version = "1.2.3";
        d.fileOrIdentifier = "/plug-ins/shell.so";
        d.uniqueId = uniqueId;
        d.deprecatedUid = uniqueId;
        d.lastFileModTime = juce::Time (1700000000123);
        d.lastInfoUpdateTime = juce::Time (1700000004567);
        d.numInputChannels = 2;
        d.numOutputChannels = 2;
        d.hasSharedContainer = true;
        return d;
    }

    // Takes descriptions through all three reply steps: make, parse, append. An unreadable reply
    // is recorded as a failure and gives an empty array, so callers must assert the size before
    // indexing. EXPECT is used because ASSERT macros cannot return from a function that has a
    // result.
    juce::OwnedArray<juce::PluginDescription> roundTrip (const juce::OwnedArray<juce::PluginDescription>& found)
    {
        juce::OwnedArray<juce::PluginDescription> result;
        const auto reply = scan::parseReply (scan::makeReply (found));
        EXPECT_NE (reply, nullptr);

        if (reply != nullptr)
            scan::appendDescriptions (*reply, result);

        return result;
    }

    // Copies the characters without the terminating zero, so the parser sees exactly the text
    // given; "" becomes a block of size 0.
    juce::MemoryBlock bytes (const char* text)
    {
        return { text, std::strlen (text) };
    }
} // namespace

TEST_P (ScanRequest, RoundTripsAsTwoZeroTerminatedUtf8Strings)
{
    const auto formatName = juce::String::fromUTF8 (GetParam().formatName);
    const auto file = juce::String::fromUTF8 (GetParam().fileOrIdentifier);

    const auto block = scan::makeRequest (formatName, file);

    // Sizes count UTF-8 bytes, not characters, plus one zero per string. "VST3" with
    // "/usr/lib/vst3/ZamComp.vst3" gives 4 + 1 + 26 + 1 = 32, with zeros at indices 4 and 31.
    const auto expectedSize = formatName.getNumBytesAsUTF8() + 1 + file.getNumBytesAsUTF8() + 1;
    // Must stop the test on a mismatch, because the checks below index into the block by this
    // size.
    ASSERT_EQ (block.getSize(), expectedSize);
    EXPECT_EQ (block[static_cast<int> (formatName.getNumBytesAsUTF8())], 0);
    EXPECT_EQ (block[static_cast<int> (expectedSize - 1)], 0);
    EXPECT_EQ (std::memcmp (block.getData(), formatName.toRawUTF8(), formatName.getNumBytesAsUTF8()), 0);

    const auto request = scan::readRequest (block);
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->formatName, formatName);
    EXPECT_EQ (request->fileOrIdentifier, file);
}

// The second case has characters of two and three bytes, where a character count would give the
// wrong size. The last has an empty identifier: 4 + 1 + 0 + 1 = 6 bytes, which must still read
// back as a request.
INSTANTIATE_TEST_SUITE_P (Paths,
                          ScanRequest,
                          ::testing::Values (RequestCase { "VST3", "/usr/lib/vst3/ZamComp.vst3" },
                                             RequestCase { "VST", "/home/ünïcödé/Plug-ins ß/Gäin – 日本.so" },
                                             RequestCase { "LV2", "urn:zamaudio:ZamComp" },
                                             RequestCase { "VST3", "" }));

TEST (ScanRequestBytes, BytesAfterTheSecondZeroAreIgnored)
{
    auto block = scan::makeRequest ("VST3", "/plug-ins/a.vst3");
    // The tail looks like a second complete request, so a reader that took the last strings
    // instead of the first two would return b.vst3. sizeof counts the literal's own final zero as
    // well, making 26 bytes.
    const char trailing[] = "VST\0/plug-ins/b.vst3\0junk";
    block.append (trailing, sizeof (trailing));

    const auto request = scan::readRequest (block);
    ASSERT_TRUE (request.has_value());
    EXPECT_EQ (request->formatName, "VST3");
    EXPECT_EQ (request->fileOrIdentifier, "/plug-ins/a.vst3");
}

TEST (ScanRequestBytes, AnEmptyMessageIsNotARequest)
{
    // No bytes means no terminators either, unlike an empty identifier, which still brings both
    // zeros.
    EXPECT_FALSE (scan::readRequest ({}).has_value());
}

TEST (ScanReply, IsALabelledXmlListInTheFrameworksDefaultFormat)
{
    juce::OwnedArray<juce::PluginDescription> found;
    found.add (new juce::PluginDescription (makeDescription ("Alpha", 0x54736841)));

    const auto text = scan::makeReply (found).toString();

    // Line ends are CRLF and a blank line follows the XML declaration; a change to the writer's
    // format options would fail here even if the reply still parsed.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<LIST>\r\n  <PLUGIN name=\"Alpha\""));
    EXPECT_TRUE (text.endsWith ("</LIST>\r\n"));
    EXPECT_FALSE (text.containsChar (0));
    // The descriptive name equals the name, so only the name travels.
    EXPECT_FALSE (text.contains ("descriptiveName"));
}

TEST (ScanReply, DescriptionsRoundTripInOrderWithNegativeIdentifiers)
{
    juce::OwnedArray<juce::PluginDescription> found;
    found.add (new juce::PluginDescription (makeDescription ("Alpha", 0x54736841)));
    // The bit pattern 0xCAFEF00D is 3405705229 unsigned and, less 2^32, -889262067 as an int. It
    // travels as hex digits without a sign and has to be read back into the same negative number.
    found.add (new juce::PluginDescription (makeDescription ("Beta", static_cast<int> (0xCAFEF00Du))));
    // Alpha keeps equal names, so its descriptive name has to be restored from the name; Beta's
    // differs and must travel by itself.
    found[1]->descriptiveName = "Beta, the long name";

    const auto text = scan::makeReply (found).toString();
    EXPECT_TRUE (text.contains ("uniqueId=\"cafef00d\""));

    const auto back = roundTrip (found);
    ASSERT_EQ (back.size(), 2);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (back[i]->name, found[i]->name);
        EXPECT_EQ (back[i]->descriptiveName, found[i]->descriptiveName);
        EXPECT_EQ (back[i]->uniqueId, found[i]->uniqueId);
        EXPECT_EQ (back[i]->deprecatedUid, found[i]->deprecatedUid);
        EXPECT_EQ (back[i]->lastFileModTime, found[i]->lastFileModTime);
        EXPECT_EQ (back[i]->lastInfoUpdateTime, found[i]->lastInfoUpdateTime);
        EXPECT_EQ (back[i]->fileOrIdentifier, found[i]->fileOrIdentifier);
        EXPECT_TRUE (back[i]->hasSharedContainer);
    }

    EXPECT_EQ (back[1]->uniqueId, -889262067);
}

TEST (ScanReply, NonAsciiFileComesBackUnchanged)
{
    juce::OwnedArray<juce::PluginDescription> found;
    found.add (new juce::PluginDescription (makeDescription ("Gäin", 1)));
    // Mixes two-byte characters such as ü with three-byte ones such as 日 in the XML attribute.
    found[0]->fileOrIdentifier = juce::String::fromUTF8 ("/home/ünïcödé/Plug-ins ß/Gäin – 日本.vst3");

    const auto back = roundTrip (found);
    ASSERT_EQ (back.size(), 1);
    EXPECT_EQ (back[0]->fileOrIdentifier, found[0]->fileOrIdentifier);
    EXPECT_EQ (back[0]->name, found[0]->name);
}

TEST (ScanReply, OnlyPluginElementsBecomeDescriptions)
{
    // The foreign element sits between the two plug-ins, so skipping it must not end the loop
    // early. A has no descriptiveName attribute and falls back to its name.
    const auto reply = scan::parseReply (bytes ("<LIST><PLUGIN name=\"A\" uniqueId=\"1\"/><OTHER name=\"X\"/>"
                                                "<PLUGIN name=\"B\" uniqueId=\"2\"/></LIST>"));
    ASSERT_NE (reply, nullptr);

    juce::OwnedArray<juce::PluginDescription> result;
    scan::appendDescriptions (*reply, result);

    ASSERT_EQ (result.size(), 2);
    EXPECT_EQ (result[0]->name, "A");
    EXPECT_EQ (result[0]->descriptiveName, "A");
    EXPECT_EQ (result[1]->name, "B");
    EXPECT_EQ (result[1]->uniqueId, 2);
}

TEST (ScanReply, AnEmptyListFindsNothing)
{
    // Nothing found is still a valid reply: roundTrip also expects a non-null parse, which sets
    // this case apart from the unreadable text below.
    const juce::OwnedArray<juce::PluginDescription> none;
    EXPECT_EQ (roundTrip (none).size(), 0);
}

TEST (ScanReply, TextThatIsNotXmlCountsAsEmpty)
{
    // Covers no bytes, plain words, a list cut off inside a tag, and bytes that are not valid
    // UTF-8. All give null, which callers have to check before appendDescriptions.
    for (const auto* text : { "", "not xml at all", "<LIST><PLUGIN name=\"A\"", "\xff\xfe<" })
        EXPECT_EQ (scan::parseReply (bytes (text)), nullptr) << text;
}

TEST (ProbehostLocation, TheEnvironmentNamesTheProgram)
{
    // Only the path is compared, so no program has to exist there.
    const test::ScopedEnvironment environment ("CINDERHOLD_PROBEHOST", "/opt/elsewhere/Probehost");
    EXPECT_EQ (scan::getProbehostExecutable(), juce::File ("/opt/elsewhere/Probehost"));
}

TEST (ProbehostLocation, OtherwiseItLivesBesideTheBinaryThatHoldsTheEffect)
{
    const test::ScopedEnvironment environment ("CINDERHOLD_PROBEHOST", {});

    // The tests link the effect's code into their own executable.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    EXPECT_EQ (scan::getContainingBinary(), self);
    EXPECT_EQ (scan::getProbehostExecutable(), self.getSiblingFile ("Probehost"));
}

TEST (ProbehostLocation, TheBuiltEffectHasItsScannerBesideItInEveryFormat)
{
    // The search is recursive because the module lies deeper inside the bundle folder. Exactly one
    // hit is required, since element 0 is used below.
    const auto vst3Modules = juce::File (CINDERHOLD_VST3_PATH).findChildFiles (juce::File::findFiles, true, "Cinderhold.so");
    ASSERT_EQ (vst3Modules.size(), 1);

    const juce::File binaries[] = { juce::File (CINDERHOLD_STANDALONE_PATH),
                                    vst3Modules[0],
                                    juce::File (CINDERHOLD_LV2_PATH).getChildFile ("libCinderhold.so") };

    for (const auto& binary : binaries)
    {
        // A missing binary ends the test, while a missing scanner is recorded and the remaining
        // formats are still checked.
        ASSERT_TRUE (binary.existsAsFile()) << binary.getFullPathName();
        const auto scanner = binary.getSiblingFile ("Probehost");
        EXPECT_TRUE (scanner.existsAsFile()) << scanner.getFullPathName();
        // Existing is not enough: access returns 0 only if this user may also execute the file.
        EXPECT_EQ (::access (scanner.getFullPathName().toRawUTF8(), X_OK), 0) << scanner.getFullPathName();
    }
}

} // namespace brantel
