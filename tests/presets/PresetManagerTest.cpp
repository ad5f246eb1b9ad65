/*
 * Checks PresetManager inside a real PluginProcessor: which files it lists, how a loaded preset
 * reaches the parameters, when the dirty flag turns, and how the current preset travels in the
 * host's state block. Settings and preset files are laid out first, since the processor reads both
 * while it is being built. Loading a preset and restoring a state block follow different rules: a
 * load sets every parameter it covers, falling back to defaults, while a restored block's own
 * parameters and dirty flag take precedence over the preset it names. Broadcasters are counted to
 * show that a change is announced once.
 */
#include "PresetTestHelpers.h"
#include "TestUtils.h"

#include <gtest/gtest.h>

#include <thread>

namespace brantel
{
using namespace test;

namespace
{
    struct PresetManagerTest : ::testing::Test
    {
        // Runs before each test body, and so before the processor there reads its preset folder.
        void SetUp() override { useUserPresetFolder (temp.folder); }

        // Delivers parameter changes to the listeners by hand, so a test can look at the dirty
        // flag without running the message loop.
        void pollParameters (PluginProcessor& processor) { processor.getState().getParameterListeners().updateBroadcastersFromMessageThread(); }

        TempFolder temp;
    };

    // Encodes hand-made JSON as a host would hand it back, which lets a test restore states that a
    // processor wouldn't produce by itself.
    juce::MemoryBlock blockOf (const nlohmann::json& json)
    {
        juce::MemoryBlock block;
        foundation::StateSerializer::writeUtf16 (json, block);
        return block;
    }
} // namespace

TEST_F (PresetManagerTest, FreshProcessorHasDefaultAndMovingAKnobMakesItDirty)
{
    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    ASSERT_NE (manager.getCurrentPreset(), nullptr);
    EXPECT_EQ (manager.getCurrentPreset()->name, "Default");
    // The default preset carries a version of its own, apart from the 0.0.55 that the state blocks
    // in these tests are written with.
    EXPECT_EQ (manager.getCurrentPreset()->version, "0.0.53");
    EXPECT_EQ (manager.getDefaultPreset()->name, "Default");
    EXPECT_FALSE (manager.getIsDirty());
    EXPECT_FLOAT_EQ (processor.getParams().dryWet->get(), 0.5f);

    int dirtyChanges = 0, loads = 0;
    auto dirtyConnection = manager.presetDirtyStatusBroadcaster.connect ([&] { ++dirtyChanges; });
    auto loadConnection = manager.presetLoadedBroadcaster.connect ([&] { ++loads; });

    setParam (*processor.getParams().outputGain, -4.0f);
    pollParameters (processor);
    EXPECT_TRUE (manager.getIsDirty());
    setParam (*processor.getParams().outputGain, -5.0f);
    pollParameters (processor);
    // Two moves but one announcement: the broadcaster fires when the flag changes, not for each
    // edit.
    EXPECT_EQ (dirtyChanges, 1);

    manager.loadDefaultPreset();
    EXPECT_FALSE (manager.getIsDirty());
    EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), 0.0f);
    // The second announcement is the return from dirty to clean.
    EXPECT_EQ (dirtyChanges, 2);
    EXPECT_EQ (loads, 1);

    // The preset's own changes did not count as edits.
    pollParameters (processor);
    EXPECT_FALSE (manager.getIsDirty());
}

TEST_F (PresetManagerTest, ALoadFromAnotherThreadRunsOnTheMessageThread)
{
    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    const auto preset = manager.createUserPreset ("Loud", { { "output_gain", 6.0 } });

    // Joining first means the call has already returned on the other thread. What remains is the
    // message it left behind.
    std::thread ([&] { manager.loadPreset (preset); }).join();
    // Nothing has changed yet because no messages have been pumped since. The load takes effect
    // only in the loop below.
    EXPECT_EQ (manager.getCurrentPreset()->name, "Default");

    ASSERT_TRUE (pumpUntil ([&] { return manager.getCurrentPreset()->name == "Loud"; }, 2000));
    EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), 6.0f);
}

TEST_F (PresetManagerTest, MissingOrMistypedMembersReturnParametersToTheirDefaults)
{
    PluginProcessor processor;
    auto& params = processor.getParams();
    // All four parameters are moved away from their defaults first, otherwise a parameter that was
    // merely left alone would look as if it had been reset.
    setParam (*params.outputGain, -9.0f);
    setParam (*params.dryWet, 0.9f);
    setParam (*params.saturationType, 2.0f);
    setParam (*params.harmonicOnOff, 1.0f);

    // Only dry/wet is usable: the rest is missing or of the wrong type.
    processor.getPresetManager().loadPreset (processor.getPresetManager().createUserPreset (
        "Sparse", { { "dry_wet", 0.3 }, { "saturation_type", "two" }, { "harmonic_onOff", 1 }, { "hosted_plugin", 7 } }));

    EXPECT_FLOAT_EQ (params.dryWet->get(), 0.3f);
    // Missing from the preset, so it goes from -9 back to 0 and doesn't keep the old value.
    EXPECT_FLOAT_EQ (params.outputGain->get(), 0.0f);
    EXPECT_EQ (params.saturationType->getIndex(), 0);
    // The preset holds the number 1 where a boolean is expected. It isn't converted, so the switch
    // falls back to off.
    EXPECT_FALSE (params.harmonicOnOff->get());
}

TEST_F (PresetManagerTest, StateBlockCarriesThePresetWhileItsOwnParametersStand)
{
    PluginProcessor source;
    source.getPresetManager().loadPreset (source.getPresetManager().createUserPreset ("Mine", { { "output_gain", -3.0 }, { "warmth_saturator", 5.0 } }));
    // Moved after the load, so the preset says -3 while the live parameter says -7. The two values
    // stay apart through the rest of the test.
    setParam (*source.getParams().outputGain, -7.0f);
    source.getState().getParameterListeners().updateBroadcastersFromMessageThread();
    ASSERT_TRUE (source.getPresetManager().getIsDirty());

    juce::MemoryBlock block;
    source.getStateInformation (block);
    const auto json = foundation::StateSerializer::parse (block.getData(), block.getSize());
    // Five pairs of key and value in one flat array, which is why a key sits at index 6 and its
    // value at index 7.
    ASSERT_EQ (json[1].size(), 10u);
    EXPECT_EQ (json[1][6], "chowdsp_preset_manager_preset_state");
    EXPECT_EQ (json[1][7]["name"], "Mine");
    // The preset is stored as it was loaded, with -3 and not the edited -7.
    EXPECT_EQ (json[1][7]["preset_state"]["output_gain"], -3.0);
    EXPECT_EQ (json[1][8], "chowdsp_is_preset_dirty");
    EXPECT_EQ (json[1][9], true);

    PluginProcessor target;
    // Starts at a value that is neither the preset's -3 nor the session's -7, so a broadcast that
    // never comes is noticed too.
    float gainWhenPresetApplied = 0.0f;
    auto connection = target.getPresetManager().presetLoadedBroadcaster.connect ([&] { gainWhenPresetApplied = target.getParams().outputGain->get(); });
    target.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    // The preset is named, never applied: its values would be heard for a moment.
    EXPECT_FLOAT_EQ (gainWhenPresetApplied, -7.0f);
    EXPECT_FLOAT_EQ (target.getParams().outputGain->get(), -7.0f);
    // Preset and session agree on 5 here, so this value must arrive whichever of them it is read
    // from.
    EXPECT_FLOAT_EQ (target.getParams().warmthSaturator->get(), 5.0f);
    EXPECT_EQ (target.getPresetManager().getCurrentPreset()->name, "Mine");
    EXPECT_TRUE (target.getPresetManager().getIsDirty());
}

TEST_F (PresetManagerTest, StateBlockKeepsItsOwnDirtyFlag)
{
    PluginProcessor processor;
    auto json = foundation::StateSerializer::toJson ("0.0.55", processor.getNonParams(), processor.getParams());
    // "Default" as current preset, not dirty, yet a parameter away from the preset's value.
    auto& params = json[2];
    // Element 2 lists parameters as key, value, key, value, hence the step of two and the write to
    // i + 1.
    for (size_t i = 0; i < params.size(); i += 2)
        if (params[i] == "output_gain")
            params[i + 1] = -12.0;

    const auto block = blockOf (json);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // Delivers the changes made by the restore. If they counted as edits, the flag would turn
    // dirty here.
    processor.getState().getParameterListeners().updateBroadcastersFromMessageThread();

    EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), -12.0f);
    EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, "Default");
    // The stored flag wins over a comparison: the gain is -12 while the default preset has 0, and
    // the state still counts as clean.
    EXPECT_FALSE (processor.getPresetManager().getIsDirty());
}

TEST_F (PresetManagerTest, StateBlockWithoutPresetClearsItAndAppliesNothing)
{
    PluginProcessor processor;
    setParam (*processor.getParams().outputGain, -2.0f);
    // The preset entry is null, the flag is true and the parameter list is empty, so each part can
    // be seen to act on its own.
    const auto json = nlohmann::json::array ({ "0.0.55", { "chowdsp_preset_manager_preset_state", nullptr, "chowdsp_is_preset_dirty", true }, nlohmann::json::array() });
    const auto block = blockOf (json);
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    EXPECT_EQ (processor.getPresetManager().getCurrentPreset(), nullptr);
    EXPECT_TRUE (processor.getPresetManager().getIsDirty());
    // A parameter missing from a state block keeps its value, here -2, whereas one missing from a
    // loaded preset returns to its default.
    EXPECT_FLOAT_EQ (processor.getParams().outputGain->get(), -2.0f);
}

TEST_F (PresetManagerTest, InvalidFilesStayOutOfTheListAndSubfoldersAreSearched)
{
    const auto valid = presetJson ("Deep One", { { "dry_wet", 0.2 } });
    writeUtf16 (temp.folder.getChildFile ("a/b/deep.preset"), valid);
    writeUtf16 (temp.folder.getChildFile ("top.preset"), presetJson ("Top", { { "dry_wet", 0.4 } }));
    writeUtf16 (temp.folder.getChildFile ("other.preset"), presetJson ("Other", nlohmann::json::object(), "SomeOtherPlugin"));
    writeUtf16 (temp.folder.getChildFile ("noname.preset"), presetJson ("", nlohmann::json::object()));
    // The next three files are copies of the valid preset with a single member spoiled, so each
    // tests one rule alone.
    auto noVendor = valid;
    noVendor["vendor"] = "";
    writeUtf16 (temp.folder.getChildFile ("novendor.preset"), noVendor);
    auto badVersion = valid;
    badVersion["version"] = "one";
    writeUtf16 (temp.folder.getChildFile ("version.preset"), badVersion);
    auto wrongType = valid;
    wrongType["name"] = 12;
    writeUtf16 (temp.folder.getChildFile ("types.preset"), wrongType);
    // JSON that breaks off after the first member, followed by a file with no content at all.
    // Neither may stop the scan from finding the rest.
    temp.folder.getChildFile ("broken.preset").replaceWithText ("{\"name\": \"Broken\", ");
    temp.folder.getChildFile ("empty.preset").create();
    // The content would be accepted; only the extension keeps it out.
    writeUtf16 (temp.folder.getChildFile ("wrong-extension.json"), presetJson ("Wrong Extension", nlohmann::json::object()));

    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    // The copies without a vendor and with the bad version are still named Deep One, so letting
    // one through would show up as a second entry.
    EXPECT_EQ (userPresetNames (manager), (std::vector<juce::String> { "Deep One", "Top" }));

    const auto* deep = manager.getPresetTree().find ([] (const auto& p) { return p.name == "Deep One"; });
    ASSERT_NE (deep, nullptr);
    EXPECT_EQ (deep->file, temp.folder.getChildFile ("a/b/deep.preset"));
    manager.loadPreset (*deep);
    EXPECT_FLOAT_EQ (processor.getParams().dryWet->get(), 0.2f);
}

TEST_F (PresetManagerTest, FolderChangesRescanAlsoWhenAnotherInstanceWritesThem)
{
    TempFolder second;
    writeUtf16 (temp.folder.getChildFile ("one.preset"), presetJson ("One", nlohmann::json::object()));
    writeUtf16 (second.folder.getChildFile ("deeper/two.preset"), presetJson ("Two", nlohmann::json::object()));

    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    // Connected after construction, so the first scan isn't counted.
    int listChanges = 0;
    auto connection = manager.presetListUpdatedBroadcaster.connect ([&] { ++listChanges; });
    EXPECT_EQ (userPresetNames (manager), (std::vector<juce::String> { "One" }));

    manager.getSettingsInterface().setUserPresetsFolder (second.folder);
    EXPECT_EQ (userPresetNames (manager), (std::vector<juce::String> { "Two" }));
    EXPECT_EQ (listChanges, 1);

    // Another process rewrites the shared settings file; the periodic check picks it up.
    const auto settingsFile = PresetManager::Locations::standard().settingsFile;
    juce::MemoryBlock bytes;
    // Replaces the whole settings file with one that holds just the folder entry, going around the
    // settings object as another process would.
    foundation::StateSerializer::writeUtf16 ({ { "plugin_settings", { { "chowdsp_presets_user_presets_dir", temp.folder.getFullPathName().toStdString() } } } }, bytes);
    ASSERT_TRUE (settingsFile.replaceWithData (bytes.getData(), bytes.getSize()));
    // Runs the periodic check directly instead of waiting for it. The changed folder must lead to
    // a rescan and one more announcement.
    manager.getSettingsInterface().getSettings().checkForOutsideChanges();

    EXPECT_EQ (userPresetNames (manager), (std::vector<juce::String> { "One" }));
    EXPECT_EQ (listChanges, 2);
    EXPECT_EQ (manager.getUserPresetFolder(), temp.folder);
}

TEST_F (PresetManagerTest, AFolderSettingThatNamesAFileLeavesTheFileAlone)
{
    const auto userFile = temp.folder.getChildFile ("notes.txt");
    ASSERT_TRUE (userFile.replaceWithText ("my precious notes"));
    // Chosen before the processor exists, because the setting is judged while the processor is
    // built.
    useUserPresetFolder (userFile);

    PluginProcessor processor;
    EXPECT_EQ (userFile.loadFileAsString(), "my precious notes");
    // A setting that names a file can't serve as a folder, so the standard one is used and, as the
    // next check shows, exists afterwards.
    EXPECT_EQ (processor.getPresetManager().getUserPresetFolder(), PresetManager::Locations::standard().defaultUserPresetFolder);
    EXPECT_TRUE (processor.getPresetManager().getUserPresetFolder().isDirectory());
}

TEST_F (PresetManagerTest, NewProcessorsAddTheDefaultFolderWhenTheSettingsNameNone)
{
    const auto settingsFile = PresetManager::Locations::standard().settingsFile;
    // Takes away the folder chosen in SetUp as well, so the new processor starts with no folder
    // named.
    ASSERT_TRUE (settingsFile.deleteFile());

    PluginProcessor processor;
    const auto expected = PresetManager::Locations::standard().defaultUserPresetFolder;
    // Building the processor is enough to write the settings file again, with the standard folder
    // entered in it.
    EXPECT_EQ (readJson (settingsFile)["plugin_settings"]["chowdsp_presets_user_presets_dir"], expected.getFullPathName().toStdString());
    EXPECT_TRUE (expected.isDirectory());
    // Both lie in this test process's own home, never the user's.
    EXPECT_TRUE (expected.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
}

} // namespace brantel

namespace brantel
{
TEST_F (PresetManagerTest, ALoadedPresetsHostedPluginGoesToHostingWithNoEditorInBetween)
{
    PluginProcessor processor;
    auto& manager = processor.getPresetManager();
    // No hostedPluginCallback is set in this test, so the identifier has to reach the processor
    // without help from an editor.
    manager.loadPreset (manager.createUserPreset ("Hosting", { { "hosted_plugin", { { "file_or_identifier", "/nowhere/Named.vst3" }, { "filterState", "" } } } }));
    // The identifier arrives through the message loop, so it is waited for. It is recorded even
    // though the test registers no plug-in under that path.
    EXPECT_TRUE (pumpUntil ([&] { return processor.getNonParams().fileOrIdentifier.get() == "/nowhere/Named.vst3"; }, 2000));

    // A preset that names none takes the hosted plug-in away.
    manager.loadPreset (manager.createUserPreset ("Plain", { { "dry_wet", 0.5 } }));
    // The preset has no hosted_plugin member at all, which counts as naming none and empties the
    // identifier.
    EXPECT_TRUE (pumpUntil ([&] { return processor.getNonParams().fileOrIdentifier.get().isEmpty(); }, 2000));
}

} // namespace brantel
