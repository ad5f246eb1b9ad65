#include "BenchUtils.h"
#include "gui/eq/EQEditor.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <ctime>

// Every 31 ms the display takes the spectra's latest levels and asks for what changed to be
// repainted. The figures are shares of one core, in percent: the message thread's for that (the
// display's timer callback plus painting what it asked for in the real editor at 1500 x 780, as
// its window would), and the shared background thread's for the two spectrum tasks meanwhile.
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

    /** Stands in for the editor's window: collects what its components ask to have repainted. */
    struct RepaintRecorder : juce::CachedComponentImage
    {
        juce::RectangleList<int> asked;

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return false; }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            asked.add (area);
            return false;
        }
        void releaseResources() override {}
    };

    /** The real editor at 1500 x 780 on a processor playing noise (or silence), at heavy settings with the given saturator (0: harmonics off). */
    struct OpenEditor
    {
        explicit OpenEditor (int saturator, bool silence = false) : silent (silence)
        {
            processor.prepareToPlay (hostRate, blockSize);
            setHeavySettings (processor.getParams(), juce::jmax (1, saturator));
            setParam (*processor.getParams().harmonicOnOff, saturator > 0 ? 1.0f : 0.0f);

            editor->setSize (1500, 780);
            // The editor controller closes the browser column shortly after opening.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            editor->setVisible (true);
            editor->setCachedComponentImage (recorder);
        }

        ~OpenEditor() { editor->setCachedComponentImage (nullptr); }

        /** A frame's worth of audio through the processor, which feeds both spectrum tasks. */
        void playOneFrame()
        {
            for (samplesDue += hostRate / framesPerSecond; samplesDue >= blockSize; samplesDue -= blockSize)
            {
                auto& block = feed.next();
                if (silent)
                    block.clear();
                processor.processBlock (block, midi);
            }
        }

        /** The display's timer callback and the repaint of what it asked for, if anything. */
        void showOneFrame()
        {
            analyser.timerCallback();
            if (recorder->asked.isEmpty())
                return;
            ++framesPainted;
            juce::Graphics g (window);
            g.reduceClipRegion (recorder->asked);
            recorder->asked.clear();
            editor->paintEntireComponent (g, true);
        }

        PluginProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
        eq::EQEditor& eqEditor = *findDescendant<eq::EQEditor> (*editor);
        SpectrumAnalyser& analyser = eqEditor.getSpectrumAnalyser();
        juce::Rectangle<int> region() const { return eqEditor.getBoundsInParent(); }
        juce::Image window { juce::Image::ARGB, 1500, 780, true };
        RepaintRecorder* recorder = new RepaintRecorder();
        const bool silent;
        int framesPainted = 0;

        NoiseFeed feed;
        juce::MidiBuffer midi;
        double samplesDue = 0.0;
    };

    /**
        Frames back to back. Arguments: the saturator (0: harmonics off, 1 Warmth, 3 Grit), and
        whether the band is being dragged (its frequency moves at every frame, so the curve's
        cached image is redrawn each time).
    */
    void eqEditorFrame (benchmark::State& state)
    {
        OpenEditor open { static_cast<int> (state.range (0)) };
        const auto dragging = state.range (1) != 0;
        auto& freqParam = *open.processor.getParams().focusBand().freq;
        auto freq = 1000.0f;
        state.counters["region_w"] = open.region().getWidth();
        state.counters["region_h"] = open.region().getHeight();

        for (auto _ : state)
        {
            // The audio thread's share is not the display's: feeding the spectra is left out.
            state.PauseTiming();
            open.playOneFrame();
            if (dragging)
            {
                freq = freq > 4000.0f ? 1000.0f : freq * 1.05f;
                setParam (freqParam, freq);
            }
            state.ResumeTiming();

            if (dragging)
                open.processor.getState().getParameterListeners().updateBroadcastersFromMessageThread();
            open.showOneFrame();
        }

        state.counters["pct_core"] = benchmark::Counter ((double) state.iterations() / (framesPerSecond * 100.0),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /**
        Frames back to back on audio that changes as it does when a session plays, with the
        spectra analysed here rather than on the background thread: each iteration runs both
        tasks over the next 31 ms of a recorded signal (a 440 Hz sine at -12 dB and noise at
        -30 dB, and what the processor makes of it), then times the display's tick and the
        repaint it asked for. The frames are the same at every run, so two builds compare
        without the spread of the real-time benchmark below. Argument: the saturator.
    */
    void eqEditorChangingFrame (benchmark::State& state)
    {
        OpenEditor open { static_cast<int> (state.range (0)) };
        auto& input = open.processor.getInputSpectrum();
        auto& output = open.processor.getOutputSpectrum();
        for (auto* task : { &input, &output })
            task->setShouldBeRunning (false);

        const auto length = 4 * (int) hostRate;
        juce::AudioBuffer<float> dry (2, length);
        juce::Random random (11);
        for (int i = 0; i < length; ++i)
        {
            const auto sine = 0.25f * std::sin (juce::MathConstants<float>::twoPi * 440.0f * (float) i / (float) hostRate);
            for (int ch = 0; ch < 2; ++ch)
                dry.setSample (ch, i, sine + 0.0316f * (2.0f * random.nextFloat() - 1.0f));
        }
        juce::AudioBuffer<float> wet;
        wet.makeCopyOf (dry);
        juce::MidiBuffer midi;
        for (int start = 0; start + blockSize <= length; start += blockSize)
        {
            juce::AudioBuffer<float> block (wet.getArrayOfWritePointers(), 2, start, blockSize);
            open.processor.processBlock (block, midi);
        }

        const auto fftSize = input.getFFTSize();
        const auto hop = (int) hostRate * SpectrumAnalyser::Task::frameIntervalMs / 1000;
        const auto framesPerTick = SpectrumAnalyser::timerIntervalMs / SpectrumAnalyser::Task::frameIntervalMs;
        juce::AudioBuffer<float> latest (2, fftSize);
        auto end = fftSize;
        const auto analyse = [&] (SpectrumAnalyser::Task& task, const juce::AudioBuffer<float>& source)
        {
            for (int ch = 0; ch < 2; ++ch)
                latest.copyFrom (ch, 0, source, ch, end - fftSize, fftSize);
            task.runTask (latest);
        };

        for (auto _ : state)
        {
            state.PauseTiming();
            for (int frame = 0; frame < framesPerTick; ++frame)
            {
                end = end + hop > length ? fftSize : end + hop;
                analyse (input, dry);
                analyse (output, wet);
            }
            state.ResumeTiming();
            open.showOneFrame();
        }

        state.counters["pct_core"] = benchmark::Counter ((double) state.iterations() / (framesPerSecond * 100.0),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        state.counters["frames_painted_pct"] = 100.0 * open.framesPainted / juce::jmax (1, (int) state.iterations());
    }

    /**
        In real time: every 31 ms a frame's worth of audio goes through the processor and the
        display is updated and painted, then the thread sleeps until the next tick, while the
        background thread computes the spectra at its own pace. One iteration is two seconds.
        Caches are colder than back to back, as in the real editor.
    */
    void eqEditorOpenInRealTime (benchmark::State& state)
    {
        OpenEditor open { static_cast<int> (state.range (0)), state.range (1) != 0 };
        // Long enough for silence to have settled the display when timing starts.
        for (int frame = 0; frame < (int) (3.0 * framesPerSecond); ++frame)
        {
            open.playOneFrame();
            juce::Thread::sleep (SpectrumAnalyser::timerIntervalMs);
            open.showOneFrame();
        }
        open.framesPainted = 0;
        int framesShown = 0;
        double displaySeconds = 0.0, backgroundSeconds = 0.0, wallSeconds = 0.0;
        for (auto _ : state)
        {
            const auto wallStart = juce::Time::getMillisecondCounterHiRes();
            const auto backgroundStart = otherThreadsCpuSeconds();
            auto nextTick = wallStart;
            for (int frame = 0; frame < (int) (2.0 * framesPerSecond); ++frame)
            {
                open.playOneFrame();
                const auto displayStart = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
                open.showOneFrame();
                ++framesShown;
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
        state.counters["frames_painted_pct"] = 100.0 * open.framesPainted / juce::jmax (1, framesShown);
    }
} // namespace

BENCHMARK (eqEditorOpenInRealTime)
    ->ArgNames ({ "saturator", "silent" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Args ({ 1, 1 })
    ->Iterations (3)
    ->Unit (benchmark::kSecond);

BENCHMARK (eqEditorChangingFrame)
    ->ArgName ("saturator")
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->MinTime (3.0);

BENCHMARK (eqEditorFrame)
    ->ArgNames ({ "saturator", "dragging" })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 0 })
    ->Args ({ 3, 0 })
    ->Args ({ 1, 1 })
    ->Unit (benchmark::kMillisecond)
    ->MinTime (3.0);

} // namespace brantel
