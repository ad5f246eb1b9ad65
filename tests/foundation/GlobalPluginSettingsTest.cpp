/*
 * Exercises a settings object that is shared per file and keeps its properties mirrored on disk.
 * The file tests work in a throw-away folder, obtain the object through getShared, and compare
 * what it reports with the decoded text of the file. Both getShared and setProperty are expected
 * to have finished writing when they return, as the file is read straight afterwards. Outside
 * edits are simulated by overwriting the file and then calling checkForOutsideChanges by hand, so
 * no test waits for a timer.
 */
#include "foundation/GlobalPluginSettings.h"
#include "foundation/StateSerializer.h"

#include <gtest/gtest.h>

#include <thread>

namespace brantel::foundation
{
namespace
{
    // Tests that use it declare it first. Locals are destroyed in reverse order, so the settings
    // objects they hold are released before the folder is deleted.
    struct TempFolder
    {
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        // The initialiser runs before the constructor body, so the unused name is already chosen
        // when createDirectory is called.
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("settings-test", {}, false);
    };

    // Callers compare the result as an exact string, which pins the compact form and the key order
    // as well as the values.
    std::string fileText (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return StateSerializer::readText (bytes.getData(), bytes.getSize());
    }

    // Only valid JSON can be seeded this way, since parse throws on anything else; broken files
    // are written as plain text instead. A failed ASSERT_TRUE leaves this helper but not the
    // calling test.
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
    // Folder "a" does not exist yet, so the write expected below has to create it too.
    const auto file = temp.folder.getChildFile ("a/.plugin_settings.json");

    auto first = GlobalPluginSettings::getShared (file);
    auto second = GlobalPluginSettings::getShared (file);
    // Same file name in another folder: objects must be told apart by the whole path.
    auto other = GlobalPluginSettings::getShared (temp.folder.getChildFile ("b/.plugin_settings.json"));
    EXPECT_EQ (first.get(), second.get());
    EXPECT_NE (first.get(), other.get());

    // A missing file is unreadable, so it is written from the (empty) settings at once.
    EXPECT_EQ (fileText (file), R"({"plugin_settings":{}})");

    first->setProperty ("chowdsp_presets_user_presets_dir", "/some/folder");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    ASSERT_GE (bytes.getSize(), 2u);
    // 0xff 0xfe is the little-endian UTF-16 byte order mark. Without the cast, a signed char would
    // hold -1 and never equal 0xff.
    EXPECT_EQ (static_cast<uint8_t> (bytes[0]), 0xff);
    EXPECT_EQ (static_cast<uint8_t> (bytes[1]), 0xfe);
    EXPECT_EQ (fileText (file), R"({"plugin_settings":{"chowdsp_presets_user_presets_dir":"/some/folder"}})");
    EXPECT_EQ (second->getProperty ("chowdsp_presets_user_presets_dir"), "/some/folder");
}

TEST (GlobalPluginSettings, SharedAndUsedFromManyThreadsAtOnce)
{
    // Hosts build plug-in instances on threads of their own, several at a time.
    TempFolder temp;
    for (int round = 0; round < 20; ++round)
    {
        // A new path each round makes the threads compete to create the object, not just to look
        // it up.
        const auto file = temp.folder.getChildFile ("round" + juce::String (round) + "/.plugin_settings.json");
        constexpr int numThreads = 6;
        // Sized up front so that each thread writes its own element and needs no lock.
        std::vector<std::shared_ptr<GlobalPluginSettings>> got (numThreads);
        // Start gate: each thread counts down and spins until the last one arrives, so the
        // getShared calls overlap as much as possible.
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
                                      auto connection = got[static_cast<size_t> (t)]->addPropertyListener ("k", [] {});
                                      got[static_cast<size_t> (t)]->setProperty ("k" + juce::String (t), t);
                                      EXPECT_TRUE (got[static_cast<size_t> (t)]->hasProperty ("k" + juce::String (t)));
                                  });
        }
        for (auto& thread : threads)
            thread.join();

        for (const auto& settings : got)
            ASSERT_EQ (settings.get(), got[0].get()) << round;
        // A write lost between two threads would show here as a missing key.
        for (int t = 0; t < numThreads; ++t)
            EXPECT_EQ (got[0]->getProperty ("k" + juce::String (t)), t);
    }
}

TEST (GlobalPluginSettings, ReadsAnExistingFileAndRewritesAnUnreadableOne)
{
    TempFolder temp;
    const auto good = temp.folder.getChildFile ("good.json");
    writeUtf16 (good, R"({"plugin_settings":{"x":1}})");
    EXPECT_EQ (GlobalPluginSettings::getShared (good)->getProperty ("x"), 1);

    const auto broken = temp.folder.getChildFile ("broken.json");
    // The text breaks off inside the array, so it cannot be parsed.
    ASSERT_TRUE (broken.replaceWithText (R"({"plugin_settings": [1, 2)"));
    auto settings = GlobalPluginSettings::getShared (broken);
    EXPECT_FALSE (settings->hasProperty ("x"));
    EXPECT_EQ (fileText (broken), R"({"plugin_settings":{}})");
}

TEST (GlobalPluginSettings, AnnouncesWhatAnotherProcessChangedInTheFile)
{
    TempFolder temp;
    const auto file = temp.folder.getChildFile ("shared.json");
    writeUtf16 (file, R"({"plugin_settings":{"dir":"/one","other":true}})");
    auto settings = GlobalPluginSettings::getShared (file);

    std::vector<std::string> announced;
    auto dirConnection = settings->addPropertyListener ("dir", [&] { announced.push_back ("dir"); });
    auto otherConnection = settings->addPropertyListener ("other", [&] { announced.push_back ("other"); });

    // The file still holds what getShared read, so nothing may be announced.
    settings->checkForOutsideChanges();
    EXPECT_TRUE (announced.empty());

    // Written as UTF-8 by someone else: read all the same; only the changed setting is announced.
    ASSERT_TRUE (file.replaceWithText (R"({"plugin_settings":{"dir":"/two","other":true}})"));
    settings->checkForOutsideChanges();
    EXPECT_EQ (announced, std::vector<std::string> { "dir" });
    EXPECT_EQ (settings->getProperty ("dir"), "/two");

    // Garbage in the file is replaced by what this process holds.
    ASSERT_TRUE (file.replaceWithText ("not json"));
    settings->checkForOutsideChanges();
    // Still the one entry from before: replacing garbage changes no setting, so no listener runs.
    EXPECT_EQ (announced.size(), 1u);
    EXPECT_EQ (fileText (file), R"({"plugin_settings":{"dir":"/two","other":true}})");
    EXPECT_EQ (GlobalPluginSettings::fileCheckIntervalMs, 5000);
}

TEST (GlobalPluginSettings, ParseAcceptsOnlyTheSettingsShape)
{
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
