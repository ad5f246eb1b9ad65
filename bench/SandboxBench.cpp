// What a plug-in in a process of its own costs, against the same plug-in in process, each
// measured in the same run and paced as a host's audio thread is (one block a block's time):
//   SandboxBlockCost        the audio thread's time per block (median, p99), TestGain at 48 kHz
//   SandboxChainCpu         both processes' CPU time, ZamCompX2 through the whole effect
//   SandboxCrashNotice      from the block a plug-in dies in to the effect knowing it
//   SandboxCrashReloadCycles 1000 crashes and reloads: descriptors, shared memory, children,
//                            entries of the temporary folder, memory
#include "BenchUtils.h"
#include "hosting/PluginManager.h"
#include "hosting/sandbox/SandboxedPluginInstance.h"
#include "processor/PluginProcessor.h"

#include <dirent.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace brantel::bench
{
namespace
{
    using Clock = std::chrono::steady_clock;
    using sandbox::SandboxedPluginInstance;

    // Messages and timers run only while the calling thread is in here, so this belongs on the
    // message thread; a wait that must let callbacks arrive goes through it instead of sleeping.
    void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // The condition is tried before the clock, so one that already holds returns true without
    // dispatching a message. Otherwise it is tried again after about 2 ms of message loop at a
    // time, and false means the time ran out.
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            pump (2);
        }
        return true;
    }

    // Gives the first type found in the file, or an empty description when none is found. Callers
    // notice the latter by its empty fileOrIdentifier or by the creation that then fails.
    juce::PluginDescription describe (const juce::String& file)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, file);
        return types.isEmpty() ? juce::PluginDescription {} : *types[0];
    }

    // Null when the format refuses; the error text is dropped. The pause after preparing lets
    // messages the plug-in posted while starting run before it is measured.
    std::unique_ptr<juce::AudioPluginInstance> createInProcess (const juce::PluginDescription& d, int block)
    {
        juce::VST3PluginFormat format;
        juce::String error;
        auto instance = format.createInstanceFromDescription (d, hostRate, block, error);
        if (instance != nullptr)
        {
            instance->prepareToPlay (hostRate, block);
            pump (100);
        }
        return instance;
    }

    // Turns the asynchronous creation into a plain call by running the message loop for up to 20
    // s. Null means that it failed or did not answer in time.
    std::unique_ptr<SandboxedPluginInstance> createSandboxed (const juce::PluginDescription& d, int block)
    {
        std::unique_ptr<SandboxedPluginInstance> created;
        bool done = false;
        SandboxedPluginInstance::create (juce::File (CINDERHOLD_PROBEHOST_PATH), d, hostRate, block,
                                         [&] (std::unique_ptr<SandboxedPluginInstance> instance, const juce::String&)
                                         {
                                             created = std::move (instance);
                                             // Kept apart from the instance, so that an answer
                                             // bringing none ends the wait at once and not after
                                             // the full 20 s.
                                             done = true;
                                         });
        pumpUntil ([&] { return done; }, 20000);
        if (created != nullptr)
        {
            created->prepareToPlay (hostRate, block);
            pump (100);
        }
        return created;
    }

    // Sorts a copy, which leaves the caller's values in the order measured. The position is
    // rounded down: of 20 values, 0.5 gives index 9 (9.5 cut) and 1.0 gives index 19, the largest.
    // No values give 0.
    double percentile (std::vector<double> values, double p)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[static_cast<size_t> (p * static_cast<double> (values.size() - 1))];
    }

    /** CPU time of every thread of a process, in seconds (scheduler statistics, in nanoseconds). */
    double processCpuSeconds (int pid)
    {
        const auto taskFolder = "/proc/" + std::to_string (pid) + "/task";
        double total = 0.0;
        // The folder holds one entry for each living thread, so the time of threads that have
        // ended is not in the sum. A process that has gone has no folder and counts as 0.
        if (auto* dir = ::opendir (taskFolder.c_str()))
        {
            while (auto* entry = ::readdir (dir))
            {
                if (entry->d_name[0] == '.')
                    continue;
                const juce::File stat (taskFolder + "/" + entry->d_name + "/schedstat");
                // The first field is the thread's time on a processor: 2500000 becomes 0.0025 s.
                total += stat.loadFileAsString().upToFirstOccurrenceOf (" ", false, false).getLargeIntValue() * 1.0e-9;
            }
            ::closedir (dir);
        }
        return total;
    }

    /**
        Runs the function once a block's time for this long on an audio thread of its own, while
        this thread runs the message loop, as a host's threads do (the plug-ins' timers and
        messages run meanwhile, in process or not).
    */
    void paced (int blockSamples, double seconds, const std::function<void()>& block)
    {
        std::atomic<bool> finished { false };
        std::thread audio ([&]
                           {
                               // At 48 kHz, 512 samples give 10666666 ns and 64 samples give
                               // 1333333 ns. The fraction is cut off, so 8 s hold 751 and 6001
                               // blocks.
                               const auto period = std::chrono::nanoseconds (static_cast<int64_t> (1.0e9 * blockSamples / hostRate));
                               auto next = Clock::now();
                               const auto end = next + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
                               while (next < end)
                               {
                                   block();
                                   // Counted from the planned time and not from now, so a late
                                   // block does not push back the ones after it. After an overrun
                                   // the sleep returns at once and the following block starts
                                   // directly, which keeps the number of blocks the same whatever
                                   // the load.
                                   next += period;
                                   std::this_thread::sleep_until (next);
                               }
                               finished.store (true);
                           });
        while (! finished.load())
            pump (50);
        // Joining before returning lets the caller read what the block function wrote without a
        // lock.
        audio.join();
    }

    /** TestGain's state, as JUCE's VST3 hosting keeps it, crashing in the given block. */
    juce::MemoryBlock crashingTestGainState (int faultBlock)
    {
        juce::XmlElement xml ("TestGainState");
        xml.setAttribute ("fault", "crash");
        xml.setAttribute ("faultBlock", faultBlock);
        // Two layers: the plug-in's own XML in JUCE's binary form, then the hosting's XML around
        // it in that same form. Handing over the inner one alone would not reach the plug-in.
        juce::MemoryBlock inner, hostForm;
        juce::AudioProcessor::copyXmlToBinary (xml, inner);
        juce::XmlElement host ("VST3PluginState");
        // XML text cannot carry raw bytes. This is JUCE's own base64 form, with the size in front,
        // which its hosting decodes again; standard base64 would not be read.
        host.createNewChildElement ("IComponent")->addTextElement (inner.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (host, hostForm);
        return hostForm;
    }

    // Goes into the label beside the results, so that figures taken on a busy machine can be told
    // from those of a quiet one.
    std::string loadAverage()
    {
        return juce::File ("/proc/loadavg").loadFileAsString().trim().toStdString();
    }
} // namespace

// The audio thread's time for a block of TestGain, in process and in its own, alternating.
static void SandboxBlockCost (benchmark::State& state)
{
    const auto block = static_cast<int> (state.range (0));
    const auto description = describe (CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3);
    auto inProcess = createInProcess (description, block);
    auto sandboxed = createSandboxed (description, block);
    if (inProcess == nullptr || sandboxed == nullptr)
    {
        state.SkipWithError ("TestGain could not be hosted");
        return;
    }

    // Filled once and then processed in place by both plug-ins in turn, so what one leaves in it
    // is what the other receives.
    auto buffer = makeNoise (block);
    juce::MidiBuffer midi;
    std::vector<double> inProcessUs, sandboxedUs;
    const auto timed = [&] (juce::AudioPluginInstance& instance, std::vector<double>& times)
    {
        // Taken before the clock starts, so waiting for the lock is not in the figure.
        const juce::ScopedLock lock (instance.getCallbackLock());
        const auto start = Clock::now();
        instance.processBlock (buffer, midi);
        // The clock is read before push_back runs, so a growing vector does not lengthen the time
        // it stores.
        times.push_back (std::chrono::duration<double, std::micro> (Clock::now() - start).count());
    };

    // Both plug-ins run within the same period, one after the other, so a disturbance of the
    // machine falls on both series alike. The vectors are filled on the audio thread and read only
    // after paced has joined it.
    for (auto _ : state)
        paced (block, 8.0, [&]
               {
                   timed (*inProcess, inProcessUs);
                   timed (*sandboxed, sandboxedUs);
               });

    state.counters["in_process_median_us"] = percentile (inProcessUs, 0.5);
    state.counters["in_process_p99_us"] = percentile (inProcessUs, 0.99);
    state.counters["sandboxed_median_us"] = percentile (sandboxedUs, 0.5);
    state.counters["sandboxed_p99_us"] = percentile (sandboxedUs, 0.99);
    // The difference of two percentiles, not the percentile of the differences block by block: the
    // p99 blocks of the two series need not be the same block.
    state.counters["added_median_us"] = percentile (sandboxedUs, 0.5) - percentile (inProcessUs, 0.5);
    state.counters["added_p99_us"] = percentile (sandboxedUs, 0.99) - percentile (inProcessUs, 0.99);
    state.counters["blocks"] = static_cast<double> (sandboxedUs.size());
    state.SetLabel ("load " + loadAverage());
}
// One iteration already lasts 8 s and gathers its own samples, so the library must not choose a
// count. Real time is reported because the work is on another thread.
BENCHMARK (SandboxBlockCost)->ArgName ("block")->Arg (64)->Arg (512)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// Both processes' CPU time for the whole effect hosting ZamCompX2, sandboxed ÷ in process:
// one instance at 512-sample blocks, and sixteen at 64, as sixteen tracks of a session.
static void SandboxChainCpu (benchmark::State& state)
{
    const auto block = static_cast<int> (state.range (0));
    const auto instances = static_cast<int> (state.range (1));
    const auto description = describe ("/usr/lib/vst3/ZamCompX2.vst3");
    if (description.fileOrIdentifier.isEmpty())
    {
        state.SkipWithError ("ZamCompX2 is not installed (zam-plugins)");
        return;
    }

    /** Seconds of CPU per second of audio, both processes, for the effect in one way or the other. */
    const auto measure = [&] (bool inProcess) -> double
    {
        // Owned by this call, so the instances of one way are gone before the other way is
        // measured and cannot add to its CPU time.
        std::vector<std::unique_ptr<PluginProcessor>> processors;
        std::vector<int> children;
        for (int i = 0; i < instances; ++i)
        {
            auto p = std::make_unique<PluginProcessor>();
            auto& manager = p->getPluginManager();
            manager.stopSavingKnownList(); // the user's settings stay as they are
            manager.getKnownPluginList().addType (description);
            // Chosen before the plug-in is asked for below, so that the load meets the choice.
            manager.setRunsInProcess (description.fileOrIdentifier, inProcess);
            p->prepareToPlay (hostRate, block);
            setParam (*p->getParams().dryWet, 1.0f);
            manager.setHostedPlugin (description.fileOrIdentifier, {}, PluginManager::Origin::user);
            // The node appears while the message loop runs, not when setHostedPlugin returns. A
            // CPU time cannot be negative, so -1 marks an instance that was not hosted in time.
            if (! pumpUntil ([&] { return p->getHostedNode() != nullptr; }, 20000))
                return -1.0;
            // In process the cast gives null and the list stays empty, so cpu then counts this
            // process alone.
            if (auto* sandboxed = dynamic_cast<SandboxedPluginInstance*> (p->getHostedNode()->getProcessor()))
                children.push_back (sandboxed->getChildProcessId());
            processors.push_back (std::move (p));
        }
        pump (200);

        auto buffer = makeNoise (block);
        juce::MidiBuffer midi;
        // Ours with every thread that ran, the audio thread that ends with the run included;
        // the children's threads all live through it.
        const auto cpu = [&]
        {
            rusage usage {};
            ::getrusage (RUSAGE_SELF, &usage);
            // User and system time together, whole seconds and microseconds added apart: 1.25 s
            // and 0.5 s give 1 + 0.75 = 1.75 s. The running children are not part of RUSAGE_SELF,
            // so adding them below counts nothing twice.
            auto total = static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                         + 1.0e-6 * static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
            for (auto pid : children)
                total += processCpuSeconds (pid);
            return total;
        };

        constexpr double seconds = 8.0;
        // Read after loading and settling, so start-up costs cancel out of the difference.
        const auto before = cpu();
        paced (block, seconds, [&]
               {
                   // All instances share one audio thread and one period: sixteen at 64 samples
                   // have about 1.33 ms between them at 48 kHz.
                   for (auto& p : processors)
                       p->processBlock (buffer, midi);
               });
        // 0.4 s of CPU over the 8 s gives 0.05, or 5 percent of one core.
        return (cpu() - before) / seconds;
    };

    for (auto _ : state)
    {
        const auto inProcess = measure (true);
        const auto sandboxed = measure (false);
        state.counters["in_process_cpu_s_per_s"] = inProcess;
        state.counters["sandboxed_cpu_s_per_s"] = sandboxed;
        // Below 1 the sandbox would cost less; 0 stands for no usable in-process figure.
        state.counters["ratio"] = inProcess > 0.0 ? sandboxed / inProcess : 0.0;
    }
    state.SetLabel ("load " + loadAverage());
}
BENCHMARK (SandboxChainCpu)->ArgNames ({ "block", "instances" })->Args ({ 512, 1 })->Args ({ 64, 16 })->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// From the block in which TestGain dies to the effect's status, and to the editor's message.
static void SandboxCrashNotice (benchmark::State& state)
{
    const auto description = describe (CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3);
    std::vector<double> statusMs, messageMs;
    for (auto _ : state)
    {
        for (int run = 0; run < 20; ++run)
        {
            // A crash uses up the child, so a run starts with a new one.
            auto instance = createSandboxed (description, blockSize);
            if (instance == nullptr)
            {
                state.SkipWithError ("TestGain could not be hosted");
                return;
            }
            bool told = false;
            instance->onStatusChanged = [&] (SandboxedPluginInstance::Status) { told = true; };

            // Blocks one and two pass and the third dies, which is why the clock is read just
            // before the third call below.
            const auto faulty = crashingTestGainState (3);
            instance->setStateInformation (faulty.getData(), static_cast<int> (faulty.getSize()));
            instance->prepareToPlay (hostRate, blockSize);

            auto buffer = makeNoise (blockSize);
            juce::MidiBuffer midi;
            instance->processBlock (buffer, midi);
            instance->processBlock (buffer, midi);
            const auto dies = Clock::now();
            instance->processBlock (buffer, midi);
            // The message loop stands still here, so this times the status alone. Polling every
            // 100 microseconds limits how finely it can be told.
            while (instance->getStatus() == SandboxedPluginInstance::Status::running)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            statusMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - dies).count());
            pumpUntil ([&] { return told; }, 5000);
            // Counted from the same moment as the status, so it includes that wait. A notice that
            // does not come shows up as 5000 ms or more.
            messageMs.push_back (std::chrono::duration<double, std::milli> (Clock::now() - dies).count());
        }
    }
    state.counters["status_median_ms"] = percentile (statusMs, 0.5);
    state.counters["status_max_ms"] = percentile (statusMs, 1.0);
    state.counters["editor_told_median_ms"] = percentile (messageMs, 0.5);
    state.counters["editor_told_max_ms"] = percentile (messageMs, 1.0);
}
BENCHMARK (SandboxCrashNotice)->Iterations (1)->Unit (benchmark::kMillisecond)->UseRealTime();

namespace
{
    // A count of what this process holds at one moment. Two of them, before and after many cycles,
    // show a leak as growth; a single one says little.
    struct Resources
    {
        int descriptors = 0, sharedMemory = 0, children = 0, temporaryEntries = 0;
        double residentMb = 0.0;

        static Resources now()
        {
            Resources r;
            if (auto* dir = ::opendir ("/proc/self/fd"))
            {
                while (auto* entry = ::readdir (dir))
                {
                    if (entry->d_name[0] == '.')
                        continue;
                    // The descriptor opendir itself uses is counted too, in both snapshots, so the
                    // difference is unaffected.
                    ++r.descriptors;
                    char target[256] {};
                    const auto link = std::string ("/proc/self/fd/") + entry->d_name;
                    // readlink writes no terminating zero: the zeroed array and the byte held back
                    // supply it. Shared memory made with memfd_create shows as a link with
                    // "memfd:" in its target.
                    if (::readlink (link.c_str(), target, sizeof (target) - 1) > 0 && std::string (target).find ("memfd:") != std::string::npos)
                        ++r.sharedMemory;
                }
                ::closedir (dir);
            }
            // Every process whose parent we are, zombies included.
            if (auto* dir = ::opendir ("/proc"))
            {
                while (auto* entry = ::readdir (dir))
                {
                    if (! std::isdigit (static_cast<unsigned char> (entry->d_name[0])))
                        continue;
                    const auto stat = juce::File (std::string ("/proc/") + entry->d_name + "/stat").loadFileAsString();
                    // The name in brackets may itself hold spaces and brackets, so splitting
                    // starts after the last one. From "4711 (a b) S 4700" remains " S 4700",
                    // giving an empty token, the state and, at index 2, the parent.
                    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false), " ", {});
                    // A process that ended since it was listed gives empty text and no fields,
                    // hence the size check.
                    if (fields.size() > 2 && fields[2].getIntValue() == ::getpid())
                        ++r.children;
                }
                ::closedir (dir);
            }
            // What the children leave in the temporary folder, hidden entries included.
            r.temporaryEntries = juce::File::getSpecialLocation (juce::File::tempDirectory).getNumberOfChildFiles (juce::File::findFilesAndDirectories);
            const auto status = juce::File ("/proc/self/status").loadFileAsString();
            // The kernel gives kilobytes: "20480 kB" is read as 20480, the unit being ignored, and
            // becomes 20 MB.
            r.residentMb = status.fromFirstOccurrenceOf ("VmRSS:", false, false).trim().getDoubleValue() / 1024.0;
            return r;
        }
    };
} // namespace

// A thousand crashes, each followed by a reload: what the effect holds afterwards.
static void SandboxCrashReloadCycles (benchmark::State& state)
{
    const auto description = describe (CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3);
    auto instance = createSandboxed (description, blockSize);
    if (instance == nullptr)
    {
        state.SkipWithError ("TestGain could not be hosted");
        return;
    }

    // One block passes after a load and the second is fatal. The state is set only here, so later
    // cycles crash only because a reload brings it back.
    const auto faulty = crashingTestGainState (2);
    instance->setStateInformation (faulty.getData(), static_cast<int> (faulty.getSize()));
    instance->prepareToPlay (hostRate, blockSize);

    auto buffer = makeNoise (blockSize);
    juce::MidiBuffer midi;
    const auto cycle = [&]
    {
        // The status may change a little after the fatal block, so blocks go on until it does,
        // with the message loop run between them.
        while (instance->getStatus() == SandboxedPluginInstance::Status::running)
        {
            instance->processBlock (buffer, midi);
            pump (1);
        }
        bool reloaded = false;
        instance->reload ([&] (const juce::String&) { reloaded = true; });
        // False when the reload has not answered within 20 s, which ends the count below.
        return pumpUntil ([&] { return reloaded; }, 20000);
    };

    int cycles = 0;
    for (auto _ : state)
    {
        // Caches and pools that fill once and stay would look like a leak; these cycles fill them
        // before the first snapshot.
        for (int warm = 0; warm < 20; ++warm)
            cycle();
        // Gives clean-up that is still under way time to finish; the second snapshot gets the same
        // pause, so the two compare.
        pump (500);
        const auto before = Resources::now();
        // Stops at the first reload that fails to answer, and the cycles counter then shows fewer
        // than 1000.
        for (; cycles < 1000; ++cycles)
            if (! cycle())
                break;
        pump (500);
        const auto after = Resources::now();
        state.counters["cycles"] = cycles;
        state.counters["descriptors_before"] = before.descriptors;
        state.counters["descriptors_after"] = after.descriptors;
        state.counters["memfd_before"] = before.sharedMemory;
        state.counters["memfd_after"] = after.sharedMemory;
        state.counters["children_before"] = before.children;
        state.counters["children_after"] = after.children;
        state.counters["temp_entries_before"] = before.temporaryEntries;
        state.counters["temp_entries_after"] = after.temporaryEntries;
        state.counters["rss_mb_before"] = before.residentMb;
        state.counters["rss_mb_after"] = after.residentMb;
    }
}
BENCHMARK (SandboxCrashReloadCycles)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

} // namespace brantel::bench
