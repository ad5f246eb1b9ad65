/*
 * Renders short generated signals and checks the result, first by calling OfflineRenderer in this
 * process, then by running the command-line tool as a child process. The rendering tests write
 * their input into a temporary folder with writeAudio and read the result back with readAudio, so
 * real files are compared. The tool tests judge by exit code, printed text and the files on disk.
 * For hosted plug-ins, a PluginProcessor first builds the preset or state file that the tool then
 * loads.
 */
#include "TestUtils.h"
#include "hosting/BuiltPlugin.h"
#include "processor/PluginParameterState.h"
#include "processor/PluginProcessor.h"
#include "render/OfflineRenderer.h"
#include "scanner/ScanTestUtils.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    // The file extension picks the format. Any earlier file is deleted first because a JUCE output
    // stream would append to it. Returning destroys the writer, which completes the header and
    // closes the file before the caller uses it.
    juce::File writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        auto* format = formats.findFormatForFileExtension (file.getFileExtension());
        file.deleteFile();
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, 0));
        // The writer owns the stream from here on and deletes it, so the unique_ptr must let go or
        // it would be deleted twice.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    // An unreadable file gives an empty buffer and leaves both out-parameters untouched, so a
    // check on the sample count fails.
    juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr, int* bits = nullptr)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        if (sampleRate != nullptr)
            *sampleRate = reader->sampleRate;
        if (bits != nullptr)
            *bits = static_cast<int> (reader->bitsPerSample);
        return buffer;
    }

    // Gives the exit code, or -1 with output left as it was if the tool can't be started. Standard
    // output and error arrive merged in one string.
    int runTool (const juce::StringArray& args, juce::String& output)
    {
        juce::ChildProcess process;
        juce::StringArray command { CINDERHOLD_RENDER_PATH };
        command.addArray (args);
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        // Reading comes before waiting: a child that filled the pipe with nobody reading would
        // never finish. The 30 seconds count only once the output has ended.
        output = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        return static_cast<int> (process.getExitCode());
    }

    struct RenderCase
    {
        double sampleRate;
        int blockSize;
        int channels;
    };
} // namespace

class RenderAlignment : public ::testing::TestWithParam<RenderCase>
{
};

// With the mix fully dry, the render must give back its input with the processing latency taken
// out. Half a second at 48000 Hz is 24000 samples, which is 648 blocks of 37 and 24 samples over.
TEST_P (RenderAlignment, DryMixReturnsTheInputSampleAligned)
{
    const auto [rate, blockSize, channels] = GetParam();
    test::TemporaryFolder folder;
    const auto input = test::makeSine (channels, static_cast<int> (rate * 0.5), rate, 1000.0, 0.5f);
    const auto in = writeAudio (folder.getFile().getChildFile ("in.wav"), input, rate, 32);

    OfflineRenderer::Options options;
    options.input = in;
    options.output = folder.getFile().getChildFile ("out.wav");
    options.blockSize = blockSize;
    options.parameters = { { "dry_wet", "0" } };
    const auto result = OfflineRenderer::render (options);
    ASSERT_TRUE (result.ok()) << result.error;
    // Without latency the alignment check below would pass even if nothing were compensated.
    EXPECT_GT (result.latencySamples, 0);

    double outRate = 0;
    int bits = 0;
    const auto output = readAudio (options.output, &outRate, &bits);
    EXPECT_EQ (outRate, rate);
    EXPECT_EQ (bits, 32);
    ASSERT_EQ (output.getNumSamples(), input.getNumSamples());
    ASSERT_EQ (output.getNumChannels(), channels);

    // After the 50 ms output fade-in, the output is the input itself: same sample, same time.
    float worst = 0.0f;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = static_cast<int> (rate * 0.1); i < output.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (output.getSample (ch, i) - input.getSample (ch, i)));
    // A shift of one sample would show clearly: at 48000 Hz a 1000 Hz sine of amplitude 0.5 moves
    // by up to about 0.065 between neighbours, far above this limit.
    EXPECT_LT (worst, 1.0e-6f);
}

INSTANTIATE_TEST_SUITE_P (OfflineRenderer, RenderAlignment,
                          ::testing::Values (RenderCase { 44100.0, 512, 2 }, RenderCase { 48000.0, 1, 2 },
                                             RenderCase { 96000.0, 4096, 1 }, RenderCase { 48000.0, 37, 2 }));

// Each row is an output name, a requested depth and the depth the file must have. The input is
// 24-bit, so the 32 bits of a WAV without a request can't have been taken over from it.
TEST (OfflineRenderer, FormatsAndDepths)
{
    test::TemporaryFolder folder;
    const auto input = test::makeNoise (2, 4800, 0.25f);
    const auto in = writeAudio (folder.getFile().getChildFile ("in.aiff"), input, 48000.0, 24);

    // out.flac comes up twice in the same folder, so the later render has to replace the earlier
    // file. If the 24-bit one stayed, the 16-bit row would read 24 and fail.
    for (const auto& [name, depth, expectedBits] : { std::tuple { "out.wav", 16, 16 }, { "out.aif", 24, 24 }, { "out.flac", 0, 24 }, { "out.flac", 16, 16 }, { "out.aiff", 0, 24 }, { "out.wav", 0, 32 } })
    {
        OfflineRenderer::Options options;
        options.input = in;
        options.output = folder.getFile().getChildFile (name);
        // A depth of 0 leaves the option unset, so the row tests the default: 24 bits for FLAC and
        // AIFF, 32 for WAV.
        if (depth != 0)
            options.bitDepth = depth;
        const auto result = OfflineRenderer::render (options);
        ASSERT_TRUE (result.ok()) << name << ": " << result.error;
        int bits = 0;
        const auto output = readAudio (options.output, nullptr, &bits);
        EXPECT_EQ (bits, expectedBits) << name;
        EXPECT_EQ (output.getNumSamples(), input.getNumSamples()) << name;
    }
}

// Text is read in the parameter's plain units, not as a value from 0 to 1: "12" stays 12, and a
// saturation type may be given by name or by number. Text that fits neither gives no value.
TEST (OfflineRenderer, ParameterValuesInTheirOwnUnits)
{
    PluginParameterState params;
    // The result is an optional, which compares unequal to a number when it is empty, so a failed
    // parse fails the check instead of reading a missing value.
    auto parse = [&params] (const char* id, const char* text) { return OfflineRenderer::parsePlainValue (*params.getParameter (id), text); };
    EXPECT_EQ (parse ("warmth_saturator", "12"), 12.0f);
    EXPECT_EQ (parse ("saturation_type", "Warmth"), 1.0f);
    EXPECT_EQ (parse ("saturation_type", "grit"), 3.0f);
    EXPECT_EQ (parse ("saturation_type", "2"), 2.0f);
    EXPECT_EQ (parse ("harmonic_onOff", "on"), 1.0f);
    EXPECT_EQ (parse ("harmonic_onOff", "off"), 0.0f);
    EXPECT_FALSE (parse ("saturation_type", "Fuzz").has_value());
    EXPECT_FALSE (parse ("warmth_saturator", "loud").has_value());
    EXPECT_FALSE (parse ("harmonic_onOff", "maybe").has_value());
}

TEST (CinderholdRender, BadInputsGiveOneLineErrorsAndNoOutput)
{
    test::TemporaryFolder folder;
    const auto in = writeAudio (folder.getFile().getChildFile ("in.wav"), test::makeNoise (2, 2400), 48000.0, 24);
    const auto out = folder.getFile().getChildFile ("out.wav");
    const auto garbage = folder.getFile().getChildFile ("garbage.wav");
    garbage.replaceWithText ("not audio at all");

    // A valid preset but for two million nested arrays in its state, in a folder of its own.
    const auto deep = folder.getFile().getChildFile ("presets/deep.preset");
    deep.getParentDirectory().createDirectory();
    // A parser going one call deeper per bracket would need two million stack frames here. The
    // tool has to come back with the ordinary preset error instead of dying.
    deep.replaceWithText (R"({"category":"","name":"Deep","plugin":"Cinderhold","vendor":"User","version":"0.0.55","preset_state":{"extra":)"
                          + std::string (2'000'000, '[') + std::string (2'000'000, ']') + "}}");

    struct Case
    {
        juce::StringArray args;
        const char* expected;
    };
    const Case cases[] = {
        { { folder.getFile().getChildFile ("missing.wav").getFullPathName(), out.getFullPathName() }, "cannot read audio" },
        { { garbage.getFullPathName(), out.getFullPathName() }, "cannot read audio" },
        { { in.getFullPathName(), out.getFullPathName(), "--set", "no_such_param=1" }, "unknown parameter 'no_such_param'" },
        { { in.getFullPathName(), out.getFullPathName(), "--set", "saturation_type=Fuzz" }, "invalid value 'Fuzz'" },
        { { in.getFullPathName(), out.getFullPathName(), "--set", "warmth_saturator=99" }, "outside" },
        { { in.getFullPathName(), "/proc/cinderhold/out.wav" }, "cannot write" },
        { { in.getFullPathName(), folder.getFile().getChildFile ("out.mp3").getFullPathName() }, "unsupported output type" },
        { { in.getFullPathName(), out.getFullPathName(), "--preset", garbage.getFullPathName() }, "cannot load the preset" },
        { { in.getFullPathName(), out.getFullPathName(), "--preset", deep.getFullPathName() }, "cannot load the preset" },
    };

    for (const auto& c : cases)
    {
        juce::String output;
        const auto code = runTool (c.args, output);
        SCOPED_TRACE (c.args.joinIntoString (" "));
        EXPECT_NE (code, 0);
        EXPECT_TRUE (output.contains (c.expected)) << output;
        EXPECT_EQ (output.trim().indexOfChar ('\n'), -1) << output; // one line
        EXPECT_FALSE (out.exists());
        // The two are in.wav and garbage.wav; deep.preset lies one level down and isn't counted.
        // The count also catches files the check on out.wav can't see, such as an out.mp3 or a
        // temporary file.
        EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles), 2); // nothing left behind
    }

    // The same input and output with good arguments must work, which shows that the failures above
    // came from the bad argument in each row.
    juce::String output;
    EXPECT_EQ (runTool ({ in.getFullPathName(), out.getFullPathName(), "--set", "warmth_saturator=12", "--set", "saturation_type=Warmth", "--set", "harmonic_onOff=on" }, output), 0) << output;
    EXPECT_TRUE (out.existsAsFile());
    EXPECT_TRUE (output.contains ("peak")) << output;
}

namespace
{
    struct HostedRenderCase
    {
        const char* name;
        bool viaPreset;     // otherwise through a saved state block
        bool pluginIsThere; // otherwise the file it names is missing
        bool crashes = false; // in its fifth block
    };

    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    void PrintTo (const HostedRenderCase& c, std::ostream* os) { *os << c.name; }

    /** The test gain plug-in's own state at the given gain, as the effect keeps it in "filterState". */
    juce::String testGainStateAt (const juce::File& bundle, float gain)
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, bundle.getFullPathName());
        if (types.isEmpty())
            return {};

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
        if (instance == nullptr)
            return {};

        // Parameter values handed to a plug-in run from 0 to 1, so the gain is halved: 0.5 is set
        // as 0.25.
        for (auto* param : instance->getParameters())
            if (param->getName (100) == "Gain")
                param->setValueNotifyingHost (gain / 2.0f);
        // Gives queued messages time to run, so that a change passed on asynchronously is in the
        // plug-in before its state is read.
        test::pumpMessages (50);

        juce::MemoryBlock state;
        instance->getStateInformation (state);
        return state.toBase64Encoding();
    }
} // namespace

class HostedPluginRender : public ::testing::TestWithParam<HostedRenderCase>
{
};

// A working hosted plug-in must halve the signal from the first block on. A missing or crashing
// one must fail the whole render with a line naming its file, and leave no output that lacks its
// effect.
TEST_P (HostedPluginRender, RendersThroughThePluginOrFailsNamingIt)
{
    const auto& c = GetParam();
    test::TemporaryFolder folder;

    // A copy of its own, so that only the scanner program can tell the renderer what it is.
    const auto bundle = test::copyVst3Bundle (juce::File (CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3), folder.getFile(), "Hosted Gain");
    const auto hostedState = c.crashes ? test::testGainVst3State (0.5f, 0, "crash", 5).toBase64Encoding() : testGainStateAt (bundle, 0.5f);
    ASSERT_TRUE (hostedState.isNotEmpty());
    const auto named = c.pluginIsThere ? bundle : folder.getFile().getChildFile ("Gone Gain.vst3");

    // Fully wet with everything of ours neutral: the hosted gain is all the render does.
    const auto settings = folder.getFile().getChildFile (c.viaPreset ? "hosted.preset" : "hosted.state");
    {
        // The processor lives only in this block, so anything it does to the user's files is over
        // before their bytes are recorded further down.
        PluginProcessor processor;
        test::setParam (*processor.getParams().dryWet, 1.0f);
        if (c.viaPreset)
        {
            foundation::presets::Preset preset;
            preset.name = "Hosted Gain";
            preset.vendor = "User";
            preset.pluginName = processor.getPresetManager().getPluginName();
            preset.version = PluginProcessor::versionString;
            preset.state = processor.getPresetManager().savePresetState();
            // Set after savePresetState, so this entry replaces whatever the processor saved for
            // its hosted plug-in.
            preset.state[PluginNonParameterState::HOSTED_PLUGIN.toStdString()] = {
                { PluginNonParameterState::FILE_OR_IDENTIFIER.toStdString(), named.getFullPathName().toStdString() },
                { PluginNonParameterState::FILTER_STATE.toStdString(), hostedState.toStdString() },
            };
            const auto bytes = preset.toFileBytes();
            ASSERT_TRUE (settings.replaceWithData (bytes.getData(), bytes.getSize()));
        }
        else
        {
            processor.getNonParams().filterState.set (hostedState);
            processor.getNonParams().fileOrIdentifier.set (named.getFullPathName());
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            ASSERT_TRUE (settings.replaceWithData (block.getData(), block.getSize()));
        }
    }

    const auto input = test::makeSine (2, 48000, 48000.0, 1000.0, 0.25f);
    const auto in = writeAudio (folder.getFile().getChildFile ("in.wav"), input, 48000.0, 32);
    const auto out = folder.getFile().getChildFile ("out.wav");

    // The user's own files, which the render reads and must leave byte for byte as they are.
    const auto userFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Brantel/Cinderhold");
    // A file that isn't there gives nullopt, not an empty block, so creating one counts as a
    // change too.
    const auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        return f.existsAsFile() && f.loadFileAsData (bytes) ? std::optional<juce::MemoryBlock> (bytes) : std::nullopt;
    };
    const auto userFiles = { userFolder.getChildFile ("Cinderhold.props"), userFolder.getChildFile (".plugin_settings.json") };
    std::vector<std::optional<juce::MemoryBlock>> before;
    for (const auto& f : userFiles)
        before.push_back (bytesOf (f));

    juce::String output;
    const auto code = runTool ({ in.getFullPathName(), out.getFullPathName(), c.viaPreset ? "--preset" : "--state", settings.getFullPathName() }, output);

    size_t i = 0;
    for (const auto& f : userFiles)
        EXPECT_EQ (bytesOf (f), before[i++]) << f.getFullPathName() << " changed";

    // Both failures end here, since there is no output to measure. The crash must also give the
    // plug-in's own name, which differs from the name of the copied bundle, Hosted Gain.
    if (! c.pluginIsThere || c.crashes)
    {
        EXPECT_NE (code, 0);
        EXPECT_TRUE (output.contains (named.getFullPathName())) << output;
        if (c.crashes)
            EXPECT_TRUE (output.contains ("Cinderhold Test Gain") && output.contains ("crashed")) << output;
        EXPECT_EQ (output.trim().indexOfChar ('\n'), -1) << output;
        EXPECT_FALSE (out.exists());
        return;
    }

    ASSERT_EQ (code, 0) << output;
    EXPECT_TRUE (output.contains ("hosted Cinderhold Test Gain (" + named.getFullPathName() + ")")) << output;

    // Through the plug-in from the first block on, not only once it has arrived: half of what
    // the same render gives without it (both fade in alike as the output gain starts).
    const auto plainOut = folder.getFile().getChildFile ("plain.wav");
    ASSERT_EQ (runTool ({ in.getFullPathName(), plainOut.getFullPathName(), "--set", "dry_wet=1" }, output), 0) << output;
    const auto rendered = readAudio (out);
    const auto plain = readAudio (plainOut);
    ASSERT_EQ (rendered.getNumSamples(), input.getNumSamples());
    for (int ch = 0; ch < 2; ++ch)
    {
        // 480 samples are the first 10 ms, still inside the fade, which cancels out in the ratio.
        // A plug-in joining later would push it towards 1.
        EXPECT_NEAR (test::rms (rendered, ch, 0, 480) / test::rms (plain, ch, 0, 480), 0.5f, 0.005f) << "channel " << ch;
        // The second half second is past the fade, so the input itself can be the reference: an
        // RMS of about 0.177 has to become about 0.088.
        EXPECT_NEAR (test::rms (rendered, ch, 24000, 24000) / test::rms (input, ch, 24000, 24000), 0.5f, 0.005f) << "channel " << ch;
    }
}

// The lambda turns each case's name into the test's name. GoogleTest allows only letters, digits
// and underscores there, and no duplicates.
INSTANTIATE_TEST_SUITE_P (CinderholdRender, HostedPluginRender,
                          ::testing::Values (HostedRenderCase { "Preset", true, true }, HostedRenderCase { "State", false, true },
                                             HostedRenderCase { "PresetNamingAMissingFile", true, false },
                                             HostedRenderCase { "StateNamingAMissingFile", false, false },
                                             HostedRenderCase { "PresetWhosePluginCrashes", true, true, true }),
                          [] (const auto& info) { return std::string (info.param.name); });

} // namespace brantel
