#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>

namespace brantel
{
/**
    Runs the real processor over an audio file, as a host would in an offline bounce.

    The output lines up with the input: the processor's latency is dropped from the start and
    its tail flushed at the end. The output file appears only when the whole render succeeded,
    through the hosted plug-in it names, if any, in every block. The user's known-plug-in list
    and exclusions are read, never written: a plug-in they lack is described into a list of the
    render's own.
*/
class OfflineRenderer
{
public:
    struct Options
    {
        juce::File input;
        juce::File output;
        juce::File stateFile;   // a saved state block, applied first
        juce::File presetFile;  // a preset file, applied after the state
        std::vector<std::pair<juce::String, juce::String>> parameters; // identifier, value in its own units
        int blockSize = 512;
        std::optional<int> bitDepth; // 16, 24 or 32 (float); default 32 where the format has it, else 24
        std::function<void (double fraction)> progress;
    };

    struct Result
    {
        juce::String error; // empty on success
        double sampleRate = 0.0;
        juce::int64 numFrames = 0;
        int numChannels = 0;
        int latencySamples = 0;
        juce::String hostedPluginName, hostedPluginIdentifier; // empty when the render hosted none
        float peak = 0.0f;
        float rms = 0.0f;

        bool ok() const noexcept { return error.isEmpty(); }
    };

    static Result render (const Options& options);

    /** Parses a value in the parameter's own units: numbers for floats, a label or index for choices, on/off for switches. */
    static std::optional<float> parsePlainValue (const juce::RangedAudioParameter& param, const juce::String& text);
};

} // namespace brantel
