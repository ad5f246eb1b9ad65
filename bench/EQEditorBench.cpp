#include "BenchUtils.h"
#include "gui/eq/EQEditor.h"
#include "hosting/PluginLoaderComponent.h"
#include "processor/PluginProcessor.h"

#include <ctime>

// The centre of the editor repaints every 31 ms while the spectra move. These figures are the
// message thread's share of one core for that (timer callback plus painting the EQ editor's
// region of the real editor at 1500 x 780, as a window would), and the shared background
// thread's share for the two spectrum tasks meanwhile, both in percent of one core.
namespace brantel
{
namespace
{
    using namespace bench;

    constexpr double framesPerSecond = 1000.0 / SpectrumAnalyser::timerIntervalMs;

    template <typename T>
    T* findDescendant (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* typed = dynamic_cast<T*> (child))
                return typed;
            if (auto* found = findDescendant<T> (*child))
                return found;
        }
        return nullptr;
    }

    double cpuSeconds (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** CPU time of every thread but this one: the spectrum tasks' background thread, and the
        framework's timer thread, whose share is negligible beside it. */
    double otherThreadsCpuSeconds()
    {
        return cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
    }

    /**
        Arguments: the saturator shown (0: harmonics off, 1 Warmth, 3 Grit), and whether the band is
        being dragged (its frequency moves at every frame, so the curve's cached image is redrawn).
    */
    void eqEditorFrame (benchmark::State& state)
    {
        const auto saturator = static_cast<int> (state.range (0));
        const auto dragging = state.range (1) != 0;

        PluginProcessor processor;
        processor.prepareToPlay (hostRate, blockSize);
        auto& params = processor.getParams();
        setHeavySettings (params, juce::jmax (1, saturator));
        setParam (*params.harmonicOnOff, saturator > 0 ? 1.0f : 0.0f);

        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
        editor->setSize (1500, 780);
        // As the editor controller does shortly after opening: the browser column closes.
        findDescendant<PluginLoaderComponent> (*editor)->closeButton.setVisible (false);
        editor->resized();
        auto* eqEditor = findDescendant<eq::EQEditor> (*editor);
        auto& analyser = eqEditor->getSpectrumAnalyser();
        const auto region = eqEditor->getBoundsInParent();
        state.counters["region_w"] = region.getWidth();
        state.counters["region_h"] = region.getHeight();

        juce::Image window (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
        NoiseFeed feed;
        juce::MidiBuffer midi;
        const auto samplesPerFrame = hostRate / framesPerSecond;
        auto samplesDue = 0.0;
        float freq = 1000.0f;

        const auto backgroundBefore = otherThreadsCpuSeconds();
        const auto wallBefore = juce::Time::getMillisecondCounterHiRes();
        for (auto _ : state)
        {
            // The audio thread's share is not the display's: feeding the spectra is left out.
            state.PauseTiming();
            for (samplesDue += samplesPerFrame; samplesDue >= blockSize; samplesDue -= blockSize)
                processor.processBlock (feed.next(), midi);
            if (dragging)
            {
                freq = freq > 4000.0f ? 1000.0f : freq * 1.05f;
                setParam (*params.focusBand().freq, freq);
            }
            state.ResumeTiming();

            if (dragging)
                processor.getState().getParameterListeners().updateBroadcastersFromMessageThread();
            analyser.timerCallback();
            juce::Graphics g (window);
            g.reduceClipRegion (region);
            editor->paintEntireComponent (g, true);
        }
        const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wallBefore) / 1000.0;
        const auto backgroundSeconds = otherThreadsCpuSeconds() - backgroundBefore;

        state.counters["pct_core"] = benchmark::Counter ((double) state.iterations() / (framesPerSecond * 100.0),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        if (wallSeconds > 0.0)
            state.counters["background_pct_core"] = 100.0 * backgroundSeconds / wallSeconds;
    }
} // namespace

/**
    The same, in real time: every 31 ms a frame's worth of audio goes through the processor and
    the display is updated and painted, then the thread sleeps until the next tick, while the
    background thread computes the spectra at its own pace. One iteration is two seconds.
*/
void eqEditorOpenInRealTime (benchmark::State& state)
{
    const auto saturator = static_cast<int> (state.range (0));

    PluginProcessor processor;
    processor.prepareToPlay (hostRate, blockSize);
    auto& params = processor.getParams();
    setHeavySettings (params, juce::jmax (1, saturator));
    setParam (*params.harmonicOnOff, saturator > 0 ? 1.0f : 0.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    editor->setSize (1500, 780);
    findDescendant<PluginLoaderComponent> (*editor)->closeButton.setVisible (false);
    editor->resized();
    auto* eqEditor = findDescendant<eq::EQEditor> (*editor);
    auto& analyser = eqEditor->getSpectrumAnalyser();
    const auto region = eqEditor->getBoundsInParent();

    juce::Image window (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
    NoiseFeed feed;
    juce::MidiBuffer midi;
    const auto samplesPerFrame = hostRate / framesPerSecond;
    auto samplesDue = 0.0;

    double displaySeconds = 0.0, backgroundSeconds = 0.0, wallSeconds = 0.0;
    for (auto _ : state)
    {
        const auto wallStart = juce::Time::getMillisecondCounterHiRes();
        const auto backgroundStart = otherThreadsCpuSeconds();
        auto nextTick = wallStart;
        for (int frame = 0; frame < (int) (2.0 * framesPerSecond); ++frame)
        {
            for (samplesDue += samplesPerFrame; samplesDue >= blockSize; samplesDue -= blockSize)
                processor.processBlock (feed.next(), midi);

            const auto displayStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            analyser.timerCallback();
            {
                juce::Graphics g (window);
                g.reduceClipRegion (region);
                editor->paintEntireComponent (g, true);
            }
            displaySeconds += cpuSeconds (CLOCK_THREAD_CPUTIME_ID) - displayStart;

            nextTick += SpectrumAnalyser::timerIntervalMs;
            const auto idleMs = nextTick - juce::Time::getMillisecondCounterHiRes();
            if (idleMs > 0.0)
                juce::Thread::sleep ((int) idleMs);
        }
        backgroundSeconds += otherThreadsCpuSeconds() - backgroundStart;
        wallSeconds += (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    }

    state.counters["display_pct_core"] = 100.0 * displaySeconds / wallSeconds;
    state.counters["background_pct_core"] = 100.0 * backgroundSeconds / wallSeconds;
}

BENCHMARK (eqEditorOpenInRealTime)
    ->ArgName ("saturator")
    ->Arg (0)
    ->Arg (1)
    ->Iterations (3)
    ->Unit (benchmark::kSecond);

BENCHMARK (eqEditorFrame)
    ->ArgNames ({ "saturator", "dragging" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Args ({ 3, 0 })
    ->Args ({ 1, 1 })
    ->Unit (benchmark::kMillisecond)
    ->MinTime (3.0);

} // namespace brantel
