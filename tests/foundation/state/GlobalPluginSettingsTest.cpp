/*
 * Checks the settings object that all users of one file share within a process. getShared hands
 * out one object per path and loads or creates the file, setProperty writes through to disk, and
 * checkForOutsideChanges picks up what others wrote and notifies the listeners of changed
 * properties. A file that cannot be understood is first set aside and then rewritten from the
 * values held in memory. The tests call the check directly, so none has to wait for the timed
 * interval.
 */
#include "foundation/state/GlobalPluginSettings.h"
#include "foundation/state/StateSerializer.h"

#include <gtest/gtest.h>

#include <thread>

namespace brantel::foundation
{
namespace
{
    // Random names: ctest runs test processes side by side, and two of them could otherwise both
    // find the same name free and share one folder.
    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        // Each test declares its folder before the settings objects, so those are released before
        // the folder is deleted.
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings-test-" + juce::Uuid().toDashedString(), {}, false);
    };

    std::string fileText (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return StateSerializer::readText (bytes.getData(), bytes.getSize());
    }

    // The text has to be valid JSON, since parse throws otherwise. A failed ASSERT leaves only
    // this helper; the calling test goes on.
    void writeUtf16 (const juce::File& file, const std::string& utf8)
    {
        juce::MemoryBlock bytes;
        StateSerializer::writeUtf16 (nlohmann::json::parse (utf8), bytes);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    }
} // namespace

TEST (GlobalPluginSettings, OneObjectPerFileWrittenAsCompactUtf16)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("a/.plugin_settings.json");

    auto first = GlobalPluginSettings::getShared (file);
    auto second = GlobalPluginSettings::getShared (file);
    // The same file name in another folder is another path and so gets its own object.
    auto other = GlobalPluginSettings::getShared (temp.folder.getChildFile ("b/.plugin_settings.json"));
    EXPECT_EQ (first.get(), second.get());
    EXPECT_NE (first.get(), other.get());

    // A missing file is unreadable, so it is written from the (empty) settings at once.
    EXPECT_EQ (fileText (file), R"({"plugin_settings":{}})");

    first->setProperty ("chowdsp_presets_user_presets_dir", "/some/folder");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GE (bytes.getSize(), 2u);
    EXPECT_EQ (static_cast<uint8_t> (bytes[0]), 0xff);
    EXPECT_EQ (static_cast<uint8_t> (bytes[1]), 0xfe);
    EXPECT_EQ (fileText (file), R"({"plugin_settings":{"chowdsp_presets_user_presets_dir":"/some/folder"}})");
    // The value set through one pointer is seen through the other, because both name the same
    // object.
    EXPECT_EQ (second->getProperty ("chowdsp_presets_user_presets_dir"), "/some/folder");
}

TEST (GlobalPluginSettings, SharedAndUsedFromManyThreadsAtOnce)
{
    // Hosts build plug-in instances on threads of their own, several at a time.
    TempFolder temp;
    for (int round = 0; round < 20; ++round)
    {
        // A new path in every round makes the threads compete for the first creation again, not
        // just for the lookup of an existing object.
        const auto file = temp.folder.getChildFile ("round" + juce::String (round) + "/.plugin_settings.json");
        constexpr int numThreads = 6;
        // The vector has its full size before the threads start and each thread touches only its
        // own element, so it needs no lock. The joins make the results visible to this thread.
        std::vector<std::shared_ptr<GlobalPluginSettings>> got (numThreads);
        // A starting gate: each thread counts down and spins until the count is 0, so the last
        // arrival releases all six together and the getShared calls overlap.
        std::atomic<int> waiting { numThreads };
        std::vector<std::thread> threads;
        for (int t = 0; t < numThreads; ++t)
        {
            threads.emplace_back ([&, t]
                                  {
                                      --waiting;
                                      while (waiting.load() > 0)
                                          std::this_thread::yield();
                                      got[static_cast<size_t> (t)] = GlobalPluginSettings::getShared (file);
                                      // The connection ends with the lambda, so listeners are
                                      // added and removed while other threads set properties.
                                      auto connection = got[static_cast<size_t> (t)]->addPropertyListener ("k", [] {});
                                      got[static_cast<size_t> (t)]->setProperty ("k" + juce::String (t), t);
                                      EXPECT_TRUE (got[static_cast<size_t> (t)]->hasProperty ("k" + juce::String (t)));
                                  });
        }
        for (auto& thread : threads)
            thread.join();

        // Two threads that each created an object for the path would show up here as differing
        // pointers.
        for (const auto& settings : got)
            ASSERT_EQ (settings.get(), got[0].get()) << round;
        // All six values have to be there, so no thread's change was lost to another's.
        for (int t = 0; t < numThreads; ++t)
            EXPECT_EQ (got[0]->getProperty ("k" + juce::String (t)), t);
    }
}

TEST (GlobalPluginSettings, ReadsAnExistingFile)
{
    TempFolder temp;
    const auto good = temp.folder.getChildFile ("good.json");
    writeUtf16 (good, R"({"plugin_settings":{"x":1}})");
    EXPECT_EQ (GlobalPluginSettings::getShared (good)->getProperty ("x"), 1);
    // A single file shows that reading a valid one leaves no copy set aside.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

namespace
{
    struct UnreadableCase
    {
        // Used as the last part of the generated test name, so it may hold only letters, digits
        // and underscores.
        const char* name;
        std::string bytes;
        /** Written under a running instance rather than found at its start. */
        bool whileRunning;
    };

    // gtest finds this by argument-dependent lookup and prints the name instead of the raw bytes,
    // which run to 2 MiB in one case.
    void PrintTo (const UnreadableCase& c, std::ostream* os) { *os << c.name; }
} // namespace

class UnreadableSettingsFile : public ::testing::TestWithParam<UnreadableCase>
{
};

TEST_P (UnreadableSettingsFile, IsKeptAsideUnchangedBeforeItIsRewritten)
{
    const auto& [name, bytes, whileRunning] = GetParam();
    TempFolder temp;
    const auto file = temp.folder.getChildFile (".plugin_settings.json");

    std::shared_ptr<GlobalPluginSettings> settings;
    if (whileRunning)
    {
        settings = GlobalPluginSettings::getShared (file);
        // Gives the running instance a value to hold, so the rewritten file can be told from one
        // made of empty settings.
        settings->setProperty ("dir", "/held");
    }
    // For a running instance this overwrites the file it has just written; otherwise the bytes are
    // in place before the first load.
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    if (whileRunning)
        settings->checkForOutsideChanges();
    else
        settings = GlobalPluginSettings::getShared (file);

    const auto aside = temp.folder.findChildFiles (juce::File::findFiles, false, ".plugin_settings.json.unreadable-*");
    ASSERT_EQ (aside.size(), 1);
    // Eight digits, a dash and six digits make 15 characters, with the dash at index 8. The first
    // copy carries nothing after the time.
    const auto stamp = aside[0].getFileName().fromFirstOccurrenceOf ("unreadable-", false, false);
    EXPECT_TRUE (stamp.length() == 15 && stamp.containsOnly ("0123456789-") && stamp[8] == '-') << stamp; // YYYYMMDD-HHMMSS
    juce::MemoryBlock kept;
    ASSERT_TRUE (aside[0].loadFileAsData (kept));
    // The copy has to match byte for byte, so that a hand edit with a typo can still be recovered.
    EXPECT_EQ (kept, juce::MemoryBlock (bytes.data(), bytes.size()));

    // A running instance writes back what it held, while one that starts on an unreadable file has
    // nothing yet and writes empty settings.
    EXPECT_EQ (fileText (file), whileRunning ? R"({"plugin_settings":{"dir":"/held"}})" : R"({"plugin_settings":{}})");

    // Another unreadable file, even within the same second, is kept beside the first.
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
    // By now an instance exists in every case, so the outside check handles the second file,
    // whichever way the first one was met. Two copies prove that an equal time stamp does not
    // overwrite the earlier copy.
    settings->checkForOutsideChanges();
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false, ".plugin_settings.json.unreadable-*").size(), 2);
}

// The cases fail for different reasons: the trailing comma breaks the JSON, whereas the newer
// format is valid JSON without the expected key.
INSTANTIATE_TEST_SUITE_P (GlobalPluginSettings, UnreadableSettingsFile,
                          ::testing::Values (UnreadableCase { "HandEditWithATypo", R"({"plugin_settings": {"dir": "/mine",}})", false },
                                             UnreadableCase { "NewerFormat", R"({"plugin_settings_v2": {"dirs": ["/a", "/b"]}})", false },
                                             UnreadableCase { "LargerThanASettingsFile", std::string (2 * 1024 * 1024, ' ') + "{}", false },
                                             UnreadableCase { "RewrittenUnderARunningInstance", "not json", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (GlobalPluginSettings, AnnouncesWhatAnotherProcessChangedInTheFile)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("shared.json");
    writeUtf16 (file, R"({"plugin_settings":{"dir":"/one","other":true}})");
    auto settings = GlobalPluginSettings::getShared (file);

    // Declared before the connections, whose callbacks refer to it, so it outlives them.
    std::vector<std::string> announced;
    auto dirConnection = settings->addPropertyListener ("dir", [&] { announced.push_back ("dir"); });
    auto otherConnection = settings->addPropertyListener ("other", [&] { announced.push_back ("other"); });

    // The values loaded at the start are the baseline, so a check of the untouched file announces
    // nothing.
    settings->checkForOutsideChanges();
    EXPECT_TRUE (announced.empty());

    // Written as UTF-8 by someone else: read all the same; only the changed setting is announced.
    ASSERT_TRUE (file.replaceWithText (R"({"plugin_settings":{"dir":"/two","other":true}})"));
    settings->checkForOutsideChanges();
    EXPECT_EQ (announced, std::vector<std::string> { "dir" });
    EXPECT_EQ (settings->getProperty ("dir"), "/two");

    // Garbage in the file is replaced by what this process holds, and announces nothing.
    ASSERT_TRUE (file.replaceWithText ("not json"));
    settings->checkForOutsideChanges();
    // Still the one announcement from before: the held values did not change, only the file did.
    EXPECT_EQ (announced.size(), 1u);
    EXPECT_EQ (fileText (file), R"({"plugin_settings":{"dir":"/two","other":true}})");
    EXPECT_EQ (GlobalPluginSettings::fileCheckIntervalMs, 5000);
}

TEST (GlobalPluginSettings, ParseAcceptsOnlyTheSettingsShape)
{
    // The top level has to be an object whose "plugin_settings" is itself an object. Additional
    // keys beside it are accepted, but an array in either place is not.
    const std::vector<std::pair<std::string, bool>> cases {
        { R"({"plugin_settings":{}})", true },
        { R"({"plugin_settings":{"a":[1]},"extra":0})", true },
        { R"({"plugin_settings":[]})", false },
        { R"({"settings":{}})", false },
        { R"([{"plugin_settings":{}}])", false },
        { "", false },
        { "{", false },
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ (GlobalPluginSettings::parse (text.data(), text.size()).has_value(), valid) << text;
}

} // namespace brantel::foundation
