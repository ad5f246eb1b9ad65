// The plug-in in a process of its own, met as the graph meets it: TestGain's VST3 in a real
// Probehost, real audio through the shared block, and its faults (a crash or a hang on a
// chosen block) while it plays.
#include "hosting/sandbox/SandboxedPluginInstance.h"

#include "TestUtils.h"
#include "hosting/BuiltPlugin.h"
#include "scanner/ScanTestUtils.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace brantel::sandbox
{
using namespace test;

namespace
{
    juce::PluginDescription testGainDescription() { return test::describeTestGainVst3(); }

    juce::MemoryBlock testGainState (double gain, int latency = 0, const juce::String& fault = {}, int faultBlock = 0)
    {
        return test::testGainVst3State (static_cast<float> (gain), latency, fault, faultBlock);
    }

    std::unique_ptr<SandboxedPluginInstance> createSandboxed (double sampleRate = 48000.0, int blockSize = 512)
    {
        std::unique_ptr<SandboxedPluginInstance> created;
        juce::String error;
        bool done = false;
        SandboxedPluginInstance::create (juce::File (CINDERHOLD_PROBEHOST_PATH), testGainDescription(), sampleRate, blockSize,
                                         [&] (std::unique_ptr<SandboxedPluginInstance> instance, const juce::String& e)
                                         {
                                             created = std::move (instance);
                                             error = e;
                                             done = true;
                                         });
        pumpUntil ([&] { return done; }, 20000);
        EXPECT_TRUE (error.isEmpty()) << error;
        return created;
    }

    void prepare (SandboxedPluginInstance& instance, double sampleRate, int blockSize, const juce::MemoryBlock& state)
    {
        instance.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        instance.prepareToPlay (sampleRate, blockSize);
    }

    /** Plays the input through the instance in blocks, as a graph would under its callback lock. */
    juce::AudioBuffer<float> play (SandboxedPluginInstance& instance, const juce::AudioBuffer<float>& input, int blockSize)
    {
        auto output = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto n = juce::jmin (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, n);
            const juce::ScopedLock lock (instance.getCallbackLock());
            instance.processBlock (view, midi);
        }
        return output;
    }
} // namespace

struct SandboxCase
{
    double sampleRate;
    int blockSize;
};

class SandboxAtRate : public ::testing::TestWithParam<SandboxCase>
{
};

TEST_P (SandboxAtRate, PlaysThePluginSampleForSampleWithItsLatency)
{
    const auto [sampleRate, blockSize] = GetParam();
    auto instance = createSandboxed (sampleRate, blockSize);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Cinderhold Test Gain");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 2);
    EXPECT_GT (instance->getChildProcessId(), 0);

    constexpr int latency = 37;
    prepare (*instance, sampleRate, blockSize, testGainState (0.5, latency));

    // The whole path is in the child: the gain and the latency both come out exactly.
    const auto input = makeNoise (2, 6000);
    instance->setWaitsWithoutDeadline (true);
    const auto output = play (*instance, input, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), i < latency ? 0.0f : 0.5f * input.getSample (ch, i - latency)) << ch << " " << i;

    // The plug-in reports its latency once it plays, as it would in process.
    EXPECT_TRUE (pumpUntil ([&] { return instance->getLatencySamples() == latency; }, 5000));

    EXPECT_EQ (instance->getStatus(), SandboxedPluginInstance::Status::running);
}

namespace
{
    void pinThisThreadTo (int cpu)
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        CPU_SET (cpu, &set);
        ::pthread_setaffinity_np (::pthread_self(), sizeof (set), &set);
    }

    /** Ordinary threads that keep one processor busy for as long as they live. */
    class BusyLoops
    {
    public:
        BusyLoops (int cpu, int count)
        {
            for (int i = 0; i < count; ++i)
                threads.emplace_back ([this, cpu]
                                      {
                                          pinThisThreadTo (cpu);
                                          while (! finished.load (std::memory_order_relaxed))
                                              {}
                                      });
        }

        ~BusyLoops()
        {
            finished.store (true);
            for (auto& thread : threads)
                thread.join();
        }

    private:
        std::atomic<bool> finished { false };
        std::vector<std::thread> threads;
    };

    /**
        Plays blocks one a block's time on a thread of its own: on the given processor, or
        anywhere; at the given real-time priority, or ordinary. False if the priority is refused.
    */
    bool playPaced (SandboxedPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blockSize, double sampleRate, int cpu,
                    int realtimePriority = 0)
    {
        std::atomic<bool> finished { false }, refused { false };
        std::thread audio ([&]
                           {
                               if (cpu >= 0)
                                   pinThisThreadTo (cpu);
                               if (realtimePriority > 0)
                               {
                                   sched_param parameters {};
                                   parameters.sched_priority = realtimePriority;
                                   if (::pthread_setschedparam (::pthread_self(), SCHED_FIFO, &parameters) != 0)
                                   {
                                       refused.store (true);
                                       finished.store (true);
                                       return;
                                   }
                               }
                               juce::MidiBuffer midi;
                               auto next = std::chrono::steady_clock::now();
                               for (int start = 0; start + blockSize <= buffer.getNumSamples(); start += blockSize)
                               {
                                   juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, blockSize);
                                   {
                                       const juce::ScopedLock lock (instance.getCallbackLock());
                                       instance.processBlock (view, midi);
                                   }
                                   next += std::chrono::microseconds (static_cast<int64_t> (1.0e6 * blockSize / sampleRate));
                                   std::this_thread::sleep_until (next);
                               }
                               finished.store (true);
                           });
        pumpUntil ([&] { return finished.load(); }, 60000);
        audio.join();
        return ! refused.load();
    }

    /**
        TestGain at half gain, after half a second of blocks played from this processor: the
        child's thread follows it there and takes its scheduling from the thread that played them.
    */
    std::unique_ptr<SandboxedPluginInstance> settledOn (int cpu, double sampleRate, int blockSize)
    {
        auto instance = createSandboxed (sampleRate, blockSize);
        if (instance == nullptr)
            return nullptr;
        prepare (*instance, sampleRate, blockSize, testGainState (0.5));
        auto quiet = makeNoise (2, 48 * blockSize);
        playPaced (*instance, quiet, blockSize, sampleRate, cpu);
        return instance;
    }

    /** TestGain settled on this thread's processor, which a test then keeps busy. */
    struct SandboxOnABusyProcessor : ::testing::Test
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 512;

        void SetUp() override
        {
            cpu = ::sched_getcpu();
            ASSERT_GE (cpu, 0);
            instance = settledOn (cpu, sampleRate, blockSize);
            ASSERT_NE (instance, nullptr);
        }

        int cpu = -1;
        std::unique_ptr<SandboxedPluginInstance> instance;
    };
} // namespace

// Beside a host's audio thread of ordinary scheduling the child's takes the processor only
// when nothing else wants it. An ordinary thread that keeps that processor busy must neither
// leave the plug-in unheard nor have it ended as one that stopped responding.
TEST_F (SandboxOnABusyProcessor, APluginKeepsPlaying)
{
    constexpr int blocks = static_cast<int> (3.0 * sampleRate / blockSize);
    const auto input = makeNoise (2, blocks * blockSize, 0.5f, 2);
    auto output = input;
    {
        const BusyLoops busy (cpu, 1);
        playPaced (*instance, output, blockSize, sampleRate, cpu);
    }

    // Still running, and heard in most blocks of the last second: a block it misses is one the
    // busy thread's slice took, as it would take an ordinary thread's.
    EXPECT_EQ (instance->getStatus(), SandboxedPluginInstance::Status::running);
    int heard = 0;
    const auto lastSecond = static_cast<int> (sampleRate / blockSize);
    for (int b = blocks - lastSecond; b < blocks; ++b)
    {
        bool gained = true;
        for (int i = b * blockSize; i < (b + 1) * blockSize && gained; ++i)
            gained = std::abs (output.getSample (0, i) - 0.5f * input.getSample (0, i)) < 1.0e-6f;
        heard += gained ? 1 : 0;
    }
    EXPECT_GE (heard, lastSecond * 3 / 4);
}

// The same busy processor while no blocks come: the child's heartbeat is late, never so late
// that the plug-in is ended as one that stopped responding.
TEST_F (SandboxOnABusyProcessor, APluginWhileNoBlocksComeIsNotEnded)
{
    {
        // Three times the silence after which a child is ended.
        const BusyLoops busy (cpu, 2);
        pumpUntil ([&] { return instance->getStatus() != SandboxedPluginInstance::Status::running; }, 3 * childSilenceLimitMs);
    }

    EXPECT_EQ (instance->getStatus(), SandboxedPluginInstance::Status::running);
}

// Beside a real-time audio thread the child's runs below it and lets go of its processor while
// it wakes that thread: every block still comes back whole, at 64 samples as at 512.
TEST (SandboxScheduling, APluginBesideARealTimeAudioThreadPlaysSampleForSample)
{
    constexpr double sampleRate = 48000.0;
    for (const auto blockSize : { 64, 512 })
    {
        auto instance = createSandboxed (sampleRate, blockSize);
        ASSERT_NE (instance, nullptr);
        prepare (*instance, sampleRate, blockSize, testGainState (0.5));
        instance->setWaitsWithoutDeadline (true);

        const auto input = makeNoise (2, static_cast<int> (sampleRate / blockSize) * blockSize, 0.5f, 3);
        auto output = input;
        if (! playPaced (*instance, output, blockSize, sampleRate, -1, 10))
            GTEST_SKIP() << "real-time scheduling is refused here";

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (output.getSample (ch, i), 0.5f * input.getSample (ch, i)) << blockSize << " " << ch << " " << i;
        EXPECT_EQ (instance->getStatus(), SandboxedPluginInstance::Status::running);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, SandboxAtRate,
                          ::testing::Values (SandboxCase { 44100.0, 1 }, SandboxCase { 48000.0, 441 }, SandboxCase { 96000.0, 4096 },
                                             SandboxCase { 48000.0, 64 }));

} // namespace brantel::sandbox

namespace brantel::sandbox
{
namespace
{
    bool childIsGone (int pid)
    {
        // Reaped by its parent: no such process, and no zombie of ours to wait for.
        return ::kill (pid, 0) != 0 && errno == ESRCH && ::waitpid (pid, nullptr, WNOHANG) == -1;
    }

    /** The largest step between neighbouring samples of a channel over [start, end). */
    float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int end)
    {
        float largest = 0.0f;
        for (int i = juce::jmax (1, start); i < end; ++i)
            largest = juce::jmax (largest, std::abs (buffer.getSample (channel, i) - buffer.getSample (channel, i - 1)));
        return largest;
    }

    struct SandboxFaults : ::testing::Test
    {
        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 512;
        static constexpr int latency = 480;
        static constexpr float gain = 0.5f;
    // Signals are not periodic in the latency, so that a misaligned input shows.

        void start (const juce::String& fault, int faultBlock)
        {
            instance = createSandboxed (sampleRate, blockSize);
            ASSERT_NE (instance, nullptr);
            prepare (*instance, sampleRate, blockSize, testGainState (gain, latency, fault, faultBlock));
            pid = instance->getChildProcessId();
            ASSERT_GT (pid, 0);
        }

        /**
            Plays the input, waiting once the first blocks have gone for the plug-in's latency to be
            known, as it is by the time a plug-in has played a moment.
        */
        juce::AudioBuffer<float> playSettled (const juce::AudioBuffer<float>& input, int settleBlocks)
        {
            const auto settled = settleBlocks * blockSize;
            juce::AudioBuffer<float> first (input.getNumChannels(), settled), rest (input.getNumChannels(), input.getNumSamples() - settled);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
            {
                first.copyFrom (ch, 0, input, ch, 0, settled);
                rest.copyFrom (ch, 0, input, ch, settled, rest.getNumSamples());
            }
            auto output = play (*instance, first, blockSize);
            EXPECT_TRUE (pumpUntil ([&] { return instance->getLatencySamples() == latency; }, 5000));
            const auto later = play (*instance, rest, blockSize);
            output.setSize (output.getNumChannels(), input.getNumSamples(), true);
            for (int ch = 0; ch < input.getNumChannels(); ++ch)
                output.copyFrom (ch, settled, later, ch, 0, later.getNumSamples());
            return output;
        }

        /** The input delayed by the plug-in's latency: what plays while it does not. */
        static float delayed (const juce::AudioBuffer<float>& input, int channel, int i)
        {
            return i < latency ? 0.0f : input.getSample (channel, i - latency);
        }

        std::unique_ptr<SandboxedPluginInstance> instance;
        int pid = 0;
    };
} // namespace

TEST_F (SandboxFaults, ACrashPassesTheAlignedInputFromItsBlockThroughAFadeAndReloadBringsThePluginBack)
{
    constexpr int faultBlock = 30;
    const TemporaryFolder temporary;
    const ScopedEnvironment temporaryFolder ("TMPDIR", temporary.getFile().getFullPathName());
    start ("crash", faultBlock);
    instance->setWaitsWithoutDeadline (true); // every block before the crash is the plug-in's
    juce::MemoryBlock settings;
    instance->getStateInformation (settings);

    const auto input = makeSine (2, 60 * blockSize, sampleRate, 997.0, 0.5f);
    const auto output = playSettled (input, 10);
    // Known from the block it died in, without waiting for the child to be reaped: a render stops there.
    EXPECT_TRUE (instance->hasFailed());
    const auto crashAt = (faultBlock - 1) * blockSize;
    const auto fadeLength = juce::roundToInt (SandboxedPluginInstance::fadeSeconds * sampleRate);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Until it dies, the plug-in; from its block on, the input at the same latency.
        for (int i = 0; i < crashAt; ++i)
            ASSERT_EQ (output.getSample (ch, i), gain * delayed (input, ch, i)) << i;
        for (int i = crashAt + fadeLength; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), delayed (input, ch, i)) << i;

        // Never a step: about what a crossfade from the plug-in to the input over the same time
        // gives (a plain switch at the crash would step by up to a quarter of full scale, four
        // times the sine's own largest step).
        juce::AudioBuffer<float> crossfade (1, output.getNumSamples());
        for (int i = 0; i < output.getNumSamples(); ++i)
        {
            const auto m = juce::jlimit (0.0f, 1.0f, 1.0f - static_cast<float> (i - crashAt + 1) / static_cast<float> (fadeLength));
            crossfade.setSample (0, i, delayed (input, ch, i) + m * (gain - 1.0f) * delayed (input, ch, i));
        }
        EXPECT_LE (largestStep (output, ch, crashAt - 8, crashAt + 2 * fadeLength),
                   1.1f * largestStep (crossfade, 0, crashAt - 8, crashAt + 2 * fadeLength));
    }

    ASSERT_TRUE (pumpUntil ([&] { return instance->getStatus() == SandboxedPluginInstance::Status::crashed; }, 5000));
    EXPECT_TRUE (childIsGone (pid));
    EXPECT_EQ (instance->getLatencySamples(), latency);
    // Nor does it leave anything of its own behind, a moment later.
    EXPECT_TRUE (pumpUntil ([&] { return namesIn (temporary.getFile()).isEmpty(); }, 2000))
        << namesIn (temporary.getFile()).joinIntoString (", ");

    // A save while it is dead writes the settings it last had, never nothing.
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    EXPECT_EQ (saved, settings);

    // Reloaded: a new process, the same settings, playing at once.
    juce::String error = "not yet";
    instance->reload ([&] (const juce::String& e) { error = e; });
    ASSERT_TRUE (pumpUntil ([&] { return error != "not yet"; }, 20000));
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (instance->getStatus(), SandboxedPluginInstance::Status::running);
    EXPECT_FALSE (instance->hasFailed());
    EXPECT_NE (instance->getChildProcessId(), pid);

    const auto again = play (*instance, input, blockSize);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency + fadeLength; i < crashAt; ++i)
            ASSERT_EQ (again.getSample (ch, i), gain * delayed (input, ch, i)) << i;
}

TEST_F (SandboxFaults, AHangPassesTheInputFromTheFirstMissedBlockAndIsEndedAfterASecond)
{
    constexpr int faultBlock = 10;
    start ("hang", faultBlock);

    // Real time: each block waits half its duration at most; it plays past the time after
    // which a child that misses every block is ended.
    const auto blocks = 20 + static_cast<int> (childSilenceLimitMs / 1000.0 * sampleRate / blockSize);
    const auto input = makeSine (2, blocks * blockSize, sampleRate, 997.0, 0.5f);
    const auto output = playSettled (input, 5);
    const auto hangAt = (faultBlock - 1) * blockSize;
    const auto fadeLength = juce::roundToInt (SandboxedPluginInstance::fadeSeconds * sampleRate);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = hangAt + fadeLength; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), delayed (input, ch, i)) << i;

    // More than a second of missed blocks: the child is ended.
    ASSERT_TRUE (pumpUntil ([&] { return instance->getStatus() == SandboxedPluginInstance::Status::stoppedResponding; }, childSilenceLimitMs + 4000));
    EXPECT_TRUE (childIsGone (pid));
    EXPECT_EQ (instance->getLatencySamples(), latency);
}

TEST_F (SandboxFaults, AHangWhileNoBlocksComeIsEndedWhenItsHeartbeatStops)
{
    constexpr int faultBlock = 2;
    start ("hang", faultBlock);
    play (*instance, makeSine (2, 3 * blockSize, sampleRate, 1000.0, 0.5f), blockSize);

    // The transport stops with the plug-in stuck in its block: a second without its heartbeat.
    ASSERT_TRUE (pumpUntil ([&] { return instance->getStatus() == SandboxedPluginInstance::Status::stoppedResponding; }, childSilenceLimitMs + 4000));
    EXPECT_TRUE (childIsGone (pid));
}

TEST_F (SandboxFaults, AnEditorThatCrashesWhenItOpensLeavesTheInstanceCrashed)
{
    start ("crashEditor", 0);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_TRUE (pumpUntil ([&] { return instance->getStatus() == SandboxedPluginInstance::Status::crashed; }, 5000));
    EXPECT_TRUE (childIsGone (pid));
    editor.reset();

    // Still an instance that plays: its input, at the latency it last reported (none: it never played).
    const auto input = makeNoise (2, 4 * blockSize);
    const auto output = play (*instance, input, blockSize);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), input.getSample (0, i)) << i;

    // Reloaded, it plays again (until its editor is opened once more).
    juce::String error = "not yet";
    instance->reload ([&] (const juce::String& e) { error = e; });
    ASSERT_TRUE (pumpUntil ([&] { return error != "not yet"; }, 20000));
    EXPECT_TRUE (error.isEmpty()) << error;
    EXPECT_EQ (instance->getStatus(), SandboxedPluginInstance::Status::running);
}

} // namespace brantel::sandbox

namespace brantel::sandbox
{
TEST (SandboxCreation, APluginThatNeverFinishesLoadingIsEndedAndSaysSo)
{
    // TestHang sleeps in its entry point far longer than any load may take.
    juce::PluginDescription hang;
    hang.name = "Cinderhold Test Hang";
    hang.pluginFormatName = "VST";
    hang.fileOrIdentifier = CINDERHOLD_TEST_PLUGIN_TESTHANG_VST;

    // Every process whose parent this one is, zombies included.
    const auto children = []
    {
        int count = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
            if (fields.size() > 2 && fields[2].getIntValue() == ::getpid())
                ++count;
        }
        return count;
    };
    const auto childrenBefore = children();
    juce::String error;
    bool done = false;
    const auto started = juce::Time::getMillisecondCounter();
    SandboxedPluginInstance::create (juce::File (CINDERHOLD_PROBEHOST_PATH), hang, 48000.0, 512,
                                     [&] (std::unique_ptr<SandboxedPluginInstance> instance, const juce::String& e)
                                     {
                                         EXPECT_EQ (instance, nullptr);
                                         error = e;
                                         done = true;
                                     });
    ASSERT_TRUE (pumpUntil ([&] { return done; }, 60000));
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 29000u);
    EXPECT_TRUE (error.contains ("did not load within 30 s")) << error;

    // Its process is gone, reaped.
    EXPECT_TRUE (pumpUntil ([&] { return children() == childrenBefore; }, 5000));
}
} // namespace brantel::sandbox
