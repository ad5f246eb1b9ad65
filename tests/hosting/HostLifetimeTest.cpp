/*
 * Drives our built plug-in through a host's steps (create, restore, play, save, delete) and checks
 * that each returns in time and leaves the right sound or state. The fixture gets TestGain ready
 * in its set-up, and the tests that need it hosted restore a state block and play until TestGain's
 * gain shows in the output level. The test's own thread runs the message loop through
 * pumpMessages, so what the plug-in posts there gets done only where a test pumps. Levels are
 * compared as output over input, so the sine's own level cancels out.
 */
#include "BuiltPlugin.h"
#include "TestUtils.h"
#include "foundation/state/StateSerializer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    /**
        Ends this test's process when a step a host waits on does not come back in time: a hang
        must fail, not stall the suite until its time-out.
    */
    class Watchdog
    {
    public:
        // The clock starts here, so construct it just before the step to be timed. Only the
        // pointer to the text is kept, so the text must outlive the object; the callers pass
        // literals.
        Watchdog (const char* what, int milliseconds)
            : thread ([this, what, milliseconds]
                      {
                          std::unique_lock<std::mutex> lock (mutex);
                          // With a predicate, wait_for returns the flag's value: a disarm that
                          // came before the wait is seen at once, a spurious wake-up goes back to
                          // waiting, and false means the time ran out with the flag still unset.
                          if (! condition.wait_for (lock, std::chrono::milliseconds (milliseconds), [this] { return disarmed; }))
                          {
                              std::fprintf (stderr, "HANG: %s did not return within %d ms\n", what, milliseconds);
                              std::fflush (stderr);
                              // _Exit runs no destructors or exit handlers, which could block on
                              // the very step that hangs; hence the flush by hand before it. The
                              // non-zero code makes the run count as failed.
                              std::_Exit (97);
                          }
                      })
        {
        }

        ~Watchdog()
        {
            {
                // Setting the flag under the lock keeps it from falling between the thread's check
                // and its sleep, where the notification would be lost and the join would last
                // until the time-out. The lock must be gone before the join, as the thread needs
                // it to wake.
                const std::lock_guard<std::mutex> lock (mutex);
                disarmed = true;
            }
            condition.notify_all();
            thread.join();
        }

    private:
        std::mutex mutex;
        std::condition_variable condition;
        bool disarmed = false;
        // Declared last because members are initialised in order: the thread uses the three above
        // as soon as it starts.
        std::thread thread;
    };

    /** Plays blocks until the output is the input at TestGain's gain (it is hosted and running). */
    bool playsThroughTestGain (juce::AudioPluginInstance& instance, float gain)
    {
        const auto input = test::makeSine (2, blockSize, sampleRate, 1000.0, 0.25f);
        juce::MidiBuffer midi;
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (juce::Time::getMillisecondCounter() < end)
        {
            // processBlock overwrites its buffer, so each turn plays a fresh copy and the input
            // stays intact for the comparison.
            juce::AudioBuffer<float> block (input);
            instance.processBlock (block, midi);
            const auto ratio = test::rms (block, 0, 0, blockSize) / test::rms (input, 0, 0, blockSize);
            // For a gain of 0.5 the target is -6.02 dB, so ratios from about 0.489 to 0.512 pass.
            // An input passed on unchanged is at 0 dB and keeps the loop going.
            if (std::abs (juce::Decibels::gainToDecibels (ratio) - juce::Decibels::gainToDecibels (gain)) < 0.2f)
                return true;
            test::pumpMessages (2);
        }
        return false;
    }

    class BuiltPluginLifetime : public test::BuiltPluginHostingTestGain
    {
    protected:
        /** An instance whose restored state hosts TestGain, playing through it. */
        std::unique_ptr<juce::AudioPluginInstance> createHostingTestGain()
        {
            auto instance = plugin.create (sampleRate, blockSize);
            if (instance == nullptr)
                return nullptr;
            plugin.setOurState (*instance, test::blockHostingTestGain (testGain, 0.5f));
            // Loading and starting take a while, so the instance is handed out only once TestGain
            // is heard. A null result means that creation failed or that the gain was not heard
            // within ten seconds.
            if (! playsThroughTestGain (*instance, 0.5f))
                return nullptr;
            return instance;
        }
    };
} // namespace

TEST_P (BuiltPluginLifetime, DeletingItWhileItHostsAVst3ReturnsOnTheMainThreadAndOnAnother)
{
    for (const auto onOtherThread : { false, true })
    {
        for (int run = 0; run < 50; ++run)
        {
            SCOPED_TRACE (juce::String (onOtherThread ? "other thread, run " : "main thread, run ") + juce::String (run));
            auto instance = createHostingTestGain();
            ASSERT_NE (instance, nullptr);

            // Made after the instance is up, so the five seconds cover the deletion and not the
            // loading. It is disarmed at the end of each run, by the continue as well.
            const Watchdog watchdog ("deleting the plug-in", 5000);
            if (! onOtherThread)
            {
                instance.reset();
                continue;
            }

            // A host deleting on a worker thread keeps its own message loop running meanwhile.
            std::atomic<bool> deleted { false };
            std::thread host ([&]
                              {
                                  instance.reset();
                                  deleted.store (true);
                              });
            // Joining straight away would stop the message loop, and a deletion that waits for the
            // message thread would never end. The flag is set after reset() has returned, so the
            // later join is brief.
            while (! deleted.load())
                test::pumpMessages (2);
            host.join();
        }
    }
}

TEST_P (BuiltPluginLifetime, TwoInstancesDeletedTheSecondFirst)
{
    auto first = createHostingTestGain();
    auto second = createHostingTestGain();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // The five seconds cover both deletions and the playing between them, which is less than the
    // ten that playsThroughTestGain allows itself.
    const Watchdog watchdog ("deleting two plug-ins", 5000);
    second.reset();
    // The first goes on playing through its own hosted plug-in.
    EXPECT_TRUE (playsThroughTestGain (*first, 0.5f));
    first.reset();
}

TEST_P (BuiltPluginLifetime, EveryFreshInstanceNamesTheDefaultPresetHoweverSoonItIsAsked)
{
    for (int run = 0; run < 12; ++run)
    {
        SCOPED_TRACE (run);
        auto instance = plugin.create (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);

        for (const auto wait : { 0, 250 })
        {
            test::pumpMessages (wait);
            const auto block = plugin.getOurState (*instance);
            const auto json = foundation::StateSerializer::parse (block.getData(), block.getSize());
            ASSERT_TRUE (json.is_array() && json.size() == 3) << block.toString();
            // The middle element lists names and values in turn: ten entries are five pairs, and
            // index 7 is the fourth pair's value. The shape is asserted first because the indexing
            // below relies on it.
            ASSERT_TRUE (json[1].is_array() && json[1].size() == 10) << json.dump();
            ASSERT_TRUE (json[1][7].is_object()) << "after " << wait << " ms: " << json[1].dump();
            EXPECT_EQ (json[1][7]["name"], "Default");
        }
    }
}

TEST_P (BuiltPluginLifetime, ARestoreIsHeardInTheVeryNextBlocks)
{
    for (const auto hostBlock : { 32, 512, 4096 })
    {
        SCOPED_TRACE (hostBlock);
        auto instance = plugin.create (sampleRate, hostBlock);
        ASSERT_NE (instance, nullptr);

        const std::string text = R"(["0.0.55",[],["output_gain",-12.0,"dry_wet",0.0]])";
        plugin.setOurState (*instance, juce::MemoryBlock (text.data(), text.size()));

        // One second at once, the host's message loop not run in between.
        const auto input = test::makeSine (2, static_cast<int> (sampleRate), sampleRate, 1000.0, 0.25f);
        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += hostBlock)
        {
            // One second is not a whole number of blocks at each size: at 512 the last block
            // starts at 47616 and has 384 samples, at 4096 it has 2944.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (hostBlock, output.getNumSamples() - start));
            instance->processBlock (block, midi);
        }

        // Leaves out the first 4800 samples, so a level still settling there does not count; the
        // remaining 43200 must sit at -12 dB, a ratio of about 0.251.
        const auto from = static_cast<int> (sampleRate / 10);
        const auto length = output.getNumSamples() - from;
        const auto ratio = test::rms (output, 0, from, length) / test::rms (input, 0, from, length);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (ratio), -12.0f, 0.05f);
    }
}

TEST_P (BuiltPluginLifetime, ABlockNamingAMissingPluginIsSavedBackAsGivenAndSilencesThePluginItReplaces)
{
    const std::string identifier = "/nowhere/Gone Gain.vst3";
    const std::string kept = "27.Zm9yIGEgcGx1Zy1pbiB0aGF0IGlzIG5vdCBoZXJl";
    // These braces make arrays: nlohmann::json builds an object only if every element is itself a
    // pair that starts with a string, and the first one here is a plain string.
    const nlohmann::json missing { "0.0.55", { "filterState", kept, "file_or_identifier", identifier }, { "dry_wet", 1.0 } };
    const auto text = missing.dump();
    const juce::MemoryBlock block (text.data(), text.size());

    /** The two values the instance saves now. */
    const auto savedValues = [this] (juce::AudioPluginInstance& instance)
    {
        const auto ours = plugin.getOurState (instance);
        const auto json = foundation::StateSerializer::parse (ours.getData(), ours.getSize());
        // The map's operator[] adds a null for a name that is not there, so a missing entry or an
        // unreadable block shows up as a failed comparison below.
        std::map<std::string, nlohmann::json> values;
        for (size_t i = 0; json.is_array() && json.size() == 3 && i + 1 < json[1].size(); i += 2)
            values[json[1][i].get<std::string>()] = json[1][i + 1];
        return std::pair { values["file_or_identifier"], values["filterState"] };
    };

    for (const auto overAnother : { false, true })
    {
        SCOPED_TRACE (overAnother ? "over an instance hosting TestGain" : "in a fresh instance");
        auto instance = overAnother ? createHostingTestGain() : plugin.create (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);

        // Playing for a while first, past the output's fade-in.
        const auto input = test::makeSine (2, blockSize, sampleRate, 1000.0, 0.25f);
        juce::MidiBuffer midi;
        for (int i = 0; i < 20; ++i)
        {
            juce::AudioBuffer<float> warming (input);
            instance->processBlock (warming, midi);
        }

        plugin.setOurState (*instance, block);
        test::pumpMessages (20);

        // The plug-in it replaced stops sounding at once: fully wet, nothing hosted, the input.
        juce::AudioBuffer<float> played (input);
        instance->processBlock (played, midi);
        // TestGain still sounding would give about 0.5 and silence 0; only the untouched input
        // gives 1.
        EXPECT_NEAR (test::rms (played, 0, 0, blockSize) / test::rms (input, 0, 0, blockSize), 1.0f, 0.02f);

        // Saved again, and again after a while, the block names it with its settings as given.
        for (const auto wait : { 0, 300 })
        {
            test::pumpMessages (wait);
            const auto [savedIdentifier, savedState] = savedValues (*instance);
            EXPECT_EQ (savedIdentifier, identifier);
            EXPECT_EQ (savedState, kept);
        }
    }
}

TEST_P (BuiltPluginLifetime, AnOfflineExportWaitsForABusyHostedPluginInEveryBlock)
{
    auto instance = plugin.create (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    // Released and prepared again around the switch, so that the plug-in is prepared with the
    // offline mode already set.
    instance->releaseResources();
    instance->setNonRealtime (true);
    instance->prepareToPlay (sampleRate, blockSize);
    test::pumpMessages (50);
    plugin.setOurState (*instance, test::blockHostingTestGain (testGain, 0.5f));
    ASSERT_TRUE (playsThroughTestGain (*instance, 0.5f));

    // The export runs on a thread of the host's while the plug-in takes a slow new state of the
    // same gain on the message thread, again and again.
    std::atomic<bool> exporting { true };
    std::atomic<int> blocks { 0 }, unprocessed { 0 };
    std::thread exporter ([&]
                          {
                              const auto input = test::makeSine (2, blockSize, sampleRate, 1000.0, 0.25f);
                              juce::MidiBuffer midi;
                              while (exporting.load())
                              {
                                  juce::AudioBuffer<float> block (input);
                                  instance->processBlock (block, midi);
                                  ++blocks;
                                  // A block that went through TestGain comes out at 0.5 and one
                                  // that skipped it at 1.0, so 0.6 tells them apart.
                                  if (test::rms (block, 0, 0, blockSize) / test::rms (input, 0, 0, blockSize) > 0.6f)
                                      ++unprocessed;
                              }
                          });

    // The gain stays at 0.5, so a louder block can only come from skipped processing, not from the
    // new state. The 40 ms delay spans almost four blocks' worth of audio at 10.7 ms each.
    const auto slowState = test::blockHostingTestGain (testGain, 0.5f, 40);
    for (int i = 0; i < 8; ++i)
    {
        // No ASSERT belongs between starting the exporter and joining it: returning early would
        // destroy a joinable thread, which terminates the process.
        plugin.setOurState (*instance, slowState);
        test::pumpMessages (20);
    }
    exporting.store (false);
    // The exporter uses the instance and the counters by reference, so it must have ended before
    // they are read and the resources released.
    exporter.join();

    // Shows that the export really ran during the restores; with no blocks played, the zero below
    // would prove nothing.
    EXPECT_GT (blocks.load(), 8);
    EXPECT_EQ (unprocessed.load(), 0);
    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (HostLifetime, BuiltPluginLifetime, ::testing::Values ("VST3", "LV2"));

} // namespace brantel
