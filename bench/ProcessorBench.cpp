#include "BenchUtils.h"
#include "processor/nodes/DeEqualizerProcessor.h"
#include "processor/nodes/DryWetMixerProcessor.h"
#include "processor/nodes/EqualizerProcessor.h"
#include "dsp/HalfBandOversampler.h"
#include "processor/nodes/OversamplingProcessor.h"
#include "processor/nodes/PostProcessor.h"
#include "processor/nodes/SpectrumAnalyserProcessor.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <ctime>
#include <vector>

// Every figure is one 512-sample stereo block per iteration at 48 kHz, reported as CPU seconds
// per second of audio. Argument "heavy": 0 = default settings, 1 = Warmth +12 dB with the trim,
// harmonic on, focus Bell +6 dB, dry/wet 1.
namespace brantel
{
namespace
{
    using namespace bench;

    const juce::String calfSaturatorUri { "http://calf.sourceforge.net/plugins/Saturator" };

    /** The dry/wet node as the processor drives it: the block's input is pushed before the mix. */
    struct DryWetNodeAsDriven
    {
        explicit DryWetNodeAsDriven (PluginParameterState& state) : params (state) {}

        void prepareToPlay (double rate, int samples)
        {
            node.prepareToPlay (rate, samples);
            node.getMixer().setWetLatency (49.0f);
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
        {
            node.getMixer().setWetMixProportion (params.dryWet->get());
            node.getMixer().pushDrySamples (juce::dsp::AudioBlock<const float> { buffer });
            node.processBlock (buffer, midi);
        }

        PluginParameterState& params;
        DryWetMixerProcessor node;
    };

    /** Calf's 2x-oversampling saturator through JUCE's LV2 hosting, with its drive at 5. */
    struct CalfSaturator
    {
        CalfSaturator()
        {
            // The format only finds URIs in bundles it has been shown; JUCE names a port parameter "sym:" + its LV2 symbol.
            format.searchPathsForPlugins (juce::FileSearchPath ("/usr/lib/lv2"), true, false);
            juce::OwnedArray<juce::PluginDescription> types;
            format.findAllTypesForFile (types, calfSaturatorUri);
            if (types.isEmpty())
            {
                problem = "Calf Saturator is not installed (apt-get install calf-plugins); skipped";
                return;
            }

            juce::String error;
            instance = format.createInstanceFromDescription (*types.getFirst(), hostRate, blockSize, error);
            if (instance == nullptr)
            {
                problem = "Calf Saturator did not load: " + error;
                return;
            }

            for (auto* param : instance->getParameters())
                if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param); hosted != nullptr && hosted->getParameterID() == "sym:drive")
                {
                    param->setValueNotifyingHost (param->getValueForText ("5"));
                    drive = param->getCurrentValueAsText();
                }

            if (drive.isEmpty())
            {
                problem = "Calf Saturator has no drive parameter";
                instance = nullptr;
                return;
            }

            instance->setPlayConfigDetails (2, 2, hostRate, blockSize);
            instance->prepareToPlay (hostRate, blockSize);
        }

        ~CalfSaturator()
        {
            if (instance != nullptr)
                instance->releaseResources();
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { instance->processBlock (buffer, midi); }

        juce::LV2PluginFormat format;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String problem, drive;
    };

    /**
        Ours as a host meets it: the built VST3 or LV2 through JUCE's hosting, every parameter
        set by name to the value the heavy settings give a processor of our own.
    */
    struct HostedCinderhold
    {
        explicit HostedCinderhold (bool vst3)
        {
            std::unique_ptr<juce::AudioPluginFormat> format;
            juce::String identifier;
            if (vst3)
            {
                format = std::make_unique<juce::VST3PluginFormat>();
                identifier = CINDERHOLD_VST3_PATH;
            }
            else
            {
                format = std::make_unique<juce::LV2PluginFormat>();
                format->searchPathsForPlugins (juce::FileSearchPath (juce::File (CINDERHOLD_LV2_PATH).getParentDirectory().getFullPathName()), false, false);
                identifier = CINDERHOLD_LV2_URI;
            }

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, identifier);
            juce::String error;
            if (types.size() == 1)
                instance = format->createInstanceFromDescription (*types[0], hostRate, blockSize, error);
            if (instance == nullptr)
            {
                problem = "the built plug-in did not load: " + error;
                return;
            }

            // Names may repeat ("On"): the n-th of a name here is the n-th of it there.
            PluginProcessor reference;
            setHeavySettings (reference.getParams());
            std::map<juce::String, int> seen;
            for (auto* wanted : reference.getParameters())
            {
                const auto name = wanted->getName (100);
                auto occurrence = seen[name]++;
                juce::AudioProcessorParameter* hosted = nullptr;
                for (auto* p : instance->getParameters())
                    if (p->getName (100) == name && occurrence-- == 0)
                    {
                        hosted = p;
                        break;
                    }
                if (hosted == nullptr)
                {
                    problem = "the built plug-in has no parameter " + name;
                    instance = nullptr;
                    return;
                }
                hosted->setValueNotifyingHost (wanted->getValue());
            }

            instance->enableAllBuses();
            instance->setPlayConfigDetails (2, 2, hostRate, blockSize);
            instance->prepareToPlay (hostRate, blockSize);
            // A JUCE VST3 finishes preparing on the message thread, which a host keeps running.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
        }

        ~HostedCinderhold()
        {
            if (instance != nullptr)
                instance->releaseResources();
        }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) { instance->processBlock (buffer, midi); }

        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String problem;
    };

    double threadCpuSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return double (t.tv_sec) + 1.0e-9 * double (t.tv_nsec);
    }

    /**
        Runs two processors on alternate blocks of the same noise, each block timed on this
        thread's CPU clock, so both see the same machine load. beforePair runs untimed ahead of
        each pair. Returns each one's CPU seconds per second of audio.
    */
    template <typename First, typename Second, typename BeforePair>
    std::pair<double, double> timeAlternately (benchmark::State& state, First& first, Second& second, BeforePair&& beforePair)
    {
        NoiseFeed feed;
        juce::MidiBuffer midi;
        double firstSeconds = 0.0, secondSeconds = 0.0;
        for (auto _ : state)
        {
            beforePair();

            auto start = threadCpuSeconds();
            first.processBlock (feed.next(), midi);
            auto end = threadCpuSeconds();
            firstSeconds += end - start;

            start = end;
            second.processBlock (feed.next(), midi);
            secondSeconds += threadCpuSeconds() - start;
        }

        const auto audioSeconds = double (state.iterations()) * blockSize / hostRate;
        return { firstSeconds / audioSeconds, secondSeconds / audioSeconds };
    }

    template <typename Ours, typename Calf>
    void timeAgainstCalf (benchmark::State& state, Ours& ours, Calf& calf)
    {
        const auto [oursCost, calfCost] = timeAlternately (state, ours, calf, [] {});
        state.counters["ours_cpu_s_per_audio_s"] = oursCost;
        state.counters["calf_cpu_s_per_audio_s"] = calfCost;
        state.counters["ours_over_calf"] = oursCost / calfCost;
    }

    template <typename Node>
    void nodeCost (benchmark::State& state)
    {
        PluginParameterState params;
        if (state.range (0) != 0)
            setHeavySettings (params);
        auto node = [&]
        {
            if constexpr (std::is_constructible_v<Node, PluginParameterState&>)
                return std::make_unique<Node> (params);
            else
                return std::make_unique<Node>();
        }();
        node->prepareToPlay (hostRate, blockSize);
        runBlocks (state, *node);
    }
} // namespace

/** One spectrum node; the processor has two (input and output). */
static void SpectrumNode (benchmark::State& state) { nodeCost<SpectrumAnalyserProcessor> (state); }
static void EqualizerNode (benchmark::State& state) { nodeCost<EqualizerProcessor> (state); }
static void DeEqualizerNode (benchmark::State& state) { nodeCost<DeEqualizerProcessor> (state); }
static void OversamplingNode (benchmark::State& state) { nodeCost<OversamplingProcessor> (state); }
static void DryWetNode (benchmark::State& state) { nodeCost<DryWetNodeAsDriven> (state); }
static void PostProcessorNode (benchmark::State& state) { nodeCost<PostProcessor> (state); }

BENCHMARK (SpectrumNode)->ArgName ("heavy")->Arg (0)->Arg (1);
BENCHMARK (EqualizerNode)->ArgName ("heavy")->Arg (0)->Arg (1);
BENCHMARK (DeEqualizerNode)->ArgName ("heavy")->Arg (0)->Arg (1);
BENCHMARK (OversamplingNode)->ArgName ("heavy")->Arg (0)->Arg (1);
BENCHMARK (DryWetNode)->ArgName ("heavy")->Arg (0)->Arg (1);
BENCHMARK (PostProcessorNode)->ArgName ("heavy")->Arg (0)->Arg (1);

/** The 2x filters alone, up then straight down: JUCE's (0) against ours (1). */
static void HalfBandFilters (benchmark::State& state)
{
    juce::dsp::Oversampling<float> reference { 2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true };
    reference.initProcessing (blockSize);
    HalfBandOversampler ours;
    ours.prepare (2, blockSize);

    NoiseFeed feed;
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block { feed.next() };
        if (state.range (0) == 0)
        {
            reference.processSamplesUp (block);
            reference.processSamplesDown (block);
        }
        else
        {
            ours.processSamplesUp (block);
            ours.processSamplesDown (block);
        }
        benchmark::DoNotOptimize (block.getChannelPointer (0));
    }
    reportCostPerAudioSecond (state, hostRate, blockSize);
}
BENCHMARK (HalfBandFilters)->ArgName ("ours")->Arg (0)->Arg (1);

/** The whole plug-in processor; "budget_ratio" is the figure over the 0.0023 goal. */
static void WholeProcessor (benchmark::State& state)
{
    PluginProcessor processor;
    if (state.range (0) != 0)
        setHeavySettings (processor.getParams());
    processor.prepareToPlay (hostRate, blockSize);
    runBlocks (state, processor);
    // Printed with an "s" after it, like every inverted rate; the figure is a plain ratio.
    state.counters["budget_ratio"] = benchmark::Counter (double (state.iterations()) * blockSize / hostRate * budgetSecondsPerSecond,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (WholeProcessor)->ArgName ("heavy")->Arg (0)->Arg (1);

/**
    The whole processor at the heavy settings while a host automates it: every float parameter
    sweeps its range once a second (up in one second, down in the next, each starting at its own
    point of the sweep), the choices and switches staying as set. A second processor at the
    static heavy settings runs on alternate blocks of the same noise, each timed on this thread's
    CPU clock, so "automated_over_static" compares the two under the same machine load.
*/
static void WholeProcessorAutomated (benchmark::State& state)
{
    PluginProcessor automated, steady;
    for (auto* processor : { &automated, &steady })
    {
        setHeavySettings (processor->getParams());
        processor->prepareToPlay (hostRate, blockSize);
    }

    std::vector<juce::AudioParameterFloat*> swept;
    for (auto* param : automated.getParameters())
        if (auto* floatParam = dynamic_cast<juce::AudioParameterFloat*> (param))
            swept.push_back (floatParam);

    double time = 0.0;
    const auto [automatedCost, steadyCost] = timeAlternately (state, automated, steady, [&]
    {
        for (size_t i = 0; i < swept.size(); ++i)
        {
            const auto phase = std::fmod (time + double (i) / double (swept.size()), 2.0);
            swept[i]->setValueNotifyingHost (float (phase < 1.0 ? phase : 2.0 - phase));
        }
        time += blockSize / hostRate;
    });

    state.counters["automated_cpu_s_per_audio_s"] = automatedCost;
    state.counters["static_cpu_s_per_audio_s"] = steadyCost;
    state.counters["automated_over_static"] = automatedCost / steadyCost;
    state.counters["parameters_swept"] = double (swept.size());
}
BENCHMARK (WholeProcessorAutomated)->Unit (benchmark::kMicrosecond)->MinTime (2.0);

/** Calf Saturator alone, on the same noise and block size. */
static void CalfSaturatorAlone (benchmark::State& state)
{
    CalfSaturator calf;
    if (calf.instance == nullptr)
    {
        state.SkipWithError (calf.problem.toRawUTF8());
        return;
    }
    runBlocks (state, calf);
    state.SetLabel ("drive " + calf.drive.toStdString());
}
BENCHMARK (CalfSaturatorAlone);

/**
    Ours at the heavy settings and Calf's on alternate blocks of the same noise, each timed on
    this thread's CPU clock, so both see the same machine load; "ours_over_calf" is the ratio.
*/
static void WholeProcessorAgainstCalf (benchmark::State& state)
{
    CalfSaturator calf;
    if (calf.instance == nullptr)
    {
        state.SkipWithError (calf.problem.toRawUTF8());
        return;
    }
    PluginProcessor processor;
    setHeavySettings (processor.getParams());
    processor.prepareToPlay (hostRate, blockSize);

    timeAgainstCalf (state, processor, calf);
    state.SetLabel ("calf drive " + calf.drive.toStdString());
}
BENCHMARK (WholeProcessorAgainstCalf)->Unit (benchmark::kMicrosecond);

/** As WholeProcessorAgainstCalf, with ours the built plug-in as a host loads it: 0 VST3, 1 LV2. */
static void BuiltPluginAgainstCalf (benchmark::State& state)
{
    CalfSaturator calf;
    HostedCinderhold ours (state.range (0) == 0);
    for (const auto& problem : { calf.problem, ours.problem })
        if (problem.isNotEmpty())
        {
            state.SkipWithError (problem.toRawUTF8());
            return;
        }

    timeAgainstCalf (state, ours, calf);
    state.SetLabel (state.range (0) == 0 ? "VST3" : "LV2");
}
BENCHMARK (BuiltPluginAgainstCalf)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace brantel
