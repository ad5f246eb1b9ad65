// cinderhold-editor-harness: the effect's editor in a window with a test signal playing through
// the processor, for looking at the editor where there is no sound card (a virtual display).
#include "processor/PluginProcessor.h"
#include "render/OfflineRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace brantel
{
namespace
{
    constexpr auto usage =
        "usage: cinderhold-editor-harness [options]\n"
        "  --sine <Hz>            a sine at this frequency (default 1000; 0 for none)\n"
        "  --sine-level <dB>      its peak level (default -12)\n"
        "  --noise-level <dB>     white noise at this peak level (default -30; -100 for none)\n"
        "  --set <id>=<value>     set a parameter in its own units, e.g. saturation_type=Warmth (repeatable)\n"
        "  --size <w>x<h>         the editor's size (default: as the state has it)\n"
        "  --scale <factor>       scale the editor as a host's content-scale request does (default 1)\n"
        "  --bare                 an empty window of the same size instead of the editor, the processor\n"
        "                         running as before (its timers on the window's frames): what the\n"
        "                         window and the processor cost without the editor\n";

    // Together with the block size this sets the pace of the signal: 512 frames at 48000 Hz last
    // about 10.67 ms.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;

    struct Options
    {
        double sineHz = 1000.0;
        float sineLevelDB = -12.0f;
        float noiseLevelDB = -30.0f;
        // Identifier and text in command-line order; they are applied in that order, so the last
        // of several settings for one parameter wins.
        std::vector<std::pair<juce::String, juce::String>> parameters;
        // Stays 0 x 0 without --size, which initialise takes as leaving the editor's size alone.
        juce::Point<int> size;
        float scale = 1.0f;
        bool bare = false;
    };

    // Walks the arguments in pairs of option and value, with --bare as the one option that stands
    // alone. An unknown option, or a value that fails its option's check, returns false; fields
    // set up to then keep their new values.
    bool parseOptions (const juce::StringArray& args, Options& options)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            const auto value = i + 1 < args.size() ? args[i + 1] : juce::String();
            if (arg == "--bare")
            {
                options.bare = true;
                continue;
            }
            if (arg == "--sine")
                options.sineHz = value.getDoubleValue();
            else if (arg == "--sine-level")
                options.sineLevelDB = value.getFloatValue();
            else if (arg == "--noise-level")
                options.noiseLevelDB = value.getFloatValue();
            else if (arg == "--set" && value.contains ("="))
                options.parameters.emplace_back (value.upToFirstOccurrenceOf ("=", false, false), value.fromFirstOccurrenceOf ("=", false, false));
            else if (arg == "--size" && value.containsChar ('x'))
                options.size = { value.upToFirstOccurrenceOf ("x", false, false).getIntValue(), value.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
            else if (arg == "--scale" && value.getFloatValue() > 0.0f)
                options.scale = value.getFloatValue();
            else
                return false;
            // Steps over the value just used. In "--bare --sine 440", --bare continues before this
            // line, so --sine is still read as an option and 440 is skipped.
            ++i;
        }
        return true;
    }

    /** Plays the test signal through the processor in real time, as an audio device would. */
    class SignalThread : public juce::Thread
    {
    public:
        // Copies the options but only refers to the processor, which must outlive the thread.
        SignalThread (PluginProcessor& p, const Options& o) : juce::Thread ("Harness Audio"), processor (p), options (o) {}
        // Asks run to finish and gives it up to 2 seconds. The request also wakes the wait between
        // blocks, so it is normally noticed within one block.
        ~SignalThread() override { stopThread (2000); }

        void run() override
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            // The fixed seed gives the same noise on each run.
            juce::Random random (1);
            const auto sineGain = options.sineHz > 0.0 ? juce::Decibels::decibelsToGain (options.sineLevelDB) : 0.0f;
            // decibelsToGain returns 0 at -100 dB and below, which is how -100 switches the noise
            // off.
            const auto noiseGain = juce::Decibels::decibelsToGain (options.noiseLevelDB);
            // At 1000 Hz the step is about 0.131 radians, or 48 samples to a cycle.
            const auto phaseStep = juce::MathConstants<double>::twoPi * options.sineHz / sampleRate;
            double phase = 0.0;

            auto due = juce::Time::getMillisecondCounterHiRes();
            while (! threadShouldExit())
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sine = sineGain * (float) std::sin (phase);
                    // Wrapping keeps the phase small, so it loses no precision however long the
                    // harness runs.
                    phase = std::fmod (phase + phaseStep, juce::MathConstants<double>::twoPi);
                    // Both channels share the sine but draw their own noise; the random value from
                    // 0 to 1 is stretched to -1 to 1 before the gain.
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample (ch, i, sine + noiseGain * (2.0f * random.nextFloat() - 1.0f));
                }
                // Processes in place. The loop above overwrites each sample of the buffer, so no
                // output feeds into the next block.
                processor.processBlock (buffer, midi);

                // The deadline moves by the exact block length and not from the current time, so
                // the fraction cut off by the cast to int does not add up. After a late block idle
                // is negative, and the following blocks run without a wait until the signal has
                // caught up.
                due += 1000.0 * blockSize / sampleRate;
                const auto idle = due - juce::Time::getMillisecondCounterHiRes();
                if (idle > 0.0)
                    wait ((int) idle);
            }
        }

    private:
        PluginProcessor& processor;
        const Options options;
    };

    /** Paints one colour and nothing else; the process's timers ride on its frames, as on the editor's. */
    class BareEditor : public juce::AudioProcessorEditor
    {
    public:
        explicit BareEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p) { setSize (1100, 600); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    private:
        juce::VBlankAttachment timersOnFrames { this, [] { foundation::MessageThreadTimer::runDueOnFrame(); } };
    };

    /** Holds the editor scaled by a transform, as a VST3 host's wrapper does: a window's own
        content may not be transformed. */
    class ScaledEditor : public juce::Component
    {
    public:
        // Takes ownership of the editor. The direct call to childBoundsChanged gives this
        // component its first size, since a scale of 1 may change no bounds and so trigger no
        // callback.
        ScaledEditor (juce::AudioProcessorEditor* e, float scale) : editor (e)
        {
            addAndMakeVisible (*editor);
            editor->setScaleFactor (scale);
            childBoundsChanged (editor.get());
        }

        // The bounds in the parent include the transform: an 1100 x 600 editor at scale 1.5 makes
        // this 1650 x 900. It also follows an editor that resizes itself.
        void childBoundsChanged (juce::Component*) override { setSize (editor->getBoundsInParent().getRight(), editor->getBoundsInParent().getBottom()); }

    private:
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    class HarnessWindow : public juce::DocumentWindow
    {
    public:
        HarnessWindow (juce::AudioProcessorEditor* editor, float scale)
            : juce::DocumentWindow ("Cinderhold Editor Harness", juce::Colours::black, juce::DocumentWindow::closeButton)
        {
            setUsingNativeTitleBar (true);
            // The window owns the wrapper, which owns the editor, so deleting the window deletes
            // all three. Passing true makes the window follow the size of its content.
            setContentOwned (new ScaledEditor (editor, scale), true);
            setTopLeftPosition (0, 0);
            setVisible (true);
        }

        void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
    };
} // namespace

class EditorHarnessApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Cinderhold Editor Harness"; }
    const juce::String getApplicationVersion() override { return PluginProcessor::versionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        Options options;
        if (! parseOptions (getCommandLineParameterArray(), options))
        {
            std::cerr << usage;
            setApplicationReturnValue (2);
            // quit only asks the message loop to end, hence the return. shutdown still runs
            // afterwards and copes with members that were never created.
            quit();
            return;
        }

        processor = std::make_unique<PluginProcessor>();
        for (const auto& [id, text] : options.parameters)
        {
            auto* param = processor->getParams().getParameter (id);
            // An unknown identifier and a text that cannot be parsed both end up without a value
            // and share the error below.
            const auto plain = param != nullptr ? OfflineRenderer::parsePlainValue (*param, text) : std::nullopt;
            if (! plain)
            {
                std::cerr << "cinderhold-editor-harness: cannot set " << id << " to " << text << "\n";
                setApplicationReturnValue (2);
                quit();
                return;
            }
            // The host-facing setter expects 0 to 1, so the plain value is converted first.
            param->setValueNotifyingHost (param->convertTo0to1 (*plain));
        }
        processor->prepareToPlay (sampleRate, blockSize);

        juce::AudioProcessorEditor* editor = options.bare ? new BareEditor (*processor) : processor->createEditor();
        // This is the size before scaling: 800 x 500 with a scale of 2 fills 1600 x 1000 in the
        // window.
        if (options.size.x > 0 && options.size.y > 0)
            editor->setSize (options.size.x, options.size.y);
        window = std::make_unique<HarnessWindow> (editor, options.scale);

        // Started last, because the thread calls processBlock at once and the processor has to be
        // prepared by then.
        signal = std::make_unique<SignalThread> (*processor, options);
        signal->startThread (juce::Thread::Priority::high);
    }

    void shutdown() override
    {
        // The order matters: the thread must stop before anything it uses goes, and the window
        // deletes the editor, which must not outlive its processor.
        signal.reset();
        window.reset();
        processor.reset();
    }

private:
    std::unique_ptr<PluginProcessor> processor;
    std::unique_ptr<HarnessWindow> window;
    std::unique_ptr<SignalThread> signal;
};

} // namespace brantel

START_JUCE_APPLICATION (brantel::EditorHarnessApplication)
