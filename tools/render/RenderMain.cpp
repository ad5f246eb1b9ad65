// cinderhold-render: runs Cinderhold over an audio file without a host or a display.
#include "render/OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <unistd.h>

namespace
{
constexpr auto usage =
    "usage: cinderhold-render <input> <output> [options]\n"
    "  input and output: .wav, .aif, .aiff or .flac\n"
    "  --preset <file>        apply a preset file\n"
    "  --state <file>         apply a saved state block (before the preset)\n"
    "  --set <id>=<value>     set a parameter in its own units, e.g. warmth_saturator=12,\n"
    "                         saturation_type=Warmth, harmonic_onOff=on (repeatable, applied last)\n"
    "  --block-size <n>       processing block size (default 512)\n"
    "  --bit-depth <16|24|32> output depth (default 32-bit float; 24 for AIFF and FLAC)\n"
    "  --quiet                no progress or summary\n";

// Returns the code so that main can report and leave in one statement. Mistakes on the command
// line pass 2; a failed rendering keeps the default of 1.
int fail (const juce::String& message, int code = 1)
{
    std::cerr << "cinderhold-render: error: " << message << std::endl;
    return code;
}

// Accepts digits only, so an empty text, "-5" and "1.5" are refused, and out is left untouched in
// those cases.
bool parseInt (const juce::String& text, int& out)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return false;
    out = text.getIntValue();
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    // Kept for the whole of main, so that JUCE's message manager exists while the processor is
    // created, used and destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // Checked before parsing, so help is shown even when other arguments are wrong.
    if (args.contains ("--help") || args.contains ("-h"))
    {
        std::cout << usage;
        return 0;
    }

    brantel::OfflineRenderer::Options options;
    juce::StringArray positional;
    bool quiet = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Moves the loop's own index forward, so the value is not read again as an argument.
        // Returns false when the option was the last one.
        auto next = [&] (juce::String& out)
        {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };

        juce::String value;
        if (arg == "--quiet")
        {
            quiet = true;
        }
        else if (arg == "--preset" || arg == "--state" || arg == "--set" || arg == "--block-size" || arg == "--bit-depth")
        {
            if (! next (value))
                return fail ("missing value after " + arg + "\n" + usage, 2);

            // getChildFile resolves a relative path against the working directory and takes an
            // absolute one as it is.
            if (arg == "--preset")
                options.presetFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--state")
                options.stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value);
            else if (arg == "--set")
            {
                if (! value.contains ("="))
                    return fail ("--set needs <id>=<value>, got '" + value + "'", 2);
                // Splits at the first "=" only, so the value may contain further ones; "dry_wet =
                // 0.5" gives "dry_wet" and "0.5".
                options.parameters.emplace_back (value.upToFirstOccurrenceOf ("=", false, false).trim(),
                                                 value.fromFirstOccurrenceOf ("=", false, false).trim());
            }
            else if (arg == "--block-size")
            {
                if (! parseInt (value, options.blockSize))
                    return fail ("invalid block size '" + value + "'", 2);
            }
            else
            {
                // Parsed into a local first, so that options.bitDepth changes only for an accepted
                // depth and otherwise keeps its default.
                int depth = 0;
                if (! parseInt (value, depth) || (depth != 16 && depth != 24 && depth != 32))
                    return fail ("invalid bit depth '" + value + "' (16, 24 or 32)", 2);
                options.bitDepth = depth;
            }
        }
        else if (arg.startsWith ("-"))
        {
            // A file whose name begins with a dash has to be written with a path, such as
            // ./-take.wav.
            return fail ("unknown option " + arg + "\n" + usage, 2);
        }
        else
        {
            positional.add (arg);
        }
    }

    // Options may stand before, between or after the two names; only the order of the names
    // counts.
    if (positional.size() != 2)
        return fail (juce::String ("expected an input and an output file\n") + usage, 2);

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);

    // The progress line rewrites itself with carriage returns, which would clutter a redirected
    // error stream, so it appears only on a terminal.
    const bool showProgress = ! quiet && isatty (STDERR_FILENO);
    // Starts at -1 so that 0% is printed too. The callback holds it by reference, so it must live
    // until render returns.
    int lastPercent = -1;
    if (showProgress)
    {
        options.progress = [&lastPercent] (double fraction)
        {
            // Cuts off the fraction: 0.421 and 0.428 both give 42, and the second prints nothing.
            const auto percent = static_cast<int> (fraction * 100.0);
            if (percent != lastPercent)
            {
                lastPercent = percent;
                std::cerr << "\rrendering " << percent << "%" << std::flush;
            }
        };
    }

    const auto result = brantel::OfflineRenderer::render (options);
    // Blanks out the progress text, at its longest "rendering 100%", so that the error or summary
    // starts on an empty line.
    if (showProgress)
        std::cerr << "\r              \r";

    if (! result.ok())
        return fail (result.error);

    // The summary goes to standard output, apart from progress and errors. Peak and RMS are linear
    // gains shown in decibels: 0.5 prints as about -6, and silence as -100, the lowest value
    // gainToDecibels returns by default.
    if (! quiet)
        std::cout << "wrote " << options.output.getFullPathName() << ": "
                  << result.numFrames << " frames, " << result.numChannels << " channels at " << result.sampleRate << " Hz; "
                  << "peak " << juce::Decibels::gainToDecibels (result.peak) << " dBFS, "
                  << "RMS " << juce::Decibels::gainToDecibels (result.rms) << " dBFS; "
                  << "latency " << result.latencySamples << " samples removed"
                  << (result.hostedPluginName.isNotEmpty() ? "; hosted " + result.hostedPluginName + " (" + result.hostedPluginIdentifier + ")" : juce::String())
                  << std::endl;
    return 0;
}
