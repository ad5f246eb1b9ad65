#include "OfflineRenderer.h"

#include "hosting/PluginManager.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

namespace brantel
{
namespace
{
    bool isNumber (const juce::String& text)
    {
        const auto t = text.trim();
        return t.isNotEmpty() && t.containsOnly ("0123456789+-.eE") && t.containsAnyOf ("0123456789");
    }

    std::unique_ptr<juce::AudioFormat> formatForFile (const juce::File& file)
    {
        const auto ext = file.getFileExtension().toLowerCase();
        if (ext == ".wav")
            return std::make_unique<juce::WavAudioFormat>();
        if (ext == ".aif" || ext == ".aiff")
            return std::make_unique<juce::AiffAudioFormat>();
        if (ext == ".flac")
            return std::make_unique<juce::FlacAudioFormat>();
        return nullptr;
    }

    juce::String applyParameter (PluginProcessor& processor, const juce::String& id, const juce::String& value)
    {
        auto* param = processor.getParams().getParameter (id);
        if (param == nullptr)
            return "unknown parameter '" + id + "'";

        const auto plain = OfflineRenderer::parsePlainValue (*param, value);
        if (! plain.has_value())
            return "invalid value '" + value + "' for " + id;

        const auto& range = param->getNormalisableRange();
        if (*plain < range.start || *plain > range.end)
            return "value " + value + " for " + id + " is outside " + juce::String (range.start) + " to " + juce::String (range.end);

        param->setValueNotifyingHost (param->convertTo0to1 (*plain));
        return {};
    }

    // How long a hosted plug-in may take to load before the render gives up on it.
    constexpr juce::uint32 hostedLoadTimeoutMs = 30000;

    // A JUCE-built plug-in settles its parameters on the message loop once it is running.
    constexpr int hostedSettleMs = 50;

    /** Hosts a state's plug-in once it is described (a preset hosts its own as it loads). */
    void requestHostedPlugin (PluginProcessor& processor, const juce::String& fileOrIdentifier, const juce::String& state)
    {
        processor.getPluginManager().setHostedPlugin (fileOrIdentifier, state, PluginManager::Origin::preset);
    }

    /**
        Puts the plug-in into the known list when it is not there yet: Probehost describes the
        file or identifier, as a scan would, so a plug-in that crashes or hangs while examined
        takes only the scanner down. Message thread; the hosting request waits in its queue.
    */
    juce::String describeHostedPlugin (PluginManager& manager, const juce::String& fileOrIdentifier)
    {
        auto& list = manager.getKnownPluginList();
        if (list.getTypeForFile (fileOrIdentifier) != nullptr)
            return {};

        for (auto* format : manager.getFormatManager().getFormats())
        {
            juce::OwnedArray<juce::PluginDescription> found;
            if (format->fileMightContainThisPluginType (fileOrIdentifier)
                && list.scanAndAddFile (fileOrIdentifier, true, found, *format))
                break;
        }
        list.scanFinished();

        if (list.getTypeForFile (fileOrIdentifier) != nullptr)
            return {};
        if (list.getBlacklistedFiles().contains (fileOrIdentifier))
            return "the hosted plug-in " + fileOrIdentifier + " is excluded: it failed while it was examined";
        return "cannot find the hosted plug-in " + fileOrIdentifier;
    }

    /** Runs the message loop until the named plug-in is the one hosted, or its load failed. */
    juce::String waitUntilHosted (PluginProcessor& processor, const juce::String& fileOrIdentifier)
    {
        auto& manager = processor.getPluginManager();
        const auto deadline = juce::Time::getMillisecondCounter() + hostedLoadTimeoutMs;
        using Availability = PluginManager::Availability;

        while (manager.getAvailability() != Availability::running || manager.getHostedPluginToSave().fileOrIdentifier != fileOrIdentifier)
        {
            if (manager.getAvailability() == Availability::unavailable)
            {
                const auto& error = manager.getLastLoadError();
                return "cannot load the hosted plug-in " + fileOrIdentifier
                       + (error.isNotEmpty() ? ": " + error.replaceCharacters ("\r\n", "  ") : juce::String());
            }
            if (juce::Time::getMillisecondCounter() > deadline)
                return "the hosted plug-in " + fileOrIdentifier + " did not load within " + juce::String (hostedLoadTimeoutMs / 1000) + " s";
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (hostedSettleMs);
        return {};
    }
} // namespace

std::optional<float> OfflineRenderer::parsePlainValue (const juce::RangedAudioParameter& param, const juce::String& text)
{
    const auto t = text.trim();

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&param))
    {
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].equalsIgnoreCase (t))
                return static_cast<float> (i);
        if (t.containsOnly ("0123456789") && t.isNotEmpty())
            return static_cast<float> (t.getIntValue());
        return std::nullopt;
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&param) != nullptr)
    {
        const auto lower = t.toLowerCase();
        if (lower == "on" || lower == "true" || lower == "yes" || lower == "1")
            return 1.0f;
        if (lower == "off" || lower == "false" || lower == "no" || lower == "0")
            return 0.0f;
        return std::nullopt;
    }

    if (! isNumber (t))
        return std::nullopt;
    const auto v = t.getDoubleValue();
    if (! std::isfinite (v))
        return std::nullopt;
    return static_cast<float> (v);
}

OfflineRenderer::Result OfflineRenderer::render (const Options& options)
{
    Result result;
    auto fail = [&result] (const juce::String& message)
    {
        result.error = message;
        return result;
    };

    if (options.blockSize < 1 || options.blockSize > 65536)
        return fail ("block size must be between 1 and 65536");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (options.input.existsAsFile() ? formats.createReaderFor (options.input) : nullptr);
    if (reader == nullptr)
        return fail ("cannot read audio from " + options.input.getFullPathName());

    const auto numChannels = static_cast<int> (reader->numChannels);
    if (numChannels < 1 || numChannels > 2)
        return fail ("the input has " + juce::String (numChannels) + " channels; Cinderhold processes mono or stereo");

    auto outputFormat = formatForFile (options.output);
    if (outputFormat == nullptr)
        return fail ("unsupported output type '" + options.output.getFileExtension() + "' (use .wav, .aif, .aiff or .flac)");

    // 32-bit float where the format has it (WAV); AIFF and FLAC top out at 24-bit integers.
    const auto bitDepth = options.bitDepth.value_or (outputFormat->getPossibleBitDepths().contains (32) ? 32 : 24);
    if (! outputFormat->getPossibleBitDepths().contains (bitDepth))
        return fail (juce::String (bitDepth) + "-bit output is not possible in " + outputFormat->getFormatName());

    PluginProcessor processor;
    // What the render describes is its own business, not the user's list of plug-ins; and a
    // plug-in in a process of its own is waited for at every block, however long it takes.
    processor.getPluginManager().stopSavingKnownList();
    processor.getPluginManager().setWaitsForEveryBlock (true);
    juce::AudioProcessor::BusesLayout layout;
    const auto channelSet = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    processor.setBusesLayout (layout);

    if (options.stateFile != juce::File())
    {
        juce::MemoryBlock state;
        if (! options.stateFile.loadFileAsData (state))
            return fail ("cannot read the state file " + options.stateFile.getFullPathName());
        processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    // A preset names its hosted plug-in (or none) outside its parameters; it replaces the
    // state's, as it does when a preset is chosen in the editor.
    auto hostedPlugin = processor.getNonParams().fileOrIdentifier.get();
    const auto hostedState = processor.getNonParams().filterState.get();
    bool presetHostsPlugin = false;
    if (options.presetFile != juce::File())
    {
        auto& presets = processor.getPresetManager();
        const auto preset = foundation::presets::Preset::fromFile (options.presetFile, presets.getPluginName());
        if (! preset.has_value())
            return fail ("cannot load the preset " + options.presetFile.getFullPathName());

        // Loading the preset hosts its plug-in, as choosing it in the editor does; hosting finds
        // only what the known list describes, so the plug-in is described first.
        const auto hosted = HostedPluginInPreset::from (preset->state);
        if (hosted.fileOrIdentifier.isNotEmpty())
            if (auto error = describeHostedPlugin (processor.getPluginManager(), hosted.fileOrIdentifier); error.isNotEmpty())
                return fail (error);

        presets.loadPreset (*preset);
        hostedPlugin = hosted.fileOrIdentifier;
        presetHostsPlugin = true;
    }

    for (const auto& [id, value] : options.parameters)
        if (auto error = applyParameter (processor, id, value); error.isNotEmpty())
            return fail (error);

    const auto sampleRate = reader->sampleRate;
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, options.blockSize);

    // Hosting finds only what the known list describes, so the plug-in is described first. A
    // render without the plug-in it names is not that render: one that cannot be hosted ends it
    // here.
    if (! presetHostsPlugin)
    {
        if (hostedPlugin.isNotEmpty())
            if (auto error = describeHostedPlugin (processor.getPluginManager(), hostedPlugin); error.isNotEmpty())
                return fail (error);
        requestHostedPlugin (processor, hostedPlugin, hostedState);
    }
    if (hostedPlugin.isNotEmpty())
    {
        if (auto error = waitUntilHosted (processor, hostedPlugin); error.isNotEmpty())
            return fail (error);
    }

    const auto latency = processor.getCurrentLatency();
    const auto totalFrames = reader->lengthInSamples;

    // Everything is written to a temporary file beside the output and moved into place only
    // at the end, so a failed render never leaves a partial file behind.
    juce::TemporaryFile temp (options.output);
    std::unique_ptr<juce::AudioFormatWriter> writer;
    {
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr || stream->failedToOpen())
            return fail ("cannot write to " + options.output.getFullPathName());
        writer.reset (outputFormat->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (numChannels), bitDepth, {}, 0));
        if (writer == nullptr)
            return fail ("cannot write " + outputFormat->getFormatName() + " at this rate and depth to " + options.output.getFullPathName());
        stream.release(); // the writer owns it now
    }

    juce::AudioBuffer<float> buffer (numChannels, options.blockSize);
    juce::MidiBuffer midi;
    juce::int64 readPos = 0, toSkip = latency, written = 0;
    double sumSquares = 0.0;
    float peak = 0.0f;

    while (written < totalFrames)
    {
        const auto n = options.blockSize;
        buffer.clear();
        const auto available = static_cast<int> (std::clamp<juce::int64> (totalFrames - readPos, 0, n));
        if (available > 0 && ! reader->read (&buffer, 0, available, readPos, true, numChannels > 1))
            return fail ("reading " + options.input.getFullPathName() + " failed");
        readPos += available;

        processor.processBlock (buffer, midi);

        // A block that the hosted plug-in did not process is not this render's.
        if (hostedPlugin.isNotEmpty() && processor.getPluginManager().hostedPluginFailed())
            return fail ("the hosted plug-in " + processor.getPluginManager().getHostedPluginName() + " (" + hostedPlugin
                         + ") crashed while rendering");

        auto start = static_cast<int> (std::min<juce::int64> (toSkip, n));
        toSkip -= start;
        auto count = static_cast<int> (std::min<juce::int64> (n - start, totalFrames - written));
        if (count <= 0)
            continue;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto* data = buffer.getReadPointer (ch, start);
            for (int i = 0; i < count; ++i)
            {
                peak = juce::jmax (peak, std::abs (data[i]));
                sumSquares += static_cast<double> (data[i]) * data[i];
            }
        }

        if (! writer->writeFromAudioSampleBuffer (buffer, start, count))
            return fail ("writing " + options.output.getFullPathName() + " failed");
        written += count;

        if (options.progress)
            options.progress (static_cast<double> (written) / static_cast<double> (std::max<juce::int64> (1, totalFrames)));
    }

    writer.reset();
    if (! temp.overwriteTargetFileWithTemporary())
        return fail ("cannot write to " + options.output.getFullPathName());

    result.sampleRate = sampleRate;
    result.numFrames = written;
    result.numChannels = numChannels;
    result.latencySamples = latency;
    if (hostedPlugin.isNotEmpty())
    {
        result.hostedPluginName = processor.getPluginManager().getHostedPluginName();
        result.hostedPluginIdentifier = hostedPlugin;
    }
    result.peak = peak;
    result.rms = written > 0 ? static_cast<float> (std::sqrt (sumSquares / static_cast<double> (written * numChannels))) : 0.0f;
    return result;
}

} // namespace brantel
