#include "processor/EffectEngine.h"

#include "PluginInstanceStub.h"
#include "TestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
