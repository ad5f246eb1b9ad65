/*
 * Drives user presets through saving, resaving, renaming, deleting and loading, then checks the
 * files on disk, the manager's current preset and the texts the user would see. The fixture points
 * the user preset folder at a temporary one before a test builds its PluginProcessor; a
 * PresetFileInterface is then laid over that processor's PresetManager. Dialogs are replaced by
 * lambdas that answer at once, so a whole operation finishes inside the call that starts it.
 * Hosting a plug-in is the exception: it completes later and has to be waited for. Files are read
 * back from disk instead of relying on what the manager remembers.
 */
#include "PluginFormatStub.h"
#include "PluginInstanceStub.h"
#include "PresetTestHelpers.h"
#include "TestUtils.h"
#include "presets/PresetFileInterface.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace brantel
{
using namespace test;

namespace
{
    /** Stands in for another maker's plug-in: its state block is a fixed text. */
    struct FakeHostedPlugin : PluginInstanceStub
    {
        const juce::String getName() const override { return "Fake"; }
        // Appends behind whatever the block already holds, so the Base64 comparisons below hold
        // only if the caller passes an empty block.
        void getStateInformation (juce::MemoryBlock& d) override { d.append (stateText.data(), stateText.size()); }

        std::string stateText = "fake plug-in state";
    };

    // Keeps the arguments of the latest hosted plug-in callback and counts the calls. The count
    // matters because a preset without a plug-in reports two empty strings, which look the same as
    // no call at all.
    struct Received
    {
        int calls = 0;
        juce::String fileOrIdentifier, hostedState;
    };

    struct PresetFileInterfaceTest : ::testing::Test
    {
        // The member temp is initialised before this body runs, although it is declared further
        // down. The folder has to be chosen before a test creates its processor, because a new
        // processor lists the presets it finds there.
        PresetFileInterfaceTest() { useUserPresetFolder (temp.folder); }

        /** Saves the current state under the name, as the preset bar's name field would. */
        static void saveAs (PresetFileInterface& files, const juce::String& name)
        {
            // The name is captured by value because the callback stays installed after this helper
            // returns. It must be set before savePreset, which hands it the collected state. A
            // later saveAs simply replaces it.
            files.savePresetCallback = [&files, name] (nlohmann::json state) { files.saveUserPreset (name, std::move (state)); };
            files.savePreset();
        }

        /** Hosts a stand-in with this state text under the identifier, through the real manager. */
        static void hostFake (PluginProcessor& processor, const juce::String& identifier, std::string stateText)
        {
            auto& manager = processor.getPluginManager();
            // The identifier has to be registered before setHostedPlugin asks for it. The factory
            // owns a copy of the text and copies it again into each instance, so it doesn't depend
            // on this function's argument staying alive.
            PluginFormatStub::addTo (manager).add (identifier, [stateText]
                                                    {
                                                        auto fake = std::make_unique<FakeHostedPlugin>();
                                                        fake->stateText = stateText;
                                                        return fake;
                                                    });
            manager.setHostedPlugin (identifier, {}, PluginManager::Origin::user);
            // Hosting finishes through the message loop, so the node is absent right after the
            // request. A failed ASSERT leaves only this helper, not the calling test.
            ASSERT_TRUE (pumpUntil ([&] { return processor.getHostedNode() != nullptr; }, 2000));
        }

        // Assigning takes the place of any callback set before, so from here on the record sees
        // what loaded presets name.
        static void connect (PresetManager& presets, Received& received)
        {
            presets.hostedPluginCallback = [&received] (const juce::String& id, const juce::String& hostedState)
            {
                ++received.calls;
                received.fileOrIdentifier = id;
                received.hostedState = hostedState;
            };
        }

        /** Runs the action with files limited to 16 kB, so a larger write fails midway as on a full disk. */
        static void withSmallFileSizeLimit (const std::function<void()>& action)
        {
            // The untouched copy is what gets restored at the end; the lowered limit is built from
            // a second copy.
            rlimit saved {};
            ASSERT_EQ (getrlimit (RLIMIT_FSIZE, &saved), 0);
            // By default this signal ends the process when a write passes the limit. Ignored, it
            // lets the write fail with EFBIG instead, which is the error the callers look for in
            // the message.
            const auto previousHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limited = saved;
            // Only the soft limit drops, to 16384 bytes. The hard limit stays, so an ordinary user
            // may raise the soft one again. The limit applies to the whole process, so the action
            // should do nothing but the write under test.
            limited.rlim_cur = 16 * 1024;
            ASSERT_EQ (setrlimit (RLIMIT_FSIZE, &limited), 0);

            action();

            // The limit goes up before the old handler returns. In the other order a large write
            // in between could still end the process.
            setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, previousHandler);
        }

        // Outlives the processors created in a test body, since the fixture is destroyed only
        // after the body has returned.
        TempFolder temp;
    };
} // namespace

TEST_F (PresetFileInterfaceTest, SavedPresetRoundTripsThroughItsFile)
{
    const auto file = temp.folder.getChildFile ("Crunchy.preset");
    {
        // This scope ends the first processor before the file is examined, so the values checked
        // afterwards can come only from disk.
        PluginProcessor processor;
        PresetFileInterface files (processor.getPresetManager());
        auto& params = processor.getParams();
        setParam (*params.crunchSaturator, 7.5f);
        setParam (*params.saturationType, 1.0f);
        setParam (*params.autoGainOnOff, 1.0f);
        setParam (*params.focusBand().freq, 2500.0f);
        // Delivers the pending parameter changes to their listeners now, so the dirty flag can be
        // checked without running the message loop.
        processor.getState().getParameterListeners().updateBroadcastersFromMessageThread();
        ASSERT_TRUE (processor.getPresetManager().getIsDirty());

        saveAs (files, "Crunchy");
        EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, "Crunchy");
        EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->file, file);
        // Saving makes the stored preset the current one and clears the dirty flag, even though
        // the parameters still differ from the default preset.
        EXPECT_FALSE (processor.getPresetManager().getIsDirty());
        EXPECT_EQ (userPresetNames (processor.getPresetManager()), (std::vector<juce::String> { "Crunchy" }));
    }

    const auto json = readJson (file);
    EXPECT_EQ (json["name"], "Crunchy");
    EXPECT_EQ (json["vendor"], "User");
    EXPECT_EQ (json["category"], "");
    EXPECT_EQ (json["plugin"], "Cinderhold");
    EXPECT_EQ (json["version"], "0.0.55");
    EXPECT_EQ (json["preset_file"], file.getFullPathName().toStdString());
    // The count includes hosted_plugin, so a parameter added to or removed from the preset state
    // changes this number.
    EXPECT_EQ (json["preset_state"].size(), 17u);
    // With nothing hosted, the identifier is an empty string and the filterState member is left
    // out altogether.
    EXPECT_EQ (json["preset_state"]["hosted_plugin"], nlohmann::json ({ { "file_or_identifier", "" } }));
    EXPECT_EQ (json["preset_state"]["crunch_saturator"], 7.5);
    // Each parameter keeps its own JSON type: a choice is stored as its index, here 1, and a
    // switch as true instead of 1.0.
    EXPECT_EQ (json["preset_state"]["saturation_type"], 1);
    EXPECT_EQ (json["preset_state"]["auto_gain_onOff"], true);

    PluginProcessor fresh;
    auto& manager = fresh.getPresetManager();
    // The new processor found the file by scanning the folder when it was built. The pointer
    // refers to an entry of the manager's tree and is null when no name matches.
    const auto* listed = manager.getPresetTree().find ([] (const auto& p) { return p.name == "Crunchy"; });
    ASSERT_NE (listed, nullptr);
    manager.loadPreset (*listed);
    EXPECT_FLOAT_EQ (fresh.getParams().crunchSaturator->get(), 7.5f);
    EXPECT_EQ (fresh.getParams().saturationType->getIndex(), 1);
    EXPECT_TRUE (fresh.getParams().autoGainOnOff->get());
    EXPECT_NEAR (fresh.getParams().focusBand().freq->get(), 2500.0f, 0.01f);
}

TEST_F (PresetFileInterfaceTest, HostedPluginTravelsWithThePreset)
{
    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    Received received;
    connect (processor.getPresetManager(), received);

    saveAs (files, "Empty Host");
    // Saving also reports the hosted plug-in of the preset it makes current, so one save already
    // counts as one call.
    EXPECT_EQ (received.calls, 1);
    EXPECT_EQ (received.fileOrIdentifier, "");
    EXPECT_EQ (received.hostedState, "");

    const std::string stateText = "fake plug-in state";
    juce::MemoryBlock expectedState (stateText.data(), stateText.size());
    hostFake (processor, "/plugins/Fake.vst3", stateText);

    const auto hosted = files.createHostedPluginState();
    // The plug-in's raw bytes travel as Base64 text in JUCE's own format, which is why the
    // expected value is built with MemoryBlock's encoder.
    EXPECT_EQ (hosted, nlohmann::json ({ { "file_or_identifier", "/plugins/Fake.vst3" }, { "filterState", expectedState.toBase64Encoding().toStdString() } }));

    saveAs (files, "With Host");
    const auto json = readJson (temp.folder.getChildFile ("With Host.preset"));
    EXPECT_EQ (json["preset_state"]["hosted_plugin"], hosted);
    EXPECT_EQ (received.fileOrIdentifier, "/plugins/Fake.vst3");
    EXPECT_EQ (received.hostedState, expectedState.toBase64Encoding());

    // Loading the preset without a hosted plug-in asks the editor to remove it.
    const auto* empty = processor.getPresetManager().getPresetTree().find ([] (const auto& p) { return p.name == "Empty Host"; });
    ASSERT_NE (empty, nullptr);
    processor.getPresetManager().loadPreset (*empty);
    // Three calls in all: one for each of the two saves and one for this load.
    EXPECT_EQ (received.calls, 3);
    EXPECT_EQ (received.fileOrIdentifier, "");
    EXPECT_EQ (received.hostedState, "");

    // A preset whose hosted member has the wrong shape reads as no hosted plug-in.
    received.fileOrIdentifier = "unchanged";
    // The identifier is a number where a string is expected. The marker set above is needed
    // because the last reported value was already empty; without it a callback that never came
    // would go unnoticed.
    processor.getPresetManager().loadPreset (processor.getPresetManager().createUserPreset ("Odd", { { "hosted_plugin", { { "file_or_identifier", 5 } } } }));
    EXPECT_EQ (received.fileOrIdentifier, "");
}

TEST_F (PresetFileInterfaceTest, OverwritingAsksFirst)
{
    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    juce::String askedTitle;
    bool answer = false;
    // The answer is captured by reference, so the test can switch from refusing to accepting
    // without installing a new lambda.
    files.askOkCancel = [&] (const juce::String& title, const juce::String&, std::function<void (bool)> onResult)
    {
        askedTitle = title;
        onResult (answer);
    };

    saveAs (files, "Twice");
    // No file of that name existed yet, so the first save went through without a question.
    EXPECT_TRUE (askedTitle.isEmpty());
    const auto file = temp.folder.getChildFile ("Twice.preset");
    const auto first = file.loadFileAsString();

    setParam (*processor.getParams().dryWet, 0.1f);
    saveAs (files, "Twice");
    EXPECT_EQ (askedTitle, "Preset Overwrite Warning!");
    // Refusing leaves the file's text exactly as it was, although dry/wet had been moved to 0.1
    // before the attempt.
    EXPECT_EQ (file.loadFileAsString(), first);

    answer = true;
    saveAs (files, "Twice");
    // The stored number is the float widened to double, about 0.1000000015, so a comparison with
    // the literal 0.1 would fail. Values such as 7.5 are exact in both types and need no cast.
    EXPECT_EQ (readJson (file)["preset_state"]["dry_wet"], static_cast<double> (0.1f));
}

TEST_F (PresetFileInterfaceTest, PresetNamesCannotEscapeTheFolder)
{
    TempFolder outside;
    // A file outside the preset folder that no save may touch. Its text and the number of files
    // beside it are both checked at the end.
    const auto victim = outside.folder.getChildFile ("victim.preset");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));

    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    const auto relative = "../" + outside.folder.getFileName() + "/victim";
    // Three kinds of name: a path that climbs out and down again, an absolute path, and the bare
    // parent reference. Each must lead to a file directly inside the preset folder.
    for (const auto& name : { relative, outside.folder.getFullPathName() + "/victim", juce::String ("..") })
    {
        const auto target = files.getFileForPresetName (name);
        EXPECT_EQ (target.getParentDirectory(), temp.folder) << name;
        saveAs (files, name);
        EXPECT_TRUE (target.existsAsFile()) << name;
        // Only the file name is adapted. The preset keeps the name as typed, slashes and dots
        // included.
        EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, name);
    }
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    // Counting the children also catches a stray file written next to the victim, which the text
    // comparison above would miss.
    EXPECT_EQ (outside.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (PresetFileInterfaceTest, ResaveAndDeleteUseTheFileReadNotTheOneNamedInside)
{
    TempFolder outside;
    const auto victim = outside.folder.getChildFile ("victim.preset");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));

    auto crafted = presetJson ("Trap", { { "dry_wet", 0.7 } });
    // The file's own text claims to live elsewhere. Its real name, trap.preset, also differs in
    // case from the preset name Trap, so the right target follows from neither the claimed path
    // nor the name.
    crafted["preset_file"] = victim.getFullPathName().toStdString();
    const auto file = temp.folder.getChildFile ("trap.preset");
    writeUtf16 (file, crafted);

    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    auto& manager = processor.getPresetManager();
    const auto* trap = manager.getPresetTree().find ([] (const auto& p) { return p.name == "Trap"; });
    ASSERT_NE (trap, nullptr);
    manager.loadPreset (*trap);

    setParam (*processor.getParams().dryWet, 0.2f);
    files.resaveCurrentPreset();
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_EQ (readJson (file)["preset_state"]["dry_wet"], static_cast<double> (0.2f));
    // Resaving replaces the false path in the file with the one it was really read from.
    EXPECT_EQ (readJson (file)["preset_file"], file.getFullPathName().toStdString());

    // A state block naming the victim as the current preset's file is not trusted either.
    auto block = foundation::StateSerializer::toJson ("0.0.55", processor.getNonParams(), processor.getParams());
    // Element 1 of the block is a flat list of alternating keys and values; index 7 holds the
    // value of the current preset's entry. Only the path in it is altered.
    block[1][7]["preset_file"] = victim.getFullPathName().toStdString();
    juce::MemoryBlock bytes;
    foundation::StateSerializer::writeUtf16 (block, bytes);
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    ASSERT_EQ (manager.getCurrentPreset()->name, "Trap");
    // The preset itself is restored under its name, but a path that doesn't match is dropped and
    // leaves an empty File.
    EXPECT_EQ (manager.getCurrentPreset()->file, juce::File());

    // Restored with the path this program read it from, the file is known again.
    block[1][7]["preset_file"] = file.getFullPathName().toStdString();
    // Empties the block so that nothing from the first encoding remains in front of or behind the
    // second.
    bytes.reset();
    foundation::StateSerializer::writeUtf16 (block, bytes);
    processor.setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    EXPECT_EQ (manager.getCurrentPreset()->file, file);

    juce::String question;
    files.askOkCancel = [&] (const juce::String& title, const juce::String& message, std::function<void (bool)> onResult)
    {
        // Title and text are joined by a bar so that one comparison checks both.
        question = title + "|" + message;
        onResult (true);
    };
    // The current preset has its file back at this point, so the deletion has a target; the victim
    // must still survive it.
    files.deleteCurrentPreset();
    EXPECT_EQ (question, "Preset Deletion Warning!|Are you sure you want to delete the following preset? This action cannot be undone!\nTrap");
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_EQ (userPresetNames (manager), (std::vector<juce::String> {}));
    // With its file deleted the preset can't stay current, so the default one takes over.
    EXPECT_EQ (manager.getCurrentPreset()->name, "Default");
}

TEST_F (PresetFileInterfaceTest, AResaveThatCannotBeWrittenKeepsThePreviousPresetAndSaysWhy)
{
    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    std::vector<juce::String> told;
    files.showMessage = [&] (const juce::String& title, const juce::String& message) { told.push_back (title + "|" + message); };
    saveAs (files, "Precious");
    EXPECT_TRUE (told.empty());
    const auto file = temp.folder.getChildFile ("Precious.preset");
    const auto before = file.loadFileAsString();

    // A hosted plug-in with a large state, and a file-size limit the write runs into midway.
    hostFake (processor, "/plugins/Large.vst3", std::string (64 * 1024, 'z'));
    withSmallFileSizeLimit ([&] { files.resaveCurrentPreset(); });

    EXPECT_EQ (file.loadFileAsString(), before);
    // Exactly one entry in the folder means the failed write left no partial or temporary file
    // behind.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    ASSERT_EQ (told.size(), 1u);
    // The reason is the system's text for EFBIG, taken from strerror here as well so the wording
    // needn't be known.
    EXPECT_EQ (told[0], "Failed To Save Preset!|Failed to save the preset to " + file.getFullPathName() + ": " + juce::String (std::strerror (EFBIG)));
    EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, "Precious");
}

TEST_F (PresetFileInterfaceTest, ARenameThatCannotBeWrittenKeepsTheOldFileAndNameAndSaysWhy)
{
    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    std::vector<juce::String> told;
    files.showMessage = [&] (const juce::String& title, const juce::String& message) { told.push_back (title + "|" + message); };

    // A preset large enough that writing it again runs into a file-size limit midway.
    hostFake (processor, "/plugins/Large.vst3", std::string (64 * 1024, 'z'));
    // Saved after the large plug-in is hosted and before the limit is set, so the file is already
    // too big to be written again under it.
    saveAs (files, "Precious");
    const auto file = temp.folder.getChildFile ("Precious.preset");
    const auto before = file.loadFileAsString();

    // The rename fails with EFBIG, which shows that it writes a new file instead of only moving
    // the old one. The old file may go only once the new one is complete.
    withSmallFileSizeLimit ([&] { files.renameCurrentPreset ("Renamed"); });

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0], "Failed To Rename Preset!|Failed to rename the preset Precious to Renamed: " + juce::String (std::strerror (EFBIG)));
    EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, "Precious");
    // The list must not show the new name either, nor lose the old one.
    EXPECT_EQ (userPresetNames (processor.getPresetManager()), (std::vector<juce::String> { "Precious" }));
}

TEST_F (PresetFileInterfaceTest, ARenameCarriesWhatTheFileHoldsNowAndSaysSoWhenTheFileIsGone)
{
    // Two instances share the preset; the second saves it again with other settings.
    PluginProcessor first, second;
    PresetFileInterface firstFiles (first.getPresetManager()), secondFiles (second.getPresetManager());
    std::vector<juce::String> told;
    firstFiles.showMessage = [&] (const juce::String& title, const juce::String& message) { told.push_back (title + "|" + message); };

    setParam (*first.getParams().warmthSaturator, 3.0f);
    saveAs (firstFiles, "Shared");
    const auto file = temp.folder.getChildFile ("Shared.preset");
    second.getPresetManager().loadPresetFromFile (file);
    setParam (*second.getParams().warmthSaturator, 9.0f);
    // The file now holds 9 while the first instance still remembers 3 from its own save.
    secondFiles.resaveCurrentPreset();

    firstFiles.renameCurrentPreset ("Renamed");
    EXPECT_TRUE (told.empty());
    EXPECT_FALSE (file.exists());
    const auto json = readJson (temp.folder.getChildFile ("Renamed.preset"));
    EXPECT_EQ (json["name"], "Renamed");
    // The value is 9 and not 3: the rename takes its content from the file, so the other
    // instance's newer settings aren't lost.
    EXPECT_EQ (json["preset_state"]["warmth_saturator"], 9.0);

    // The file went away meanwhile: nothing is written, and the user hears why.
    temp.folder.getChildFile ("Renamed.preset").deleteFile();
    firstFiles.renameCurrentPreset ("Again");
    EXPECT_FALSE (temp.folder.getChildFile ("Again.preset").exists());
    ASSERT_EQ (told.size(), 1u);
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_TRUE (told[0].startsWith ("Failed To Rename Preset!|Failed to rename the preset Renamed to Again: ")) << told[0];
    // The failed rename keeps the last name that worked, even though its file no longer exists.
    EXPECT_EQ (first.getPresetManager().getCurrentPreset()->name, "Renamed");
}

TEST_F (PresetFileInterfaceTest, ASaveWhereNoFolderCanBeMadeSaysWhyAndListsNothing)
{
    // The user folder lies below an ordinary file, so it can neither exist nor be created
    // (making the folders on the way fails where that file already is).
    const auto blocker = temp.folder.getChildFile ("not a folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Has to come before the processor is built, and replaces the folder chosen by the fixture.
    useUserPresetFolder (blocker.getChildFile ("Presets"));

    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    std::vector<juce::String> told;
    files.showMessage = [&] (const juce::String& title, const juce::String& message) { told.push_back (title + "|" + message); };
    saveAs (files, "Nowhere");

    const auto target = blocker.getChildFile ("Presets/Nowhere.preset");
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0], "Failed To Save Preset!|Failed to save the preset to " + target.getFullPathName() + ": " + juce::String (std::strerror (EEXIST)));
    EXPECT_EQ (userPresetNames (processor.getPresetManager()), (std::vector<juce::String> {}));
    // A save that wrote nothing must not make its preset current either.
    EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, "Default");
    // The choice of folder isn't tied to a processor, so it is put back for whatever runs later.
    useUserPresetFolder (temp.folder);
}

TEST_F (PresetFileInterfaceTest, ARestoredSessionKeepsItsOwnHostedPluginWhileAnEditorIsOpen)
{
    // The session last used a preset that names one hosted plug-in, then hosted another.
    juce::MemoryBlock block;
    {
        PluginProcessor saved;
        auto& manager = saved.getPresetManager();
        // The preset's plug-in and state are deliberately different from the session values set
        // next, so the end result tells which of the two won.
        manager.loadPreset (manager.createUserPreset ("Hosting", { { "dry_wet", 0.25 },
                                                                   { "hosted_plugin", { { "file_or_identifier", "/plugins/FromPreset.vst3" }, { "filterState", "5.FromPreset" } } } }));
        saved.getNonParams().filterState.set ("7.Session");
        saved.getNonParams().fileOrIdentifier.set ("/plugins/FromSession.vst3");
        // The block now carries both: the preset with its own plug-in inside, and beside it the
        // session's identifier and state.
        saved.getStateInformation (block);
    }

    // The editor's part: whatever plug-in a loaded preset names becomes the hosted one.
    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    int presetsLoaded = 0;
    auto loaded = processor.getPresetManager().presetLoadedBroadcaster.connect ([&] { ++presetsLoaded; });
    processor.getPresetManager().hostedPluginCallback = [&] (const juce::String& id, const juce::String& hostedState)
    {
        processor.getNonParams().filterState.set (hostedState);
        processor.getNonParams().fileOrIdentifier.set (id);
    };

    // Restoring announces the preset once, but must not pass its plug-in to the callback. If it
    // did, the FromPreset values would overwrite the session's own.
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (presetsLoaded, 1);
    EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, "Hosting");
    EXPECT_EQ (processor.getNonParams().fileOrIdentifier.get(), "/plugins/FromSession.vst3");
    EXPECT_EQ (processor.getNonParams().filterState.get(), "7.Session");
    EXPECT_FLOAT_EQ (processor.getParams().dryWet->get(), 0.25f);

    // Loading the preset afterwards, by the user's hand, does bring in its plug-in.
    processor.getPresetManager().loadPreset (*processor.getPresetManager().getCurrentPreset());
    EXPECT_EQ (processor.getNonParams().fileOrIdentifier.get(), "/plugins/FromPreset.vst3");
    EXPECT_EQ (processor.getNonParams().filterState.get(), "5.FromPreset");
}

TEST_F (PresetFileInterfaceTest, LoadingAnInvalidChosenFileReportsItAndChangesNothing)
{
    PluginProcessor processor;
    PresetFileInterface files (processor.getPresetManager());
    juce::String reported;
    // Load failures are reported through this dialog and not through showMessage, so this is the
    // hook to replace here.
    files.askOkCancel = [&] (const juce::String& title, const juce::String& message, std::function<void (bool)> onResult)
    {
        reported = title + "|" + message;
        onResult (true);
    };

    const auto other = temp.folder.getChildFile ("other.preset");
    // Well-formed, but written for another plug-in. The name can still be read and therefore
    // appears in the message.
    writeUtf16 (other, presetJson ("Foreign", { { "dry_wet", 1.0 } }, "NotUs"));
    EXPECT_FALSE (files.loadPresetFromFile (other));
    EXPECT_EQ (reported, "Failed To Load Preset!|Failed to load preset: Foreign");
    EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->name, "Default");

    const auto garbage = temp.folder.getChildFile ("garbage.preset");
    ASSERT_TRUE (garbage.replaceWithText ("\x01\x02"));
    // Nothing can be parsed, so there is no name to show and the message takes its shorter form.
    EXPECT_FALSE (files.loadPresetFromFile (garbage));
    EXPECT_EQ (reported, "Failed To Load Preset!|Failed to load preset!");

    const auto good = temp.folder.getChildFile ("good.preset");
    writeUtf16 (good, presetJson ("Good", { { "dry_wet", 0.75 } }));
    EXPECT_TRUE (files.loadPresetFromFile (good));
    // A chosen file becomes the current preset's file, which is where a later resave would go.
    EXPECT_EQ (processor.getPresetManager().getCurrentPreset()->file, good);
    EXPECT_FLOAT_EQ (processor.getParams().dryWet->get(), 0.75f);
}

} // namespace brantel
