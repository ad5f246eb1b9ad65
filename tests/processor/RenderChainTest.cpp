/*
 * Checks how audio travels through a chain of stages, first inside the whole plug-in and then in a
 * bare chain. The first test runs two plug-in instances on the same sine, one with a hosted stub,
 * and demands equal samples even while the stub is locked or suspended. The locked case needs a
 * helper thread, because JUCE's callback lock is re-entrant and would not hold up the thread that
 * took it. The second test builds two chains from the same pair of stages in opposite order, so
 * the output reveals the order in which they ran.
 */
#include "PluginInstanceStub.h"
#include "TestUtils.h"
#include "processor/PluginProcessor.h"
#include "processor/nodes/IProcessorBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    enum class Busy
    {
        callbackLockTaken,
        suspended
    };

    /** Holds the plug-in's callback lock on a thread of its own, as a state being applied would. */
    class LockHolder
    {
    public:
        explicit LockHolder (juce::AudioProcessor& p)
            : thread ([this, &p]
                      {
                          const juce::ScopedLock lock (p.getCallbackLock());
                          held = true;
                          while (! released)
                              std::this_thread::yield();
                      })
        {
            // Returns once the thread owns the lock, so the block rendered next is certain to find
            // it taken.
            while (! held)
                std::this_thread::yield();
        }

        ~LockHolder()
        {
            // The flag must be set before the join: the thread leaves its loop, and gives up the
            // lock, on seeing it.
            released = true;
            thread.join();
        }

    private:
        // Declared ahead of the thread because members are initialised in this order, and the
        // thread uses both flags as soon as it starts.
        std::atomic<bool> held { false }, released { false };
        std::thread thread;
    };
} // namespace

class HostedSlotBusy : public ::testing::TestWithParam<Busy>
{
};

TEST_P (HostedSlotBusy, PassesItsInputOnInsteadOfDroppingOut)
{
    // A hosted plug-in that passes audio through, so the chain around it must sound exactly as
    // the chain without it: in every block, including those in which it cannot be run.
    PluginProcessor withPlugin, without;
    for (auto* p : { &withPlugin, &without })
    {
        p->prepareToPlay (sampleRate, blockSize);
        test::setParam (*p->getParams().dryWet, 1.0f);
    }
    auto node = withPlugin.getGraph().addNode (std::make_unique<test::PluginInstanceStub>());
    withPlugin.getEngine().setHostedNode (node);
    withPlugin.getEngine().updateGraph();
    auto& hosted = *node->getProcessor();

    const auto input = test::makeSine (2, 40 * blockSize, sampleRate, 440.0, 0.5f);
    juce::AudioBuffer<float> a (input), b (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        // Both blocks are views into a and b, so processing a block overwrites the whole signal's
        // samples there.
        juce::AudioBuffer<float> blockA (a.getArrayOfWritePointers(), 2, start, blockSize);
        juce::AudioBuffer<float> blockB (b.getArrayOfWritePointers(), 2, start, blockSize);
        without.processBlock (blockB, midi);

        // Blocks 20 to 23, samples 5120 to 6143, are the busy ones. Idle blocks on both sides let
        // the comparison cover the way into and out of the busy state too.
        const auto busy = start >= 20 * blockSize && start < 24 * blockSize;
        if (! busy)
        {
            withPlugin.processBlock (blockA, midi);
        }
        else if (GetParam() == Busy::callbackLockTaken)
        {
            // The holder lives to the end of this branch, so the lock is free again before the
            // next block and is retaken for each busy one.
            const LockHolder holder (hosted);
            withPlugin.processBlock (blockA, midi);
        }
        else
        {
            hosted.suspendProcessing (true);
            withPlugin.processBlock (blockA, midi);
            hosted.suspendProcessing (false);
        }
    }

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < input.getNumSamples(); ++n)
            worst = juce::jmax (worst, std::abs (a.getSample (ch, n) - b.getSample (ch, n)));
    // No tolerance: both instances get the same input and settings, so a gap, fade or delay around
    // the busy blocks would show as a difference.
    EXPECT_EQ (worst, 0.0f);
}

INSTANTIATE_TEST_SUITE_P (RenderChain, HostedSlotBusy, ::testing::Values (Busy::callbackLockTaken, Busy::suspended),
                          [] (const auto& info) { return info.param == Busy::suspended ? "Suspended" : "CallbackLockTaken"; });

} // namespace brantel

namespace brantel
{
namespace
{
    /** A stage that adds a constant, and counts its resets. */
    struct AddingStage : IProcessorBase
    {
        explicit AddingStage (float a) : amount (a) {}

        void prepareToPlay (double, int) override {}
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                juce::FloatVectorOperations::add (buffer.getWritePointer (ch), amount, buffer.getNumSamples());
        }
        // Counted so that a test can tell one reset from none or several.
        void reset() override { ++resets; }

        const float amount;
        int resets = 0;
    };

    /** A stage that doubles its input. */
    struct DoublingStage : AddingStage
    {
        // The amount is unused here, since the override below replaces the addition; the base is
        // there for its reset counter.
        DoublingStage() : AddingStage (0.0f) {}
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (2.0f); }
    };
} // namespace

TEST (RenderChain, RunsItsStagesInOrderInPlaceAndResetsThemAll)
{
    juce::AudioProcessorGraph graph;
    auto add = graph.addNode (std::make_unique<AddingStage> (1.0f));
    auto twice = graph.addNode (std::make_unique<DoublingStage>());

    RenderChain addThenDouble ({ add, twice }, nullptr, 64, 0);
    RenderChain doubleThenAdd ({ twice, add }, nullptr, 64, 0);

    // From 0.5, adding first gives 2 * 1.5 = 3 and doubling first gives 1 + 1 = 2. These values
    // are exact in binary, so the samples can be compared without a tolerance.
    for (auto [chain, expected] : { std::pair { &addThenDouble, 2.0f * (0.5f + 1.0f) }, std::pair { &doubleThenAdd, 2.0f * 0.5f + 1.0f } })
    {
        // Filled anew for each chain, because process writes its result over the input.
        std::vector<float> left (37, 0.5f), right (37, 0.5f);
        float* channels[] { left.data(), right.data() };
        chain->process (channels, 37, nullptr);
        for (int i = 0; i < 37; ++i)
        {
            ASSERT_EQ (left[size_t (i)], expected);
            ASSERT_EQ (right[size_t (i)], expected);
        }
    }

    addThenDouble.resetOwnStages();
    // Both chains share these nodes, yet one chain was reset, so each count is one. The cast also
    // fits the doubling stage, which derives from AddingStage.
    EXPECT_EQ (static_cast<AddingStage*> (add->getProcessor())->resets, 1);
    EXPECT_EQ (static_cast<AddingStage*> (twice->getProcessor())->resets, 1);
    EXPECT_EQ (addThenDouble.getHostedLatency(), 0);
}

} // namespace brantel
