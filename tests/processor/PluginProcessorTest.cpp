#include "AllocationCounter.h"
#include "TestUtils.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;

    /** A prepared processor whose latency has been computed by a first (silent) block. */
    std::unique_ptr<PluginProcessor> makePrepared (int blockSize, double rate = sampleRate)
    {
        auto processor = std::make_unique<PluginProcessor>();
        processor->prepareToPlay (rate, blockSize);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        juce::MidiBuffer midi;
        processor->processBlock (silence, midi);
        return processor;
    }

    /** Largest |out[n] - in[n - delay]| over [from, end). */
    float maxDelayedError (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int from)
    {
        float worst = 0.0f;
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            for (int n = juce::jmax (from, delay); n < out.getNumSamples(); ++n)
                worst = juce::jmax (worst, std::abs (out.getSample (ch, n) - in.getSample (ch, n - delay)));
        return worst;
    }
} // namespace

class BypassAtBlockSize : public ::testing::TestWithParam<int>
{
};

TEST_P (BypassAtBlockSize, OutputIsInputDelayedByReportedLatency)
{
    // Off before playback starts, so from the first sample on: switched off while playing, the
    // effect first fades out (MasterSwitch below).
    const auto blockSize = GetParam();
    auto processor = std::make_unique<PluginProcessor>();
    test::setParam (*processor->getParams().power, 0.0f);
    processor->prepareToPlay (sampleRate, blockSize);

    const auto input = test::makeNoise (2, 9000);
    const auto output = test::processInBlocks (*processor, input, blockSize);
    const auto latency = processor->getLatencySamples();

    EXPECT_EQ (maxDelayedError (input, output, latency, 0), 0.0f);
}

TEST_P (BypassAtBlockSize, SwitchingOffMidStreamContinuesWithoutGap)
{
    const auto blockSize = GetParam();
    auto processor = makePrepared (blockSize);
    test::setParam (*processor->getParams().dryWet, 0.0f); // the dry path is the exact delayed input

    const auto input = test::makeNoise (2, 12000, 0.5f, 7);
    const auto switchAt = (8000 / blockSize) * blockSize;

    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        if (start == switchAt)
            test::setParam (*processor->getParams().power, 0.0f);
        const auto n = juce::jmin (blockSize, output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
        processor->processBlock (block, midi);
    }

    // From the switch on, every sample is the input from exactly `latency` samples before,
    // including the first samples, which come from the history kept while processing.
    EXPECT_EQ (maxDelayedError (input, output, processor->getLatencySamples(), switchAt), 0.0f);
}

INSTANTIATE_TEST_SUITE_P (PluginProcessor, BypassAtBlockSize, ::testing::Values (1, 37, 512));

TEST (PluginProcessor, DryOnlyMixIsTheLatencyAlignedInput)
{
    for (const auto rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        auto processor = makePrepared (512, rate);
        test::setParam (*processor->getParams().dryWet, 0.0f);

        const auto input = test::makeNoise (2, static_cast<int> (rate * 0.3));
        const auto output = test::processInBlocks (*processor, input, 512);

        // Skip the 50 ms output fade-in and mix ramps.
        EXPECT_LT (maxDelayedError (input, output, processor->getLatencySamples(), static_cast<int> (rate * 0.12)), 1.0e-6f);
    }
}

TEST (PluginProcessor, OutputGainExtremes)
{
    for (const auto [dB, expectedGain] : { std::pair { -30.0f, 0.0316228f }, { 30.0f, 31.622776f }, { 0.0f, 1.0f } })
    {
        SCOPED_TRACE (dB);
        auto processor = makePrepared (256);
        test::setParam (*processor->getParams().dryWet, 0.0f);
        test::setParam (*processor->getParams().outputGain, dB);

        const auto input = test::makeSine (2, 24000, sampleRate, 1000.0, 0.01f);
        const auto output = test::processInBlocks (*processor, input, 256);

        const auto from = 12000;
        const auto ratio = test::rms (output, 0, from, 12000) / test::rms (input, 0, from, 12000);
        EXPECT_NEAR (ratio, expectedGain, expectedGain * 1.0e-3f);
    }
}

TEST (PluginProcessor, OutputGainGlidesLinearlyOver50ms)
{
    auto processor = makePrepared (480);
    test::setParam (*processor->getParams().dryWet, 0.0f);

    juce::AudioBuffer<float> dc (2, 9600);
    std::fill (dc.getWritePointer (0), dc.getWritePointer (0) + 9600, 1.0f);
    std::fill (dc.getWritePointer (1), dc.getWritePointer (1) + 9600, 1.0f);
    test::processInBlocks (*processor, dc, 480); // settle the fade-in and the dry delay

    test::setParam (*processor->getParams().outputGain, -6.0f);
    const auto output = test::processInBlocks (*processor, dc, 480);
    const auto target = juce::Decibels::decibelsToGain (-6.0f);

    // 2400 steps at 48 kHz: halfway through, halfway there; afterwards, there.
    EXPECT_NEAR (output.getSample (0, 1199), 1.0f + (target - 1.0f) * 1200.0f / 2400.0f, 1.0e-4f);
    EXPECT_NEAR (output.getSample (0, 2399), target, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 5000), target, 1.0e-6f);
}

TEST (PluginProcessor, BusLayouts)
{
    PluginProcessor processor;
    using Set = juce::AudioChannelSet;
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (processor.checkBusesLayoutSupported (layout (Set::create5point1(), Set::create5point1())));
}

TEST (PluginProcessor, MonoLayoutProcesses)
{
    PluginProcessor processor;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));

    processor.prepareToPlay (sampleRate, 128);
    test::setParam (*processor.getParams().dryWet, 0.0f);
    const auto input = test::makeSine (1, 24000, sampleRate, 440.0);
    const auto output = test::processInBlocks (processor, input, 128);
    EXPECT_LT (maxDelayedError (input, output, processor.getLatencySamples(), 12000), 1.0e-6f);
}

TEST (PluginProcessor, ProgramsAreOneUnnamedProgram)
{
    PluginProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "x");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
}

TEST (PluginProcessor, AudioThreadDoesNotAllocateAtAnyBlockSizeOrBypass)
{
    constexpr int prepared = 512;
    auto processor = makePrepared (prepared);
    auto& params = processor->getParams();
    test::setParam (*params.harmonicOnOff, 1.0f);
    test::setParam (*params.saturationType, 1.0f);
    test::setParam (*params.autoGainOnOff, 1.0f);
    test::setParam (*params.focusBand().gain, 6.0f);

    // Every size the host may send within what it announced, in an order that changes the size
    // from block to block, with both bypasses switched on and off among them.
    const std::vector<int> sizes { 512, 1, 37, 512, 64, 511, 2, 256, 100, 512, 13, 480 };
    auto input = test::makeNoise (2, prepared);
    juce::MidiBuffer midi;

    test::ScopedAllocationCounter allocations;
    for (int round = 0; round < 4; ++round)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            juce::AudioBuffer<float> block (input.getArrayOfWritePointers(), 2, sizes[i]);
            if (i == 4)
                params.power->setValueNotifyingHost (round % 2 == 0 ? 0.0f : 1.0f);
            if ((i + static_cast<size_t> (round)) % 3 == 0)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);
        }
    }
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (PluginProcessor, BlocksLargerThanPreparedSoundAsTheAnnouncedSizeWould)
{
    // With no bound on the block size (some LV2 hosts), a block may be many times the
    // announced one; the dry path must not lose what does not fit.
    for (const auto dryWet : { 0.0f, 0.5f })
    {
        const auto input = test::makeNoise (2, 48000, 0.5f, 3);
        auto run = [&] (int blockSize)
        {
            auto processor = std::make_unique<PluginProcessor>();
            processor->prepareToPlay (sampleRate, 512);
            test::setParam (*processor->getParams().dryWet, dryWet);
            test::setParam (*processor->getParams().saturationType, 3.0f);
            test::setParam (*processor->getParams().gritSaturator, 9.0f);
            return test::processInBlocks (*processor, input, blockSize);
        };

        const auto reference = run (512);
        for (const auto blockSize : { 2048, 4096, 1000 })
        {
            SCOPED_TRACE (juce::String (blockSize) + " " + juce::String (dryWet));
            const auto output = run (blockSize);
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int n = 0; n < output.getNumSamples(); ++n)
                    worst = juce::jmax (worst, std::abs (output.getSample (ch, n) - reference.getSample (ch, n)));
            EXPECT_LT (worst, 1.0e-6f);
        }
    }
}

class HostBypassAtBlockSize : public ::testing::TestWithParam<int>
{
};

TEST_P (HostBypassAtBlockSize, IsLatencyMatchedFromTheFirstBlockWhateverCameBefore)
{
    const auto blockSize = GetParam();
    const auto input = test::makeNoise (2, 6000, 0.5f, 11);

    // A fresh processor, and one that played with other settings at another block size first.
    PluginProcessor fresh;
    PluginProcessor used;
    used.prepareToPlay (sampleRate, 300);
    test::setParam (*used.getParams().dryWet, 0.2f);
    test::processInBlocks (used, test::makeNoise (2, 4000, 0.5f, 5), 300);
    used.releaseResources();

    for (auto* processor : { &fresh, &used })
    {
        processor->prepareToPlay (sampleRate, blockSize);
        const auto latency = processor->getLatencySamples();
        EXPECT_GT (latency, 0);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, output.getNumSamples() - start));
            processor->processBlockBypassed (block, midi);
        }

        // Silence before the first sample, then the input, `latency` samples late, exactly.
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < output.getNumSamples(); ++n)
                worst = juce::jmax (worst, std::abs (output.getSample (ch, n) - (n >= latency ? input.getSample (ch, n - latency) : 0.0f)));
        EXPECT_EQ (worst, 0.0f);
        EXPECT_EQ (processor->getLatencySamples(), latency);
    }
}

TEST_P (HostBypassAtBlockSize, SwitchingLosesNoSampleAndDoesNotClick)
{
    const auto blockSize = GetParam();
    const auto length = 48000;

    // Low sines, so that the signals' own steps from sample to sample are small.
    juce::AudioBuffer<float> input (2, length);
    for (int n = 0; n < length; ++n)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, n, 0.3f * std::sin (0.013f * static_cast<float> (n)) + 0.2f * std::sin (0.031f * static_cast<float> (n) + static_cast<float> (ch)));

    // Switched on and off several times, at points that fall inside blocks for most sizes.
    auto run = [&] (bool toggle, bool alwaysBypassed, float dryWet)
    {
        PluginProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        auto& params = processor.getParams();
        test::setParam (*params.dryWet, dryWet);
        test::setParam (*params.saturationType, 3.0f);
        test::setParam (*params.gritSaturator, 15.0f);
        test::setParam (*params.outputGain, dryWet > 0.0f ? 6.0f : 0.0f);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        bool bypassed = alwaysBypassed;
        for (int start = 0; start < length; start += blockSize)
        {
            if (toggle && start >= 12000)
                bypassed = ((start - 12000) / 4801) % 2 == 0;
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
            if (bypassed)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        }
        return std::pair { output, processor.getLatencySamples() };
    };

    // A dry-only effect is the delayed input itself, so every switch must continue it exactly.
    {
        const auto [output, latency] = run (true, false, 0.0f);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 11000; n < length; ++n)
                worst = juce::jmax (worst, std::abs (output.getSample (ch, n) - input.getSample (ch, n - latency)));
        EXPECT_LT (worst, 1.0e-6f);
    }

    // With heavy saturation the two signals differ a lot; a switch may move from one to the
    // other no faster than each moves on its own.
    auto largestStep = [] (const juce::AudioBuffer<float>& b)
    {
        float step = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 6000; n < b.getNumSamples(); ++n)
                step = juce::jmax (step, std::abs (b.getSample (ch, n) - b.getSample (ch, n - 1)));
        return step;
    };
    const auto effectStep = largestStep (run (false, false, 1.0f).first);
    const auto bypassStep = largestStep (run (false, true, 1.0f).first);
    const auto switchedStep = largestStep (run (true, false, 1.0f).first);
    EXPECT_LT (switchedStep, 1.5f * juce::jmax (effectStep, bypassStep));
}

INSTANTIATE_TEST_SUITE_P (PluginProcessor, HostBypassAtBlockSize, ::testing::Values (1, 37, 512));

} // namespace brantel

namespace brantel
{
namespace
{
    struct MasterSwitchCase
    {
        int blockSize;
        bool hostBypassDuringFadeIn; // the host's bypass goes on two blocks after the master switch
    };

    void PrintTo (const MasterSwitchCase& c, std::ostream* os) { *os << c.blockSize << (c.hostBypassDuringFadeIn ? " host bypass" : ""); }

    /**
        A saturated, focused, half-wet sine through a processor, block by block, the host's bypass
        on from the given sample; the callback runs before each block.
    */
    juce::AudioBuffer<float> runSaturated (const juce::AudioBuffer<float>& input, int blockSize, int hostBypassFrom,
                                           const std::function<void (PluginProcessor&, int start)>& beforeBlock)
    {
        PluginProcessor processor;
        processor.prepareToPlay (sampleRate, blockSize);
        auto& params = processor.getParams();
        test::setParam (*params.harmonicOnOff, 1.0f);
        test::setParam (*params.saturationType, 3.0f);
        test::setParam (*params.gritSaturator, 12.0f);
        test::setParam (*params.focusBand().gain, 6.0f);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            beforeBlock (processor, start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, output.getNumSamples() - start));
            if (start >= hostBypassFrom)
                processor.processBlockBypassed (block, midi);
            else
                processor.processBlock (block, midi);
        }
        return output;
    }
} // namespace

class MasterSwitch : public ::testing::TestWithParam<MasterSwitchCase>
{
};

TEST_P (MasterSwitch, FadesTheEffectOutAndBackInFromAResetChain)
{
    const auto [blockSize, hostBypassDuringFadeIn] = GetParam();
    const auto input = test::makeSine (2, 36000, sampleRate, 220.0, 0.5f);
    const auto offAt = (12000 / blockSize) * blockSize;
    const auto onAt = (24000 / blockSize) * blockSize;
    const auto hostBypassAt = hostBypassDuringFadeIn ? onAt + 2 * blockSize : input.getNumSamples();
    const auto never = input.getNumSamples();
    const auto fade = static_cast<int> (sampleRate * PluginProcessor::masterFadeSeconds);
    const auto hostFade = static_cast<int> (sampleRate * PluginProcessor::hostBypassFadeSeconds);

    const auto switched = runSaturated (input, blockSize, hostBypassAt, [&] (PluginProcessor& p, int start)
                                        {
                                            if (start == offAt || start == onAt)
                                                test::setParam (*p.getParams().power, start == offAt ? 0.0f : 1.0f);
                                        });

    // What the two sides of each fade are: the effect running all along, the effect reset
    // where it comes back on, and the input delayed by the latency.
    const auto effect = runSaturated (input, blockSize, never, [] (PluginProcessor&, int) {});
    const auto restarted = runSaturated (input, blockSize, never, [&] (PluginProcessor& p, int start)
                                         {
                                             if (start == onAt)
                                                 p.reset();
                                         });
    PluginProcessor reference;
    reference.prepareToPlay (sampleRate, blockSize);
    const auto latency = reference.getLatencySamples();

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        for (int n = 0; n < input.getNumSamples(); ++n)
        {
            const auto delayed = n >= latency ? input.getSample (ch, n - latency) : 0.0f;
            // How much of the delayed input is heard: 0 before the switch goes off, rising over
            // the fade to 1, and falling again over the fade after it comes back on.
            auto off = n < offAt ? 0.0f : juce::jmin (1.0f, static_cast<float> (n - offAt + 1) / static_cast<float> (fade));
            if (n >= onAt)
                off = juce::jmax (0.0f, 1.0f - static_cast<float> (n - onAt + 1) / static_cast<float> (fade));
            // The host's bypass fades to the same delayed input: the effect is heard as much as
            // both let it through.
            const auto hostOff = n < hostBypassAt ? 0.0f : juce::jmin (1.0f, static_cast<float> (n - hostBypassAt + 1) / static_cast<float> (hostFade));
            off = 1.0f - (1.0f - off) * (1.0f - hostOff);

            const auto running = n < onAt ? effect.getSample (ch, n) : restarted.getSample (ch, n);
            const auto expected = running + off * (delayed - running);
            worst = juce::jmax (worst, std::abs (switched.getSample (ch, n) - expected));
        }
    }
    EXPECT_LT (worst, 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P (PluginProcessor, MasterSwitch,
                          ::testing::Values (MasterSwitchCase { 37, false }, MasterSwitchCase { 512, false }, MasterSwitchCase { 37, true }));

} // namespace brantel

namespace brantel
{
TEST (PluginProcessorTeardown, DeletedWhileItsMessageThreadIsBlockedLeavesNothingBehindThatPointsAtIt)
{
    auto processor = std::make_unique<PluginProcessor>();
    processor->prepareToPlay (48000.0, 256);

    // Hosting TestGain, playing, with an editor's worth of state about: everything that may
    // queue work for the message thread or hand the hosted plug-in a pointer of ours.
    auto& manager = processor->getPluginManager();
    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : manager.getFormatManager().getFormats())
        if (format->getName() == "VST3")
            format->findAllTypesForFile (types, CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3);
    ASSERT_FALSE (types.isEmpty());
    manager.getKnownPluginList().addType (*types[0]);
    manager.setHostedPlugin (types[0]->fileOrIdentifier, {}, PluginManager::Origin::user);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor->getHostedNode() != nullptr; }, 5000));
    auto block = test::makeNoise (2, 256);
    juce::MidiBuffer midi;
    for (int i = 0; i < 8; ++i)
        processor->processBlock (block, midi);
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto hosted = processor->getHostedNode();

    // The host deletes it on a thread of its own while the message thread is busy for longer
    // than the processor waits for it; then the message thread runs what was left for it.
    std::thread host ([&]
                      {
                          processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                          processor.reset();
                      });
    std::this_thread::sleep_for (std::chrono::milliseconds (PluginProcessor::teardownWaitMs + 1000));
    host.join();
    test::pumpMessages (500);

    // What was left went on the message thread; the hosted plug-in kept no play head of the
    // processor (whatever else was left behind, AddressSanitizer reports it when it is touched).
    EXPECT_EQ (hosted->getReferenceCount(), 1);
    EXPECT_EQ (hosted->getProcessor()->getPlayHead(), nullptr);
}
} // namespace brantel
