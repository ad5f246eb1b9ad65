/*
 * Checks the built-in presets as a set and then one at a time. Plain tests cover the size of the
 * set, its names, the default a new processor starts with and the protection from deletion, while
 * a parameterised test runs once per preset other than "Default". That test loads the preset into
 * a fresh processor, saves it again and compares the JSON, then plays seeded noise through the
 * effect and bounds the output level. Both kinds draw on bank(), which relies on "Default" being
 * first in the factory list.
 */
#include "PresetTestHelpers.h"
#include "TestUtils.h"
#include "presets/PresetFileInterface.h"

#include <gtest/gtest.h>

namespace brantel
{
using namespace test;
using foundation::presets::Preset;

namespace
{
    /** Stereo pink noise (-3 dB per octave), from white noise through Paul Kellet's filter; seeded, so runs repeat. */
    juce::AudioBuffer<float> makePinkNoise (int numSamples, float amplitude)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int channel = 0; channel < 2; ++channel)
        {
            // Each channel has its own fixed seed, 17 and 18, so left and right differ from each
            // other but are the same in each run.
            juce::Random random (17 + channel);
            float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
            for (int i = 0; i < numSamples; ++i)
            {
                const auto white = random.nextFloat() * 2.0f - 1.0f;
                b0 = 0.99886f * b0 + white * 0.0555179f;
                b1 = 0.99332f * b1 + white * 0.0750759f;
                b2 = 0.96900f * b2 + white * 0.1538520f;
                b3 = 0.86650f * b3 + white * 0.3104856f;
                b4 = 0.55000f * b4 + white * 0.5329522f;
                b5 = -0.7616f * b5 - white * 0.0168980f;
                // b6 still holds the share of the previous sample's white noise here, since it is
                // refreshed only after the sum. Swapping the two statements would lose that
                // one-sample delay and change the spectrum.
                const auto pink = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f;
                b6 = white * 0.115926f;
                buffer.setSample (channel, i, pink * 0.11f * amplitude);
            }
        }
        return buffer;
    }

    /** The bank without "Default", which has tests of its own. */
    std::vector<Preset> bank()
    {
        // Drops the first entry by position, not by name, so the list must not be empty and must
        // start with "Default". The first test below compares that front entry with
        // createFactoryPreset().
        auto factory = PresetManager::createFactoryPresets();
        factory.erase (factory.begin());
        return factory;
    }

    class FactoryPresetTest : public testing::TestWithParam<Preset>
    {
    };

    /**
        Whether two preset states hold the same members with the same values. A float parameter
        read from a file goes through its normalised range and back, which may move it by a few
        units in the last place, so numbers need only agree to a millionth.
    */
    testing::AssertionResult sameState (const nlohmann::json& saved, const nlohmann::json& stored)
    {
        // Equal sizes, together with each stored key being found in the saved state, mean that
        // neither side has a member the other lacks.
        if (saved.size() != stored.size())
            return testing::AssertionFailure() << saved.dump() << "\n differs in its members from\n" << stored.dump();
        for (const auto& [key, value] : stored.items())
        {
            // Must come before the lookup: operator[] on a const JSON object is undefined for a
            // missing key.
            if (! saved.contains (key))
                return testing::AssertionFailure() << "no " << key;
            const auto& other = saved[key];
            // The tolerance is absolute up to a magnitude of 1 and relative above it: a stored
            // 0.25 may be off by 0.000001, a stored 2000.0 by 0.002. Anything not stored as a
            // float has to match exactly.
            const auto same = value.is_number_float() && other.is_number()
                                  ? std::abs (other.get<double>() - value.get<double>()) <= 1.0e-6 * std::max (1.0, std::abs (value.get<double>()))
                                  : other == value;
            if (! same)
                return testing::AssertionFailure() << key << ": " << other.dump() << " saved, " << value.dump() << " stored";
        }
        return testing::AssertionSuccess();
    }
} // namespace

namespace foundation::presets
{
    // Placed in the preset's own namespace so that GoogleTest finds it by argument-dependent
    // lookup and reports a failing case by its preset name.
    void PrintTo (const Preset& preset, std::ostream* os) { *os << preset.name; }
} // namespace foundation::presets

TEST (FactoryPresets, AreABankOfEightToTwelveNamedEachOnceBesideDefaultWhichANewInstanceStillLoads)
{
    EXPECT_EQ (PresetManager::createFactoryPresets().front(), PresetManager::createFactoryPreset());
    const auto presets = bank();
    EXPECT_GE (presets.size(), 8u);
    EXPECT_LE (presets.size(), 12u);

    // Starting with "Default" in the set makes a bank preset of that name fail just as a repeated
    // name does.
    std::set<juce::String> names { "Default" };
    for (const auto& preset : presets)
        EXPECT_TRUE (names.insert (preset.name).second) << preset.name;

    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    ASSERT_NE (manager.getCurrentPreset(), nullptr);
    EXPECT_EQ (manager.getCurrentPreset()->name, "Default");
    EXPECT_EQ (manager.getDefaultPreset()->name, "Default");
}

TEST (FactoryPresets, ShareTheFactorySectionOfTheMenuAndCannotBeOverwrittenOrDeleted)
{
    TempFolder user;
    useUserPresetFolder (user.folder);
    // The preset file is written before the processor is constructed, because the preset tree is
    // read straight afterwards with no refresh in between.
    writeUtf16 (user.folder.getChildFile ("Mine.preset"), presetJson ("Mine", { { "dry_wet", 0.3 } }));
    PluginProcessor processor;
    auto& manager = processor.getPresetManager();

    const auto groups = manager.getPresetTree().getGroups();
    ASSERT_EQ (groups.size(), 2u);
    EXPECT_EQ (groups[0].name, PresetManager::factorySection);
    // The extra one is "Default", which bank() leaves out.
    EXPECT_EQ (groups[0].presets.size(), bank().size() + 1);
    for (const auto* preset : groups[0].presets)
    {
        EXPECT_FALSE (manager.getPresetTree().isUserPreset (*preset)) << preset->name;
        // Loading comes first because the deletion is then tried on whatever preset is current.
        manager.loadPreset (*preset);
        EXPECT_FALSE (manager.deleteUserPreset (*manager.getCurrentPreset())) << preset->name;
    }
    EXPECT_EQ (groups[1].name, "User");
    ASSERT_EQ (groups[1].presets.size(), 1u);
    EXPECT_EQ (groups[1].presets[0]->name, "Mine");
}

TEST_P (FactoryPresetTest, IsWhatTheEffectSavesForItsSettingsAndRendersPinkNoiseToFiniteSound)
{
    const auto& embedded = GetParam();
    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    // The test parameter is a separate copy, so the equal entry in this processor's own tree is
    // looked up and that one is loaded.
    const auto* listed = manager.getPresetTree().find ([&] (const Preset& p) { return p == embedded; });
    ASSERT_NE (listed, nullptr);
    manager.loadPreset (*listed);
    ASSERT_EQ (manager.getCurrentPreset()->name, embedded.name);
    EXPECT_FALSE (manager.getIsDirty());

    // Made by the effect: saving its settings again writes exactly the state the file holds.
    PresetFileInterface files (manager);
    nlohmann::json saved;
    // Catches the state in memory. If the callback were not called, saved would stay null with
    // size 0 and fail the comparison with any state that has members.
    files.savePresetCallback = [&saved] (nlohmann::json state) { saved = std::move (state); };
    files.savePreset();
    EXPECT_TRUE (sameState (saved, embedded.state));
    EXPECT_EQ (embedded.version, processor.getPresetManager().getPluginVersion());

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    processor.prepareToPlay (sampleRate, blockSize);
    const auto input = makePinkNoise ((int) sampleRate, 0.5f);
    const auto output = processInBlocks (processor, input, blockSize);
    processor.releaseResources();

    for (int channel = 0; channel < 2; ++channel)
    {
        // ASSERT stops at the first NaN or infinity, rather than reporting up to 48000 samples a
        // channel.
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (channel, i))) << "channel " << channel << ", sample " << i;
        // Not silent, and within 20 dB of the pink noise that went in.
        const auto level = rms (output, channel, 0, output.getNumSamples());
        const auto inputLevel = rms (input, channel, 0, input.getNumSamples());
        // 20 dB is a factor of 10 in amplitude: for an input RMS of 0.05 the output must lie
        // between 0.005 and 0.5.
        EXPECT_GT (level, 0.1f * inputLevel) << "channel " << channel;
        EXPECT_LT (level, 10.0f * inputLevel) << "channel " << channel;
    }
}

INSTANTIATE_TEST_SUITE_P (Bank, FactoryPresetTest, testing::ValuesIn (bank()),
                          [] (const testing::TestParamInfo<Preset>& info)
                          {
                              // GoogleTest wants unique, non-empty names, here cut down to letters
                              // and digits: "Wide Room 2" would become "WideRoom2". Two presets
                              // that differ only in spaces or punctuation would therefore clash.
                              // The cast matters because std::isalnum is undefined for negative
                              // char values, which UTF-8 bytes can be.
                              std::string name;
                              for (auto c : info.param.name.toStdString())
                                  if (std::isalnum (static_cast<unsigned char> (c)))
                                      name += c;
                              return name;
                          });

} // namespace brantel
