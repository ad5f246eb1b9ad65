#include "TestUtils.h"
#include "hosting/PluginManager.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    struct ThirdPartyCase
    {
        const char* format;
        const char* file;       // the file or bundle that must exist
        const char* identifier; // what the format is asked for
        const char* package;
        const char* gainParameter; // the plug-in's own output gain, in dB
        float gainMinDb, gainMaxDb; // its range, as the plug-in declares it
    };

    // Debian's own plug-ins, one per format; the suite installs them, and skips when absent.
    const ThirdPartyCase thirdPartyCases[] = {
        { "VST3", "/usr/lib/vst3/ZamEQ2.vst3", "/usr/lib/vst3/ZamEQ2.vst3", "zam-plugins", "Master Gain", -12.0f, 12.0f },
        { "VST", "/usr/lib/vst/3BandEQ-vst.so", "/usr/lib/vst/3BandEQ-vst.so", "dpf-plugins-vst", "Master", -24.0f, 24.0f },
        { "LV2", "/usr/lib/lv2/balance.lv2", "http://gareus.org/oss/lv2/balance", "x42-plugins", "Trim/Gain [dB]", -20.0f, 20.0f },
    };

    // Far enough from 0 dB that the dry signal, or the wet path without the hosted plug-in,
    // cannot pass for it.
    constexpr float hostedGainDb = -12.0f;
} // namespace

class ThirdPartyHosting : public ::testing::TestWithParam<ThirdPartyCase>
{
};

TEST_P (ThirdPartyHosting, ItsOwnGainReachesTheOutput)
{
    const auto& c = GetParam();
    if (! juce::File (c.file).exists())
        GTEST_SKIP() << c.file << " is not installed (Debian package " << c.package << ")";

    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    auto& manager = processor.getPluginManager();

    juce::OwnedArray<juce::PluginDescription> types;
    for (auto* format : manager.getFormatManager().getFormats())
    {
        if (format->getName() != c.format)
            continue;
        if (juce::String (c.format) == "LV2")
            format->searchPathsForPlugins (juce::FileSearchPath (juce::File (c.file).getParentDirectory().getFullPathName()), false, false);
        format->findAllTypesForFile (types, c.identifier);
    }
    ASSERT_FALSE (types.isEmpty()) << c.identifier;

    manager.getKnownPluginList().addType (*types[0]);
    processor.getNonParams().fileOrIdentifier.set (types[0]->fileOrIdentifier);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.getHostedNode() != nullptr; }, 10000)) << manager.getLastLoadError();
    test::pumpMessages (100);

    // Everything of ours at its neutral defaults, fully wet: the output is the hosted
    // plug-in's work alone, here its own output gain.
    auto* hosted = dynamic_cast<juce::AudioPluginInstance*> (processor.getHostedNode()->getProcessor());
    ASSERT_NE (hosted, nullptr);
    juce::AudioProcessorParameter* gain = nullptr;
    for (auto* p : hosted->getParameters())
        if (p->getName (100) == c.gainParameter)
            gain = p;
    ASSERT_NE (gain, nullptr) << c.gainParameter;
    gain->setValueNotifyingHost ((hostedGainDb - c.gainMinDb) / (c.gainMaxDb - c.gainMinDb));
    EXPECT_NEAR (gain->getCurrentValueAsText().getFloatValue(), hostedGainDb, 0.05f) << gain->getCurrentValueAsText();

    test::setParam (*processor.getParams().dryWet, 1.0f);
    const auto input = test::makeSine (2, 48000, 48000.0, 440.0, 0.25f);
    const auto output = test::processInBlocks (processor, input, 512);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));

    // Both of our channels carry its output, whatever its own count: ZamEQ2 is mono, hears the
    // mean of our two (the same sine here) and plays to both.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto ratio = test::rms (output, ch, 24000, 24000) / test::rms (input, ch, 24000, 24000);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (ratio), hostedGainDb, 0.2f) << "channel " << ch;
    }

    processor.getNonParams().fileOrIdentifier.set ({});
    EXPECT_TRUE (test::pumpUntil ([&] { return processor.getHostedNode() == nullptr; }, 5000));
    test::pumpMessages (700);
}

INSTANTIATE_TEST_SUITE_P (Debian, ThirdPartyHosting, ::testing::ValuesIn (thirdPartyCases),
                          [] (const auto& info) { return juce::String (info.param.format).toStdString(); });

} // namespace brantel
