#include "processor/EffectEngine.h"

#include "PluginInstanceStub.h"
#include "TestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;

    /** A hosted plug-in stand-in: a whole-sample delay that reports it as its latency. */
    struct DelayingPlugin : test::PluginInstanceStub
    {
        explicit DelayingPlugin (int delaySamples) : delay (delaySamples) { setLatencySamples (delay); }

        const juce::String getName() const override { return "Delaying"; }
        void prepareToPlay (double, int) override
        {
            history.setSize (2, delay + 1);
            history.clear();
            position = 0;
        }
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                for (int ch = 0; ch < 2; ++ch)
                {
                    history.setSample (ch, position, buffer.getSample (ch, i));
                    buffer.setSample (ch, i, history.getSample (ch, (position + 1) % (delay + 1)));
                }
                position = (position + 1) % (delay + 1);
            }
        }

        const int delay;
        juce::AudioBuffer<float> history;
        int position = 0;
    };
} // namespace

TEST (EffectEngine, HostedLatencyArrivesWithTheChainThatHoldsThePlugin)
{
    constexpr int blockSize = 256;
    constexpr int hostedDelay = 300;
    PluginProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    test::setParam (*processor.getParams().dryWet, 0.5f);
    const auto ownLatency = processor.getLatencySamples();

    // Low sines pass the oversampling filters unchanged, so the wet path is the delayed input.
    const auto length = 60 * blockSize;
    juce::AudioBuffer<float> input (2, length);
    for (int n = 0; n < length; ++n)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, n, 0.4f * std::sin (0.011f * static_cast<float> (n)) + 0.3f * std::sin (0.047f * static_cast<float> (n) + 1.0f));

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    int next = 0;
    auto play = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b, next += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, next, blockSize);
            processor.processBlock (block, midi);
        }
    };
    // Largest distance of each sample from the closest of the outputs the mix may give.
    auto worstFrom = [&] (int from, int to, std::vector<std::pair<float, int>> candidates)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = from; n < to; ++n)
            {
                auto best = std::numeric_limits<float>::max();
                for (const auto& [gain, delay] : candidates)
                    best = juce::jmin (best, std::abs (output.getSample (ch, n) - gain * input.getSample (ch, n - delay)));
                worst = juce::jmax (worst, best);
            }
        return worst;
    };

    play (30);

    // In the graph, not yet wired in: the audio thread keeps the chain it has, and its latency.
    auto node = processor.getGraph().addNode (std::make_unique<DelayingPlugin> (hostedDelay));
    processor.getEngine().setHostedNode (node);
    const auto beforeSwap = next;
    play (4);
    EXPECT_LT (worstFrom (beforeSwap, next, { { 1.0f, ownLatency } }), 2.0e-3f);

    // Wired in: from the first block of the new chain the dry path waits for the plug-in too
    // (half the mix while the plug-in's own delay fills, all of it after).
    processor.getEngine().updateGraph();
    const auto afterSwap = next;
    play (20);
    const auto total = ownLatency + hostedDelay;
    EXPECT_LT (worstFrom (afterSwap, next, { { 0.5f, total }, { 1.0f, total } }), 2.0e-3f);
    EXPECT_LT (worstFrom (afterSwap + hostedDelay + blockSize, next, { { 1.0f, total } }), 2.0e-3f);
    test::pumpMessages (30);
    EXPECT_EQ (processor.getLatencySamples(), total);
}

TEST (EffectEngine, AHostResetNeverMeetsTheHostedPluginInsideItsBlock)
{
    // Records whether reset came while a block was inside the plug-in.
    struct WatchingPlugin : test::PluginInstanceStub
    {
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
        {
            inside.store (true);
            juce::Thread::sleep (1);
            inside.store (false);
        }
        void reset() override
        {
            resets.fetch_add (1);
            if (inside.load())
                resetsInside.fetch_add (1);
        }
        std::atomic<bool> inside { false };
        std::atomic<int> resets { 0 }, resetsInside { 0 };
    };

    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto owned = std::make_unique<WatchingPlugin>();
    auto* plugin = owned.get();
    processor.getEngine().setHostedNode (processor.getGraph().addNode (std::move (owned)));
    processor.getEngine().updateGraph();

    std::atomic<bool> running { true };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> block (2, 64);
                           juce::MidiBuffer midi;
                           while (running.load())
                           {
                               block.clear();
                               processor.processBlock (block, midi);
                           }
                       });

    // A host resetting from its own thread during playback, as some do.
    for (int i = 0; i < 200; ++i)
    {
        processor.reset();
        juce::Thread::sleep (1);
    }
    const auto end = juce::Time::getMillisecondCounter() + 2000;
    while (plugin->resets.load() == 0 && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);
    running.store (false);
    audio.join();

    EXPECT_GT (plugin->resets.load(), 0);
    EXPECT_EQ (plugin->resetsInside.load(), 0);
}

namespace
{
    /** The position the host gives for the start of its block. */
    struct HostPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override { return info; }
        PositionInfo info;
    };

    /** A hosted plug-in that notes the position it is told in every block it runs. */
    struct PositionRecorder : test::PluginInstanceStub
    {
        PositionRecorder() { seen.reserve (64); }

        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
        {
            if (auto* head = getPlayHead())
                if (const auto position = head->getPosition())
                    if (seen.size() < seen.capacity())
                        seen.push_back (*position);
        }

        std::vector<juce::AudioPlayHead::PositionInfo> seen;
    };
} // namespace

TEST (EffectEngine, EachPieceOfALongBlockTellsTheHostedPluginWhereItStarts)
{
    constexpr int prepared = 256;
    PluginProcessor processor;
    processor.prepareToPlay (sampleRate, prepared);
    auto node = processor.getGraph().addNode (std::make_unique<PositionRecorder>());
    processor.getEngine().setHostedNode (node);
    processor.getEngine().updateGraph();
    auto& recorder = *dynamic_cast<PositionRecorder*> (node->getProcessor());

    // Playing at 120 bpm in 4/4, a hundredth of a beat before the second bar.
    HostPlayHead host;
    host.info.setIsPlaying (true);
    host.info.setTimeInSamples (95760);
    host.info.setTimeInSeconds (95760.0 / sampleRate);
    host.info.setHostTimeNs (5'000'000'000ull);
    host.info.setBpm (120.0);
    host.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
    host.info.setPpqPosition (3.99);
    host.info.setPpqPositionOfLastBarStart (0.0);
    host.info.setBarCount (0);
    processor.setPlayHead (&host);

    juce::AudioBuffer<float> block (2, 4 * prepared);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    ASSERT_EQ (recorder.seen.size(), 4u);
    for (int piece = 0; piece < 4; ++piece)
    {
        SCOPED_TRACE (piece);
        const auto& seen = recorder.seen[static_cast<size_t> (piece)];
        const auto offset = piece * prepared;
        const auto seconds = offset / sampleRate;
        EXPECT_EQ (*seen.getTimeInSamples(), 95760 + offset);
        EXPECT_NEAR (*seen.getTimeInSeconds(), (95760 + offset) / sampleRate, 1.0e-12);
        EXPECT_EQ (*seen.getHostTimeNs(), 5'000'000'000ull + static_cast<juce::uint64> (std::llround (seconds * 1.0e9)));
        EXPECT_NEAR (*seen.getPpqPosition(), 3.99 + 2.0 * seconds, 1.0e-12);
        EXPECT_EQ (*seen.getPpqPositionOfLastBarStart(), piece == 0 ? 0.0 : 4.0);
        EXPECT_EQ (*seen.getBarCount(), piece == 0 ? 0 : 1);
        EXPECT_EQ (*seen.getBpm(), 120.0);
    }

    // Stopped, the host's position holds for the whole block.
    host.info.setIsPlaying (false);
    recorder.seen.clear();
    processor.processBlock (block, midi);
    ASSERT_EQ (recorder.seen.size(), 4u);
    for (const auto& seen : recorder.seen)
        EXPECT_EQ (*seen.getTimeInSamples(), 95760);
}

} // namespace brantel

namespace brantel
{
namespace
{
    /** An engine as a plug-in would own it, that notes every latency it tells the host. */
    struct OwnedEngine
    {
        EffectEngine::Owner owner()
        {
            return { { nonParams.fileOrIdentifier, nonParams.filterState },
                     [] { return false; },
                     [] (bool) {},
                     [this] (int samples) { announced.push_back (samples); },
                     dispatcher };
        }

        /** What a block of the host's would find: its latency, and the longest piece, 0 without a chain. */
        std::pair<int, int> block()
        {
            const EffectEngine::Block b (engine, nullptr, false);
            return { b.getLatency(), b.getMaximumPieceSize() };
        }

        /** A hosted plug-in in the slot and wired in. */
        template <typename Plugin, typename... Args>
        Plugin& host (Args&&... args)
        {
            auto node = engine.getGraph().addNode (std::make_unique<Plugin> (std::forward<Args> (args)...));
            engine.setHostedNode (node);
            engine.updateGraph();
            return *static_cast<Plugin*> (node->getProcessor());
        }

        PluginParameterState params;
        PluginNonParameterState nonParams;
        foundation::MessageThreadDispatcher dispatcher;
        std::vector<int> announced;
        EffectEngine engine { params, owner() };
        const int saturation = engine.getStages().getSaturationLatency();
    };

    /** A hosted plug-in with a latency of its own, that counts its resets. */
    struct ReportingPlugin : test::PluginInstanceStub
    {
        explicit ReportingPlugin (int latency) { setLatencySamples (latency); }

        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
        {
            if (reportTo == nullptr)
                return;
            setLatencySamples (latencyToReport);
            std::exchange (reportTo, nullptr)->hostedLatencyChanged (this);
        }
        void reset() override { ++resets; }

        /** Once set, the next block takes on the latency to report and reports it here. */
        HostedPluginSlot* reportTo = nullptr;
        int latencyToReport = 0;
        std::atomic<int> resets { 0 };
    };

    /** Runs one block through the engine on the calling thread. */
    void playBlock (EffectEngine& engine, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        buffer.clear();
        EffectEngine::Block block (engine, nullptr, false);
        if (block.hasChain())
            block.process (buffer.getArrayOfWritePointers(), numSamples, 0, 1.0f);
    }
} // namespace

// Every prepare and release starts new settings: a block runs only a chain made for the latest,
// never one of those before, and has none from a release on.
TEST (EffectEngine, BlocksRunOnlyAChainPreparedForTheLatestSettings)
{
    OwnedEngine e;
    EXPECT_EQ (e.block(), std::pair (0, 0));
    e.engine.build();
    EXPECT_EQ (e.block(), std::pair (0, 0)); // built, but never prepared

    for (const auto [rate, blockSize, pieceSize] : { std::tuple { 48000.0, 256, 256 }, { 44100.0, 37, 37 }, { 96000.0, 4096, 4096 }, { 48000.0, 0, 1 } })
    {
        SCOPED_TRACE (blockSize);
        e.engine.prepare (rate, blockSize);
        EXPECT_EQ (e.block(), std::pair (e.saturation, pieceSize));
        EXPECT_EQ (e.engine.getPlaybackRate(), rate);
        EXPECT_EQ (e.engine.getPlaybackBlockSize(), blockSize);

        e.engine.release();
        EXPECT_EQ (e.block().second, 0);
    }
}

// A host that prepares on a thread of its own has the graph prepared on the message thread;
// meanwhile its blocks run no chain, least of all the one the graph had for the settings before,
// though they are latency-matched all the same.
TEST (EffectEngine, APrepareElsewhereLeavesBlocksWithoutAChainUntilTheGraphIsPrepared)
{
    OwnedEngine e;
    e.engine.build();
    e.engine.prepare (48000.0, 256);
    ASSERT_EQ (e.block(), std::pair (e.saturation, 256));

    std::thread host ([&] { e.engine.prepare (48000.0, 512); });
    host.join();
    EXPECT_EQ (e.block(), std::pair (e.saturation, 0));

    EXPECT_TRUE (test::pumpUntil ([&] { return e.block().second != 0; }, 5000));
    EXPECT_EQ (e.block(), std::pair (e.saturation, 512));

    std::thread releasing ([&] { e.engine.release(); });
    releasing.join();
    EXPECT_EQ (e.block().second, 0);
    test::pumpMessages (20);
    EXPECT_EQ (e.block().second, 0);
}

// The host hears of the latency from prepare to release only; a hosted plug-in's part in it
// counts for the audio thread, and for the host, once the chain that runs the plug-in is out.
TEST (EffectEngine, TellsTheHostTheLatencyFromPrepareToReleaseWithTheChainThatCausesIt)
{
    OwnedEngine e;
    e.engine.build();
    e.host<ReportingPlugin> (300);
    e.engine.catchUpWithTheAudioThread();
    EXPECT_EQ (e.engine.getCurrentLatency(), e.saturation + 300);
    EXPECT_TRUE (e.announced.empty());

    e.engine.prepare (48000.0, 256);
    ASSERT_FALSE (e.announced.empty());
    EXPECT_EQ (e.announced.back(), e.saturation + 300);
    EXPECT_EQ (e.block().first, e.saturation + 300);

    // Out of the slot, not yet rewired: the chain that runs it is still the one blocks take.
    const auto node = e.engine.getHostedNode();
    e.engine.setHostedNode (nullptr);
    EXPECT_EQ (e.engine.getCurrentLatency(), e.saturation + 300);
    EXPECT_EQ (e.block().first, e.saturation + 300);
    e.engine.updateGraph();
    EXPECT_EQ (e.announced.back(), e.saturation);
    EXPECT_EQ (e.block().first, e.saturation);

    e.engine.release();
    const auto toldBeforeRelease = e.announced.size();
    e.engine.setHostedNode (node);
    e.engine.updateGraph();
    e.engine.catchUpWithTheAudioThread();
    EXPECT_EQ (e.engine.getCurrentLatency(), e.saturation + 300);
    EXPECT_EQ (e.announced.size(), toldBeforeRelease);
}

namespace
{
    /** Where a hosted plug-in reports its new latency from. */
    enum class ReportedOn
    {
        messageThread,
        anotherThread,
        itsBlockOnTheAudioThread
    };

    const char* nameOf (ReportedOn where)
    {
        switch (where)
        {
            case ReportedOn::messageThread: return "MessageThread";
            case ReportedOn::anotherThread: return "AnotherThread";
            case ReportedOn::itsBlockOnTheAudioThread: return "ItsBlockOnTheAudioThread";
        }
        return "";
    }

    void PrintTo (ReportedOn where, std::ostream* os) { *os << nameOf (where); }

    struct HostedLatencyReport : ::testing::TestWithParam<ReportedOn>
    {
    };
} // namespace

// A new latency reported from the message thread reaches the host at once. Reported elsewhere,
// the host hears of it when the message thread catches up; reported from inside a block, the
// next block already lags by it, as the plug-in now does.
TEST_P (HostedLatencyReport, ReachesTheBlocksAndTheHost)
{
    OwnedEngine e;
    e.engine.build();
    e.engine.prepare (48000.0, 256);
    auto& plugin = e.host<ReportingPlugin> (100);
    ASSERT_EQ (e.announced.back(), e.saturation + 100);
    const auto before = e.saturation + 100, after = e.saturation + 250;

    switch (GetParam())
    {
        case ReportedOn::messageThread:
            plugin.setLatencySamples (250);
            e.engine.hostedLatencyChanged (&plugin);
            EXPECT_EQ (e.announced.back(), after);
            EXPECT_EQ (e.block().first, after);
            return;

        case ReportedOn::anotherThread:
        {
            std::thread reporter ([&]
                                  {
                                      plugin.setLatencySamples (250);
                                      e.engine.hostedLatencyChanged (&plugin);
                                  });
            reporter.join();
            EXPECT_EQ (e.block().first, before);
            break;
        }

        case ReportedOn::itsBlockOnTheAudioThread:
        {
            plugin.latencyToReport = 250;
            plugin.reportTo = &e.engine;
            std::pair<int, int> during, next;
            std::thread audio ([&]
                               {
                                   {
                                       EffectEngine::Block block (e.engine, nullptr, false);
                                       juce::AudioBuffer<float> buffer (2, 256);
                                       buffer.clear();
                                       block.process (buffer.getArrayOfWritePointers(), 256, 0, 1.0f);
                                       during = { block.getLatency(), block.getMaximumPieceSize() };
                                   }
                                   next = e.block();
                               });
            audio.join();
            EXPECT_EQ (during, std::pair (before, 256));
            EXPECT_EQ (next, std::pair (after, 256));
            break;
        }
    }

    EXPECT_EQ (e.announced.back(), before);
    e.engine.catchUpWithTheAudioThread();
    EXPECT_EQ (e.announced.back(), after);
    EXPECT_EQ (e.block().first, after);
}

INSTANTIATE_TEST_SUITE_P (EffectEngine, HostedLatencyReport,
                          ::testing::Values (ReportedOn::messageThread, ReportedOn::anotherThread, ReportedOn::itsBlockOnTheAudioThread),
                          [] (const auto& info) { return std::string (nameOf (info.param)); });

// A reset asked for while there is no chain waits for the first block that has one, and is
// carried out there once.
TEST (EffectEngine, AResetAskedForBeforeAChainHappensOnceInTheFirstBlockThatHasOne)
{
    OwnedEngine e;
    e.engine.build();
    auto& plugin = e.host<ReportingPlugin> (0);
    e.engine.requestReset();
    playBlock (e.engine, 64);

    e.engine.prepare (48000.0, 64);
    EXPECT_EQ (plugin.resets.load(), 0);
    playBlock (e.engine, 64);
    EXPECT_EQ (plugin.resets.load(), 1);
    playBlock (e.engine, 64);
    playBlock (e.engine, 64);
    EXPECT_EQ (plugin.resets.load(), 1);

    e.engine.requestReset();
    playBlock (e.engine, 64);
    EXPECT_EQ (plugin.resets.load(), 2);
}

namespace
{
    struct DryPathLatency : ::testing::TestWithParam<int>
    {
    };
} // namespace

// Fully dry, a block is its input delayed by exactly the latency it reports, the hosted
// plug-in's part included, sample for sample once the fades of the first 50 ms are over.
TEST_P (DryPathLatency, FullyDryIsTheInputDelayedByTheBlocksLatency)
{
    constexpr int blockSize = 128;
    const auto hostedLatency = GetParam();
    OwnedEngine e;
    e.engine.build();
    e.host<ReportingPlugin> (hostedLatency);
    e.engine.prepare (sampleRate, blockSize);

    const auto input = test::makeNoise (2, 100 * blockSize, 0.5f, 13);
    auto output = input;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        EffectEngine::Block block (e.engine, nullptr, false);
        ASSERT_TRUE (block.hasChain());
        ASSERT_EQ (block.getLatency(), e.saturation + hostedLatency);
        float* channels[] { output.getWritePointer (0, start), output.getWritePointer (1, start) };
        block.process (channels, blockSize, start, 0.0f);
    }

    const auto latency = e.saturation + hostedLatency;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = static_cast<int> (0.06 * sampleRate); n < output.getNumSamples(); ++n)
            ASSERT_EQ (output.getSample (ch, n), n >= latency ? input.getSample (ch, n - latency) : 0.0f) << "channel " << ch << ", sample " << n;
}

INSTANTIATE_TEST_SUITE_P (EffectEngine, DryPathLatency, ::testing::Values (0, 1, 300, 4095));

} // namespace brantel
