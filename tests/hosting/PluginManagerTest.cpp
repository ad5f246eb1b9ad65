/*
 * Exercises the plug-in manager inside a real processor: loading, replacing and clearing the
 * hosted plug-in, its state and latency, the saved known list, scanning, and running in a separate
 * process. The hosting tests name a plug-in through the processor's stored values or
 * setHostedPlugin, then pump the message loop until the graph shows the result, since creation
 * finishes there. Tests with an audio thread keep that loop on the test's own thread, as a host
 * does, and exchange results through atomics. Processors share one settings file, so a test pumps
 * before it opens a second processor that must read what the first wrote.
 */
#include "AllocationCounter.h"
#include "PluginFormatStub.h"
#include "PluginInstanceStub.h"
#include "TestUtils.h"
#include "hosting/PluginManager.h"
#include "hosting/sandbox/SandboxedPluginInstance.h"
#include "scanner/ScanTestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    /** The hosted test plug-in's gain and latency parameters, set as a host's automation would. */
    void setHostedParams (PluginProcessor& processor, float gain, int latency)
    {
        // Parameters take values from 0 to 1, so the figures are divided by their ranges: a gain
        // of 0.5 becomes 0.25 and a latency of 100 samples becomes 0.005. 20000 samples is thus
        // the largest latency a test can ask for.
        for (auto* param : processor.getHostedNode()->getProcessor()->getParameters())
        {
            if (param->getName (100) == "Gain")
                param->setValueNotifyingHost (gain / 2.0f);
            else if (param->getName (100) == "Latency")
                param->setValueNotifyingHost (static_cast<float> (latency) / 20000.0f);
        }
    }

    float hostedGain (PluginProcessor& processor)
    {
        // Undoes the scaling in setHostedParams, so 0.375 reads as 0.75. It takes the gain to be
        // the first parameter rather than looking for it by name.
        return 2.0f * processor.getHostedNode()->getProcessor()->getParameters()[0]->getValue();
    }

    /** Finds the test plug-in through the manager's own formats, as a scan would. */
    juce::PluginDescription findTestGain (PluginManager& manager, const juce::String& formatName)
    {
        for (auto* format : manager.getFormatManager().getFormats())
        {
            if (format->getName() != formatName)
                continue;

            juce::String identifier = CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3;
            // An LV2 plug-in is named by a URI, not by a path, so the format must first search the
            // folder that holds the bundle to learn that the URI lies there.
            if (formatName == "LV2")
            {
                const juce::File bundle (CINDERHOLD_TEST_PLUGIN_TESTGAIN_LV2);
                format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);
                identifier = "https://cinderhold.example/tests/testgain";
            }

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, identifier);
            if (! types.isEmpty())
                return *types[0];
        }
        // Reached when the format is absent or finds no type; the empty identifier then fails the
        // assertions in SetUp.
        return {};
    }

    // Gives each test a prepared processor whose known list holds the same test plug-in in two
    // formats. Both are added because an identifier that is not in the list loads nothing.
    struct HostingFixture : ::testing::Test
    {
        void SetUp() override
        {
            processor = std::make_unique<PluginProcessor>();
            // Preparing comes first because the manager creates instances with this sample rate
            // and block size.
            processor->prepareToPlay (sampleRate, blockSize);
            auto& manager = processor->getPluginManager();
            vst3 = findTestGain (manager, "VST3");
            lv2 = findTestGain (manager, "LV2");
            ASSERT_TRUE (vst3.fileOrIdentifier.isNotEmpty());
            ASSERT_TRUE (lv2.fileOrIdentifier.isNotEmpty());
            manager.getKnownPluginList().addType (vst3);
            manager.getKnownPluginList().addType (lv2);
        }

        void host (const juce::PluginDescription& description, const juce::String& state = {})
        {
            // The state goes in first because setting the identifier is what starts a load, which
            // could otherwise begin without it.
            processor->getNonParams().filterState.set (state);
            processor->getNonParams().fileOrIdentifier.set (description.fileOrIdentifier);
        }

        bool waitForHosted (const juce::String& name)
        {
            return test::pumpUntil ([&]
                                    {
                                        auto node = processor->getHostedNode();
                                        // Both formats of the test plug-in carry the same name, so
                                        // a match cannot tell them apart; a test that swaps one
                                        // for the other has to unload in between or look at the
                                        // format.
                                        return node != nullptr && node->getProcessor()->getName() == name;
                                    },
                                    5000);
        }

        // Asked of the live stage rather than written as a number, so the expected totals follow
        // the oversampling in use.
        int oversamplingLatency() { return processor->getEngine().getStages().getNode (StageGraph::Stage::saturation)->getProcessor()->getLatencySamples(); }

        /** Plays blocks and runs the message loop until the reported latency reaches the figure. */
        bool playUntilLatency (int expected)
        {
            // Each turn processes a block and then lets the message loop run, since a latency is
            // picked up during processing but announced from the message thread. Only the latency
            // figure matters here, so it does no harm that the block is processed in place and its
            // output fed back in.
            auto block = test::makeNoise (2, blockSize);
            juce::MidiBuffer midi;
            return test::pumpUntil ([&]
                                    {
                                        processor->processBlock (block, midi);
                                        return processor->getLatencySamples() == expected;
                                    },
                                    3000);
        }

        std::unique_ptr<PluginProcessor> processor;
        juce::PluginDescription vst3, lv2;
    };

    /** Largest |out[n] - gain * in[n - delay]| from `from` on. */
    float maxDelayedError (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int from, float gain = 1.0f)
    {
        // Starting no earlier than the delay keeps n - delay from going below 0: with a delay of
        // 100 the first comparison is out[100] against in[0]. A range without samples gives 0.
        float worst = 0.0f;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int n = juce::jmax (from, delay); n < out.getNumSamples(); ++n)
                worst = juce::jmax (worst, std::abs (out.getSample (ch, n) - gain * in.getSample (ch, n - delay)));
        return worst;
    }
} // namespace

TEST_F (HostingFixture, HostsBetweenOversamplingAndDeEqualiserWithItsStateAndLatency)
{
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    test::pumpMessages (100); // the JUCE-built plug-in settles on the message thread
    auto hosted = processor->getHostedNode();
    setHostedParams (*processor, 0.5f, 100);

    // Its output feeds the de-equaliser, so a focus boost is undone after it.
    std::set<std::pair<juce::uint32, juce::uint32>> edges;
    // Connections are made per channel, so the set folds a stereo pair into one edge between two
    // nodes.
    for (const auto& c : processor->getGraph().getConnections())
        edges.insert ({ c.source.nodeID.uid, c.destination.nodeID.uid });
    EXPECT_TRUE (edges.count ({ processor->getEngine().getStages().getNode (StageGraph::Stage::saturation)->nodeID.uid, hosted->nodeID.uid }));
    EXPECT_TRUE (edges.count ({ hosted->nodeID.uid, processor->getEngine().getStages().getNode (StageGraph::Stage::unfocus)->nodeID.uid }));
    EXPECT_FALSE (edges.count ({ processor->getEngine().getStages().getNode (StageGraph::Stage::saturation)->nodeID.uid, processor->getEngine().getStages().getNode (StageGraph::Stage::unfocus)->nodeID.uid }));
    // Two more than the 16 of an empty slot: the stereo link from saturation to the de-equaliser
    // gives way to one into the plug-in and one out of it.
    EXPECT_EQ (processor->getGraph().getConnections().size(), 18u);

    // 24000 samples at 1000 Hz are exactly 500 periods, so playing this input twice in a row makes
    // no jump at the join.
    const auto input = test::makeSine (2, 24000, sampleRate, 1000.0, 0.5f);
    const auto total = 100 + oversamplingLatency();

    // The plug-in takes on its new latency in a block and reports it; ours follows.
    ASSERT_TRUE (playUntilLatency (total));

    // Fully wet: the hosted gain of 0.5, aligned with the reported latency.
    test::setParam (*processor->getParams().dryWet, 1.0f);
    auto output = test::processInBlocks (*processor, input, blockSize);
    // The comparison starts a quarter of a second in (12000 of 48000 samples), past the start-up,
    // and allows an error of 0.002 because the wet signal has gone through the processing stages.
    EXPECT_LT (maxDelayedError (input, output, total, 12000, 0.5f), 2.0e-3f);

    // Fully dry: the dry path waits for the hosted plug-in too.
    test::setParam (*processor->getParams().dryWet, 0.0f);
    // This pass is thrown away: it lets the mix reach fully dry and fills the delay with the same
    // signal, so the next pass can be held to a far smaller error.
    test::processInBlocks (*processor, input, blockSize);
    output = test::processInBlocks (*processor, input, blockSize);
    EXPECT_LT (maxDelayedError (input, output, total, 6000), 1.0e-6f);

    // Bypassed: the latency-matched delay includes the hosted plug-in's latency.
    test::setParam (*processor->getParams().power, 0.0f);
    output = test::processInBlocks (*processor, input, blockSize);
    // Bypass is a plain delay, so the match must be exact, beginning with the first delayed
    // sample.
    EXPECT_EQ (maxDelayedError (input, output, total, total), 0.0f);
}

TEST_F (HostingFixture, LatencyAboveTheBypassCapacityIsReportedInFull)
{
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    test::pumpMessages (100);
    setHostedParams (*processor, 1.0f, 20000);

    // The bypass delay compared below is shorter than the reported total, so one second of noise
    // leaves samples to compare after it.
    const auto input = test::makeNoise (2, 48000);
    const auto total = 20000 + oversamplingLatency();
    ASSERT_TRUE (playUntilLatency (total));

    // The host hears the whole figure; the bypass path stops at its capacity.
    test::setParam (*processor->getParams().power, 0.0f);
    const auto output = test::processInBlocks (*processor, input, blockSize);
    EXPECT_EQ (processor->getLatencySamples(), total);
    EXPECT_EQ (maxDelayedError (input, output, PluginProcessor::maximumBypassDelay, PluginProcessor::maximumBypassDelay), 0.0f);
}

TEST_F (HostingFixture, ReplacingTakesTheOldPluginOutBeforeTheNewOneIsCreatedThenClearing)
{
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    auto first = processor->getHostedNode();

    // The old plug-in leaves the graph as soon as another is named, and the slot passes its
    // input until the new one is ready.
    processor->getPluginManager().setHostedPlugin (lv2.fileOrIdentifier, {}, PluginManager::Origin::restore);
    // No message loop has run since the call, so the old plug-in has to be gone by the time
    // setHostedPlugin returns.
    EXPECT_EQ (processor->getHostedNode(), nullptr);

    ASSERT_TRUE (test::pumpUntil ([&] { return processor->getHostedNode() != nullptr; }, 5000));
    // The name is the same in both formats, so the format in the description is what shows that
    // the new one has arrived.
    EXPECT_EQ (dynamic_cast<juce::AudioPluginInstance*> (processor->getHostedNode()->getProcessor())->getPluginDescription().pluginFormatName, "LV2");
    // The graph has nine nodes of its own and one more while a plug-in is hosted.
    EXPECT_EQ (processor->getGraph().getNumNodes(), 10);

    const auto before = processor->getParams().stateVersionNum->get();
    processor->getNonParams().fileOrIdentifier.set ({});
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->getHostedNode() == nullptr; }, 5000));
    EXPECT_EQ (processor->getGraph().getNumNodes(), 9);
    EXPECT_EQ (processor->getGraph().getConnections().size(), 16u);
    // Clearing the slot counts as one change of state, measured from after the replacement above.
    EXPECT_FLOAT_EQ (processor->getParams().stateVersionNum->get(), before + 1.0f);
}

TEST_F (HostingFixture, UnknownIdentifierLoadsNothingAndAdvancesTheCounter)
{
    auto& counter = *processor->getParams().stateVersionNum;
    // Starting at 99 shows both the plain step and the wrap with two failed lookups: 99 to 100,
    // then 100 to 1.
    test::setParam (counter, 99.0f);

    processor->getNonParams().fileOrIdentifier.set ("/nowhere/NotThere.vst3");
    EXPECT_TRUE (test::pumpUntil ([&] { return counter.get() == 100.0f; }, 1000));
    EXPECT_EQ (processor->getHostedNode(), nullptr);

    processor->getNonParams().fileOrIdentifier.set ("/nowhere/StillNotThere.vst3");
    EXPECT_TRUE (test::pumpUntil ([&] { return counter.get() == 1.0f; }, 1000)); // 100 wraps to 1
}

TEST_F (HostingFixture, OnlyTheHostedInstanceMovesTheCounter)
{
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    test::pumpMessages (50);
    auto& counter = *processor->getParams().stateVersionNum;
    auto& manager = processor->getPluginManager();

    PluginProcessor stranger;
    const auto before = counter.get();
    // The manager is called directly with a processor it does not host; it has to compare the
    // sender with its hosted instance before it moves the counter.
    manager.audioProcessorParameterChanged (&stranger, 0, 0.5f);
    manager.audioProcessorChanged (&stranger, juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true));
    EXPECT_EQ (counter.get(), before);

    // A parameter of the hosted plug-in itself does move it.
    auto* hosted = processor->getHostedNode()->getProcessor();
    hosted->getParameters()[0]->setValueNotifyingHost (0.25f);
    EXPECT_TRUE (test::pumpUntil ([&] { return counter.get() != before; }, 1000));
}

TEST_F (HostingFixture, SavedStateRestoresTheHostedPluginWithItsState)
{
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    test::pumpMessages (50);
    setHostedParams (*processor, 0.75f, 10);

    juce::MemoryBlock block;
    processor->getStateInformation (block);
    test::pumpMessages (50); // lets the known list reach its file

    PluginProcessor restored; // reads the same known list from the settings file
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_TRUE (test::pumpUntil ([&] { return restored.getHostedNode() != nullptr; }, 5000));
    test::pumpMessages (50);
    EXPECT_NEAR (hostedGain (restored), 0.75f, 1.0e-4f);
    // Taking the state in and handing it out again must give the same text, so a restored session
    // saves what it was given.
    EXPECT_EQ (restored.getNonParams().filterState.get(), processor->getNonParams().filterState.get());
}

TEST_F (HostingFixture, ARestoreFromAnotherThreadGivesTheRunningPluginItsState)
{
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    test::pumpMessages (50);
    setHostedParams (*processor, 0.5f, 0);
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    test::pumpMessages (50);

    const auto node = processor->getHostedNode();
    // Moves the gain away from the saved 0.5, so that reading 0.5 again can only come from the
    // restore.
    setHostedParams (*processor, 1.5f, 0);
    // join() blocks the message thread until the restore has returned, so setStateInformation must
    // not wait for that thread: such a wait would deadlock here. What needs the message thread
    // happens in the pumping below.
    std::thread ([&] { processor->setStateInformation (block.getData(), static_cast<int> (block.getSize())); }).join();

    EXPECT_TRUE (test::pumpUntil ([&] { return std::abs (hostedGain (*processor) - 0.5f) < 1.0e-4f; }, 2000));
    // The identifier has not changed, so the state goes into the running instance; a reload would
    // have put another node in its place.
    EXPECT_EQ (processor->getHostedNode(), node);
}

TEST_F (HostingFixture, AFailedLoadHostsNothingKeepsTheNamedValuesAndSaysItIsUnavailable)
{
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));

    // Records each notification in order, null ones included, so that the test can look at what
    // listeners were told last.
    struct Counter : PluginManager::Listener
    {
        std::vector<juce::AudioPluginInstance*> instances;
        void hostedPluginChanged (juce::AudioPluginInstance* instance) override { instances.push_back (instance); }
    } listener;
    auto& manager = processor->getPluginManager();
    manager.addListener (&listener);

    // Another plug-in is named: the one running leaves at once, whatever becomes of the new one.
    auto broken = vst3;
    // The copy keeps its format but points at a path that does not exist. It is added to the known
    // list so that the lookup succeeds and creation is what fails, and so that its name can still
    // be shown.
    broken.name = "Broken Thing";
    broken.fileOrIdentifier = "/nowhere/Broken.vst3";
    manager.getKnownPluginList().addType (broken);
    // The state text only has to come back unchanged. With no instance to hold it, the stored
    // values are what a later save would draw on, so a failed load must not empty them.
    manager.setHostedPlugin (broken.fileOrIdentifier, "4.AAAAAA", PluginManager::Origin::restore);
    EXPECT_EQ (processor->getHostedNode(), nullptr);
    EXPECT_EQ (manager.getAvailability(), PluginManager::Availability::loading);

    EXPECT_TRUE (test::pumpUntil ([&] { return manager.getLastLoadError().isNotEmpty(); }, 5000));
    EXPECT_EQ (processor->getHostedNode(), nullptr);
    EXPECT_EQ (manager.getAvailability(), PluginManager::Availability::unavailable);
    EXPECT_EQ (manager.getHostedPluginName(), "Broken Thing");
    EXPECT_EQ (processor->getNonParams().fileOrIdentifier.get(), broken.fileOrIdentifier);
    EXPECT_EQ (processor->getNonParams().filterState.get(), "4.AAAAAA");
    ASSERT_FALSE (listener.instances.empty());
    // The listener may hear more than one change; what counts is that the last one leaves it no
    // instance to go on using.
    EXPECT_EQ (listener.instances.back(), nullptr);

    // A format that cannot take it fails the same way, and keeps its values too.
    auto other = vst3;
    other.pluginFormatName = "NoSuchFormat";
    other.fileOrIdentifier = "/nowhere/Other.vst3";
    manager.getKnownPluginList().addType (other);
    manager.setHostedPlugin (other.fileOrIdentifier, "3.BBBB", PluginManager::Origin::preset);
    EXPECT_TRUE (test::pumpUntil ([&] { return manager.getLastLoadError() == PluginManager::noFormatError; }, 5000));
    EXPECT_EQ (processor->getHostedNode(), nullptr);
    EXPECT_EQ (processor->getNonParams().filterState.get(), "3.BBBB");
    // The listener lives in this test body while the manager outlives it, so it has to be taken
    // off before the body ends.
    manager.removeListener (&listener);
}

TEST_F (HostingFixture, ARestoreAndAPresetNamingThePluginBeingCreatedCreateItOnceWithTheLatestState)
{
    // A plug-in that keeps the state it was last given, and takes a moment to be created.
    struct Keeper : test::PluginInstanceStub
    {
        // Handing back the bytes exactly as received lets the test tell from the saved state which
        // of the two setHostedPlugin calls reached the instance.
        void getStateInformation (juce::MemoryBlock& d) override { d = state; }
        void setStateInformation (const void* data, int size) override { state = juce::MemoryBlock (data, static_cast<size_t> (size)); }
        juce::MemoryBlock state;
    };
    auto& manager = processor->getPluginManager();
    auto& stub = test::PluginFormatStub::addTo (manager);
    stub.add ("/plugins/Slow.vst3", [] { return std::make_unique<Keeper>(); });
    // Holds creation back, which opens the window in which the second call finds the first still
    // loading.
    stub.createLater (true);

    const auto encode = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)).toBase64Encoding(); };
    manager.setHostedPlugin ("/plugins/Slow.vst3", encode ("from the session"), PluginManager::Origin::restore);
    EXPECT_EQ (manager.getAvailability(), PluginManager::Availability::loading);

    // Saved while it is being created: the values being restored.
    EXPECT_EQ (processor->currentHostedPlugin().state, encode ("from the session"));

    // Names the same identifier while it is loading: the request has to join the creation under
    // way and replace only the state that the instance will be given.
    manager.setHostedPlugin ("/plugins/Slow.vst3", encode ("from the preset"), PluginManager::Origin::preset);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->getHostedNode() != nullptr; }, 2000));
    test::pumpMessages (20);

    EXPECT_EQ (stub.getNumCreated(), 1);
    EXPECT_EQ (processor->currentHostedPlugin().state, encode ("from the preset"));
}

TEST_F (HostingFixture, EveryHostedInstanceComesThroughItsInstanceCreator)
{
    // A creator that stands in for another process: it is asked with the description, rate and
    // block size, and what it hands back is hosted like any instance.
    auto& manager = processor->getPluginManager();
    std::vector<std::tuple<juce::String, double, int>> asked;
    manager.setInstanceCreator ([&] (const juce::PluginDescription& d, double rate, int block, auto callback)
                                {
                                    asked.emplace_back (d.fileOrIdentifier, rate, block);
                                    // The callback is copied into a later message, so the instance
                                    // arrives after the creator has returned, as it would from
                                    // another process. The manager therefore cannot count on
                                    // having it at once.
                                    juce::MessageManager::callAsync ([callback] { callback (std::make_unique<test::PluginInstanceStub>(), {}); });
                                });

    manager.setHostedPlugin (vst3.fileOrIdentifier, {}, PluginManager::Origin::user);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->getHostedNode() != nullptr; }, 2000));
    EXPECT_EQ (processor->getHostedNode()->getProcessor()->getName(), "Stub");
    ASSERT_EQ (asked.size(), 1u);
    // The rate and block size are those given to prepareToPlay in SetUp, passed on unchanged, so
    // an exact comparison holds.
    EXPECT_EQ (asked[0], std::make_tuple (vst3.fileOrIdentifier, sampleRate, blockSize));
}

TEST_F (HostingFixture, AudioKeepsFlowingWhilePluginsComeAndGo)
{
    test::setParam (*processor->getParams().dryWet, 1.0f);
    std::atomic<bool> running { true };
    std::atomic<int> silentBlocks { 0 }, blocks { 0 };

    // The host's audio thread: noise in, and every block after the first second must carry
    // sound; a half-wired graph would drop the wet path to silence.
    std::thread audio ([&]
                       {
                           auto buffer = test::makeNoise (2, blockSize);
                           juce::MidiBuffer midi;
                           while (running)
                           {
                               auto block = test::makeNoise (2, blockSize, 0.5f, blocks.load() + 1);
                               processor->processBlock (block, midi);
                               // fetch_add returns the count before this block, and 48000 / 256 is
                               // cut to 187, so checking starts at the 189th block, when 188 have
                               // gone before. Processing is in place, so the level measured is
                               // that of the output.
                               if (blocks.fetch_add (1) > static_cast<int> (sampleRate / blockSize) && block.getRMSLevel (0, 0, blockSize) < 0.01f)
                                   ++silentBlocks;
                               // A block lasts about 5.3 ms at this rate. Sleeping only 0.5 ms
                               // lets the thread run ahead of real time, so more blocks fall into
                               // each change of the graph.
                               std::this_thread::sleep_for (std::chrono::microseconds (500));
                           }
                       });

    // Gives the audio thread time to get past its unchecked first blocks before the first plug-in
    // is loaded.
    test::pumpMessages (1200);
    for (int round = 0; round < 3; ++round)
    {
        host (vst3);
        ASSERT_TRUE (test::pumpUntil ([&] { return processor->getHostedNode() != nullptr; }, 5000));
        test::pumpMessages (150);
        // The latency differs in each round (0, 64 and 128 samples), so the delays are also
        // realigned while audio is running.
        setHostedParams (*processor, 1.0f, 64 * round);
        test::pumpMessages (150);
        processor->getNonParams().fileOrIdentifier.set (lv2.fileOrIdentifier);
        test::pumpMessages (300);
        processor->getNonParams().fileOrIdentifier.set ({});
        test::pumpMessages (300);
    }
    test::pumpMessages (800); // retired plug-ins are released once the audio thread is done with them

    // The flag ends the loop and join waits for the last block, so the counts are final when they
    // are read.
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (silentBlocks.load(), 0);
}

namespace
{
    /** What a host's wrapper hears from the processor, and on which threads. */
    struct HostListener : juce::AudioProcessorListener
    {
        // Atomic because the callbacks may arrive on the audio thread and the message thread at
        // the same time.
        std::atomic<int> latencyAnnouncements { 0 }, parameterChanges { 0 }, callsOffMessageThread { 0 };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
        {
            ++parameterChanges;
            noteThread();
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            // One callback serves several kinds of change, so only those flagged as a latency
            // change are counted.
            latencyAnnouncements += details.latencyChanged ? 1 : 0;
            noteThread();
        }

        void noteThread()
        {
            // A call made while there is no message manager counts as off the message thread too.
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++callsOffMessageThread;
        }
    };
} // namespace

TEST_F (HostingFixture, LatencyIsAnnouncedOnceAndAgainWhenTheHostedPluginChangesIt)
{
    // A processor the host listens to from the start.
    processor = std::make_unique<PluginProcessor>();
    HostListener listener;
    // Attached before prepareToPlay, so that the very first latency announcement is counted as
    // well.
    processor->addListener (&listener);
    processor->getPluginManager().getKnownPluginList().addType (vst3);
    processor->prepareToPlay (sampleRate, blockSize);

    auto block = test::makeNoise (2, blockSize);
    juce::MidiBuffer midi;
    processor->processBlock (block, midi);
    test::pumpMessages (50);
    EXPECT_EQ (listener.latencyAnnouncements.load(), 1);
    EXPECT_EQ (processor->getLatencySamples(), oversamplingLatency());

    // A hosted plug-in without latency changes nothing the host must hear.
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    test::pumpMessages (100);
    // Twenty blocks give a needless second announcement the chance to turn up before the count is
    // read.
    for (int i = 0; i < 20; ++i)
        processor->processBlock (block, midi);
    test::pumpMessages (50);
    EXPECT_EQ (listener.latencyAnnouncements.load(), 1);

    // One that takes on a latency is announced exactly once.
    setHostedParams (*processor, 1.0f, 100);
    ASSERT_TRUE (playUntilLatency (100 + oversamplingLatency()));
    for (int i = 0; i < 40; ++i)
        processor->processBlock (block, midi);
    test::pumpMessages (100);
    // One announcement for the oversampling latency at the start and one for the hosted plug-in's
    // 100 samples; the 40 further blocks must add none.
    EXPECT_EQ (listener.latencyAnnouncements.load(), 2);
    processor->removeListener (&listener);
}

TEST_F (HostingFixture, LatencyReportedOnTheAudioThreadReachesTheHostFromTheMessageThread)
{
    // JUCE's LV2 hosting reads a plug-in's latency after each block, on the audio thread.
    host (lv2);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    test::pumpMessages (100);

    // Attached only after the load has settled, so what it counts comes from the parameter change
    // below.
    HostListener listener;
    processor->addListener (&listener);
    const auto counterBefore = processor->getParams().stateVersionNum->get();

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           auto block = test::makeNoise (2, blockSize);
                           juce::MidiBuffer midi;
                           while (running)
                           {
                               processor->processBlock (block, midi);
                               std::this_thread::sleep_for (std::chrono::milliseconds (1));
                           }
                       });

    const auto expected = 250 + oversamplingLatency();
    setHostedParams (*processor, 1.0f, 250);
    // The result is kept and checked later rather than asserted here, because leaving the test now
    // would destroy a thread that is still joinable, which terminates the program.
    const auto reached = test::pumpUntil ([&] { return processor->getLatencySamples() == expected; }, 5000);
    test::pumpMessages (100);
    running = false;
    audio.join();
    processor->removeListener (&listener);

    EXPECT_TRUE (reached);
    EXPECT_EQ (listener.latencyAnnouncements.load(), 1);
    EXPECT_GT (listener.parameterChanges.load(), 0);
    EXPECT_NE (processor->getParams().stateVersionNum->get(), counterBefore);
    // The new latency is noticed on the audio thread, so a count of 0 shows that it was handed
    // over to the message thread instead of being announced on the spot.
    EXPECT_EQ (listener.callsOffMessageThread.load(), 0);
}

TEST_F (HostingFixture, AudioThreadAllocatesNothingWhilePluginsComeAndGo)
{
    // Hosted plug-ins that allocate nothing themselves: JUCE 7.0.5's own VST3 and LV2 wrappers,
    // which the test plug-ins above are built with, allocate on the audio thread in every block
    // (see the README), and would hide what this processor does. Two copies of a bare VST2
    // pass-through, so that one can replace the other.
    test::TemporaryFolder folder;
    const juce::File shell (CINDERHOLD_TEST_PLUGIN_TESTSHELL_VST);
    std::vector<juce::PluginDescription> plugins;
    for (const auto* name : { "First.so", "Second.so" })
    {
        const auto copy = test::copyFile (shell, folder.getFile(), name);
        juce::VSTPluginFormat vst;
        juce::OwnedArray<juce::PluginDescription> types;
        vst.findAllTypesForFile (types, copy.getFullPathName());
        ASSERT_FALSE (types.isEmpty()) << name;
        plugins.push_back (*types[0]);
        processor->getPluginManager().getKnownPluginList().addType (*types[0]);
    }

    test::setParam (*processor->getParams().dryWet, 0.7f);
    std::atomic<bool> running { true };
    std::atomic<size_t> allocations { 0 };
    std::atomic<int> blocks { 0 };

    // The host's audio thread: block sizes that change from block to block (within what was
    // announced), the host's bypass and the master switch going on and off, and everything the
    // thread does counted, the hosted plug-ins' processing included.
    std::thread audio ([&]
                       {
                           // No size exceeds the 256 samples announced. Nine entries share no
                           // factor with the 50 and 35 block switches below, so the switches meet
                           // different sizes in turn.
                           const int sizes[] { 256, 1, 37, 200, 256, 64, 3, 255, 128 };
                           auto input = test::makeNoise (2, blockSize);
                           juce::MidiBuffer midi;
                           auto& master = *processor->getParams().power;
                           // Created after the thread's own buffers, so their allocations stay out
                           // of the count.
                           test::ScopedAllocationCounter counter;
                           for (int i = 0; running; ++i)
                           {
                               // Refers to the input's memory instead of owning any, so a new size
                               // on every turn costs no allocation.
                               juce::AudioBuffer<float> block (input.getArrayOfWritePointers(), 2, sizes[i % 9]);
                               // Power goes off at block 0, on at 50 and off at 100, while the
                               // host's bypass covers blocks 35 to 69, 105 to 139 and so on. The
                               // two drift against each other, so their combinations all come up.
                               if (i % 50 == 0)
                                   master.setValueNotifyingHost (i % 100 == 0 ? 0.0f : 1.0f);
                               if ((i / 35) % 2 == 1)
                                   processor->processBlockBypassed (block, midi);
                               else
                                   processor->processBlock (block, midi);
                               ++blocks;
                               // Published after each block because the counter itself is local to
                               // this thread and ends with it.
                               allocations = counter.count();
                               std::this_thread::sleep_for (std::chrono::microseconds (300));
                           }
                       });

    // Compares the path because both copies are otherwise the same plug-in. Holding the node keeps
    // the instance alive while it is being asked.
    auto hostedIs = [&] (const juce::PluginDescription& d)
    {
        auto node = processor->getHostedNode();
        auto* instance = node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr;
        return instance != nullptr && instance->getPluginDescription().fileOrIdentifier == d.fileOrIdentifier;
    };

    test::pumpMessages (200);
    for (int round = 0; round < 3; ++round)
    {
        host (plugins[0]);
        ASSERT_TRUE (test::pumpUntil ([&] { return hostedIs (plugins[0]); }, 5000));
        test::pumpMessages (150);
        host (plugins[1]);
        ASSERT_TRUE (test::pumpUntil ([&] { return hostedIs (plugins[1]); }, 5000));
        test::pumpMessages (150);
        processor->getNonParams().fileOrIdentifier.set ({});
        ASSERT_TRUE (test::pumpUntil ([&] { return processor->getHostedNode() == nullptr; }, 5000));
        test::pumpMessages (150);
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 500);
    EXPECT_EQ (allocations.load(), 0u);
}

TEST (KnownPluginList, RoundTripsThroughItsFileInOrder)
{
    // A throwaway processor is asked for the path and is gone before the file is deleted, so the
    // test starts without a saved list.
    const auto settingsFile = [&]
    {
        PluginProcessor processor;
        return processor.getPluginManager().getSettingsFile();
    }();
    settingsFile.deleteFile();

    juce::PluginDescription a, b;
    a.name = "Alpha";
    a.pluginFormatName = "VST3";
    a.fileOrIdentifier = "/plugins/Alpha.vst3";
    // A negative id shows that the sign survives being written as text and read back.
    a.uniqueId = -12345;
    b = a;
    b.name = "Beta";
    b.fileOrIdentifier = "/plugins/Beta.vst3";

    juce::StringArray savedOrder;
    {
        PluginProcessor processor;
        auto& list = processor.getPluginManager().getKnownPluginList();
        list.addType (a);
        list.addType (b);
        list.addToBlacklist ("/plugins/Crashy.vst3");
        // The order is taken from the list rather than assumed, since what counts is that reading
        // gives back the same one.
        for (const auto& type : list.getTypes())
            savedOrder.add (type.name);
        // The list is saved from the message loop, so this has to run while the processor still
        // exists.
        test::pumpMessages (50);
    }

    ASSERT_TRUE (settingsFile.existsAsFile());
    EXPECT_EQ (settingsFile, juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Brantel/Cinderhold/Cinderhold.props"));
    // Read with plain JUCE classes, so the stored form is checked by itself and not through the
    // manager that wrote it.
    const auto stored = juce::parseXML (juce::PropertiesFile (settingsFile, {}).getValue ("pluginList"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getTagName(), "KNOWNPLUGINS");
    ASSERT_EQ (stored->getNumChildElements(), 3);
    EXPECT_EQ (stored->getChildElement (0)->getTagName(), "PLUGIN");
    EXPECT_EQ (stored->getChildElement (1)->getTagName(), "PLUGIN");
    EXPECT_EQ (stored->getChildElement (2)->getTagName(), "BLACKLISTED");

    {
        PluginProcessor processor;
        auto& list = processor.getPluginManager().getKnownPluginList();
        ASSERT_EQ (list.getNumTypes(), 2);
        juce::StringArray restoredOrder;
        for (const auto& type : list.getTypes())
            restoredOrder.add (type.name);
        EXPECT_EQ (restoredOrder, savedOrder);
        EXPECT_EQ (list.getTypes()[0].uniqueId, -12345);
        EXPECT_EQ (list.getBlacklistedFiles(), juce::StringArray { "/plugins/Crashy.vst3" });
    }

    // Tags in other letter case read the same; a root of another name restores nothing.
    for (const auto& [root, expectedTypes] : { std::pair { "knownplugins", 2 }, { "SOMETHINGELSE", 0 } })
    {
        auto xml = juce::parseXML (juce::PropertiesFile (settingsFile, {}).getValue ("pluginList"));
        xml->setTagName (root);
        for (auto* child : xml->getChildIterator())
            child->setTagName (child->getTagName().toLowerCase());
        {
            // The inner block closes this file object, with its change saved, before a processor
            // reads the same path.
            juce::PropertiesFile file (settingsFile, {});
            file.setValue ("pluginList", xml.get());
            ASSERT_TRUE (file.saveIfNeeded());
        }

        PluginProcessor processor;
        auto& list = processor.getPluginManager().getKnownPluginList();
        EXPECT_EQ (list.getNumTypes(), expectedTypes) << root;
        // A root that is not recognised is expected to lose the excluded file along with the
        // plug-ins.
        EXPECT_EQ (list.getBlacklistedFiles().size(), expectedTypes == 0 ? 0 : 1) << root;
        test::pumpMessages (50);
    }
    // The file outlives the processors, so it is removed to keep these entries out of tests that
    // run later.
    settingsFile.deleteFile();
}

} // namespace brantel

namespace brantel
{
TEST (PluginManagerScanning, ScansRunInTheScannerProgramAndExclusionsPersist)
{
    test::ProbehostEnvironment probehost;
    test::TemporaryFolder folder;
    // Copied into a folder of its own, so that the scan below meets this one file and no other.
    const auto crashing = test::copyFile (juce::File (CINDERHOLD_TEST_PLUGIN_TESTCRASH_VST), folder.getFile(), "Crashing.so");

    juce::File settingsFile;
    {
        PluginProcessor processor;
        auto& manager = processor.getPluginManager();
        settingsFile = manager.getSettingsFile();
        juce::AudioPluginFormat* vst = nullptr;
        for (auto* format : manager.getFormatManager().getFormats())
            if (format->getName() == "VST")
                vst = format;
        // The scanner below takes the format by reference, so the test has to stop here if there
        // is none.
        ASSERT_NE (vst, nullptr);

        // The plug-in crashes whatever loads it; only the scanner program may, so this test
        // process surviving the scan is itself the check that the manager's list scans out of process.
        juce::PluginDirectoryScanner scanner (manager.getKnownPluginList(), *vst, juce::FileSearchPath (folder.getFile().getFullPathName()), false, {});
        juce::String name;
        // Each call scans one file, and the loop goes on until none is left. What became of the
        // file is read from the list afterwards.
        while (scanner.scanNextFile (true, name))
        {
        }
        EXPECT_TRUE (manager.getKnownPluginList().getBlacklistedFiles().contains (crashing.getFullPathName()));
        test::pumpMessages (100);
    }

    // The first processor is gone by now, so the exclusion can only have come from the settings
    // file.
    PluginProcessor restarted;
    EXPECT_TRUE (restarted.getPluginManager().getKnownPluginList().getBlacklistedFiles().contains (crashing.getFullPathName()));
    settingsFile.deleteFile();
}

} // namespace brantel

namespace brantel
{
TEST_F (HostingFixture, EveryPluginRunsInItsOwnProcessUnlessTheUserKeepsItInside)
{
    // False both when nothing is hosted and when the plug-in runs inside, which is why waiting for
    // the latter also asks for a node. A positive process id is required too, so the type alone
    // does not count.
    const auto runsInItsOwnProcess = [this]
    {
        auto node = processor->getHostedNode();
        auto* sandboxed = node != nullptr ? dynamic_cast<sandbox::SandboxedPluginInstance*> (node->getProcessor()) : nullptr;
        return sandboxed != nullptr && sandboxed->getChildProcessId() > 0;
    };

    // The word "none" stands for a state that is absent, which keeps that case apart from one that
    // is present but empty.
    const auto settings = [this] { return processor->getPluginManager().getHostedPluginToSave().state.value_or ("none"); };

    for (const auto* description : { &vst3, &lv2 })
    {
        SCOPED_TRACE (description->pluginFormatName.toStdString());
        host (*description);
        ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
        EXPECT_TRUE (runsInItsOwnProcess());
        test::pumpMessages (50);
        // JUCE's LV2 hosting keeps no parameter a host sets in what it saves, in process or not.
        if (description == &vst3)
            setHostedParams (*processor, 0.75f, 0);
        const auto before = settings();

        // Kept inside while it runs: it comes back in process with its settings, and back out.
        auto& manager = processor->getPluginManager();
        // Changing the choice for the hosted plug-in replaces its instance, so the test waits for
        // one of the other kind instead of looking at once.
        manager.setRunsInProcess (description->fileOrIdentifier, true);
        ASSERT_TRUE (test::pumpUntil ([&] { return processor->getHostedNode() != nullptr && ! runsInItsOwnProcess(); }, 10000));
        test::pumpMessages (50);
        EXPECT_EQ (settings(), before);

        manager.setRunsInProcess (description->fileOrIdentifier, false);
        ASSERT_TRUE (test::pumpUntil (runsInItsOwnProcess, 10000));
        // The saved text has to be the same after both moves, which shows that the settings pass
        // from one instance to the next.
        EXPECT_EQ (settings(), before);
        if (description == &vst3)
            EXPECT_NEAR (hostedGain (*processor), 0.75f, 1.0e-4f);
        // Unloads before the next format is hosted: both carry the same name, so waitForHosted
        // could otherwise be satisfied by the old instance.
        processor->getPluginManager().setHostedPlugin ({}, {}, PluginManager::Origin::user);
    }

    // A session saved before plug-ins had processes of their own is restored into one too.
    host (vst3);
    ASSERT_TRUE (waitForHosted ("Cinderhold Test Gain"));
    juce::MemoryBlock block;
    processor->getStateInformation (block);
    PluginProcessor restored;
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_TRUE (test::pumpUntil ([&] { return restored.getHostedNode() != nullptr; }, 10000));
    EXPECT_NE (dynamic_cast<sandbox::SandboxedPluginInstance*> (restored.getHostedNode()->getProcessor()), nullptr);
}
} // namespace brantel
