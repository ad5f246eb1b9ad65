/*
 * Drives the preset bar of an open editor through its menu, arrows and name field, then checks the
 * current preset, the shown name and the files on disk. Each test starts with a temporary user
 * folder holding Alpha and Beta. Menu actions are called directly from a freshly built menu, and
 * the bar's questions are captured instead of shown, so a test has to answer them itself.
 * Clipboard and message hooks are replaced in the same way where a test needs them.
 */
#include "gui/EditorTestFixture.h"
#include "presets/PresetTestHelpers.h"

namespace brantel
{
using namespace test;
using foundation::presets::frontend::PresetsComponent;

namespace
{
    /** Every preset file of the test lives here; the processor reads the setting when it is built. */
    struct UserFolder
    {
        // The two dry_wet values differ, so later checks can tell from 0.2 or 0.8 which preset was
        // loaded.
        UserFolder()
        {
            useUserPresetFolder (temp.folder);
            for (auto [name, dryWet] : { std::pair { "Alpha", 0.2 }, std::pair { "Beta", 0.8 } })
                writeUtf16 (temp.folder.getChildFile (juce::String (name) + ".preset"), presetJson (name, { { "dry_wet", dryWet } }));
        }

        TempFolder temp;
    };

    /** A question the bar put to the user, waiting for an answer. */
    struct Question
    {
        juce::String title, message;
        std::function<void (bool)> answer;
    };

    // Copies the parts of a menu item the tests look at, so an entry stays usable after the
    // temporary menu it came from is gone.
    struct MenuEntry
    {
        juce::String text;
        bool enabled = false, ticked = false, header = false;
        std::function<void()> action;
    };

    // Reads one level of the menu without entering submenus. Separators are dropped, so an index
    // into the result counts headers and items only.
    std::vector<MenuEntry> entriesOf (const juce::PopupMenu& menu)
    {
        std::vector<MenuEntry> entries;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            if (! item.isSeparator)
                entries.push_back ({ item.text, item.isEnabled, item.isTicked, item.isSectionHeader, item.action });
        }
        return entries;
    }

    // The order of the bases matters: UserFolder is constructed first, so the folder setting and
    // both files are in place when the processor is built, and it is destroyed last.
    struct PresetBarTest : UserFolder, EditorTestFixture
    {
        // Refers into the open editor, so it must not be used after editorHolder is reset. The
        // manager comes from the processor and can still be asked then.
        PresetsComponent& bar = child<ToolbarComponent>().getPresetsComp();
        PresetManager& manager = processor.getPresetManager();
        // Empty while nothing waits for an answer. A second question asked before the first is
        // answered replaces it.
        std::optional<Question> question;

        PresetBarTest()
        {
            // The user's side of the box; the bar's own guard stays in between.
            bar.askUser = [this] (const juce::String& title, const juce::String& message, std::function<void (bool)> answer)
            { question = Question { title, message, std::move (answer) }; };
        }

        // The question is moved out and cleared before its callback runs, so a further question
        // raised by that callback is kept instead of being wiped by the reset.
        void answer (bool ok)
        {
            ASSERT_TRUE (question.has_value());
            auto asked = std::move (*question);
            question.reset();
            asked.answer (ok);
        }

        juce::File fileOf (const juce::String& name) const { return temp.folder.getChildFile (name + ".preset"); }
        // Having no current preset reads as an empty string, so callers can compare without a null
        // check.
        juce::String current() const { return manager.getCurrentPreset() != nullptr ? manager.getCurrentPreset()->name : juce::String(); }
        juce::String shownName() { return bar.getNameDisplay().getText(); }

        // Builds the menu anew on each call, so the enabled and ticked states are those of this
        // moment. The first entry with the text wins. A missing one fails the test and comes back
        // disabled and without an action, which choose() stops on before calling it.
        MenuEntry entry (const juce::String& text)
        {
            for (auto& e : entriesOf (bar.createPresetMenu()))
                if (e.text == text)
                    return e;
            ADD_FAILURE() << "no menu entry " << text;
            return {};
        }

        // Runs the entry's action as picking it would, then pumps briefly for work left to the
        // message loop. A failed assertion here leaves only this helper; the calling test goes on.
        void choose (const juce::String& text)
        {
            const auto e = entry (text);
            ASSERT_TRUE (e.enabled) << text;
            e.action();
            pumpMessages (5);
        }

        // Hands the key straight to the name editor, so the test does not depend on keyboard
        // focus. The pump lets posted messages run before the next check.
        void press (int keyCode)
        {
            bar.getNameEditor().keyPressed (juce::KeyPress (keyCode));
            pumpMessages (5);
        }

        /** Menu "Save Preset As...", the name typed into the field, then Enter. */
        void saveAs (const juce::String& name)
        {
            choose ("Save Preset As...");
            ASSERT_TRUE (bar.getNameEditor().isVisible());
            bar.getNameEditor().setText (name);
            press (juce::KeyPress::returnKey);
        }
    };
} // namespace

TEST_F (PresetBarTest, TheMenuListsTheFactoryPresetsThenTheUsersTicksTheCurrentOneAndGuardsTheFactoryOnes)
{
    // The factory section holds every embedded preset, by name; the user's files follow under their vendor.
    std::vector<juce::String> factory;
    for (const auto& preset : PresetManager::createFactoryPresets())
        factory.push_back (preset.name);
    // Natural order compares runs of digits as numbers, so "Lead 2" would come before "Lead 10".
    std::sort (factory.begin(), factory.end(), [] (const juce::String& a, const juce::String& b) { return a.compareNatural (b) < 0; });

    std::vector<juce::String> expected { "Factory" };
    expected.insert (expected.end(), factory.begin(), factory.end());
    for (const char* text : { "User", "Alpha", "Beta", "Save Preset As...", "Resave Preset", "Rename Preset...", "Delete Preset...",
                              "Copy Preset", "Paste Preset", "Load Preset From File...", "Choose User Preset Folder...",
                              "Show User Preset Folder" })
        expected.push_back (text);

    const auto entries = entriesOf (bar.createPresetMenu());
    std::vector<juce::String> texts;
    for (const auto& e : entries)
        texts.push_back (e.text);
    EXPECT_EQ (texts, expected);
    EXPECT_TRUE (entries[0].header);
    // Entry 0 is the Factory header, so with n factory presets the User header stands at n + 1:
    // with 10 presets it is entry 11.
    EXPECT_TRUE (entries[factory.size() + 1].header);
    // Default is current before anything has been chosen, so it alone may carry the tick.
    for (const auto& e : entries)
        EXPECT_EQ (e.ticked, e.text == "Default") << e.text;

    // The factory presets can be neither overwritten, renamed nor deleted.
    for (const auto& name : factory)
    {
        // The preset has to be current before its actions are looked up, because what the menu
        // enables depends on the current preset.
        choose (name);
        EXPECT_EQ (current(), name);
        for (const char* action : { "Resave Preset", "Rename Preset...", "Delete Preset..." })
            EXPECT_FALSE (entry (action).enabled) << name << ": " << action;
    }

    choose ("Beta");
    EXPECT_EQ (current(), "Beta");
    EXPECT_FLOAT_EQ (params.dryWet->get(), 0.8f);
    EXPECT_EQ (shownName(), "Beta");
    EXPECT_TRUE (entry ("Beta").ticked);
    EXPECT_FALSE (entry ("Default").ticked);
    for (const char* action : { "Resave Preset", "Rename Preset...", "Delete Preset..." })
        EXPECT_TRUE (entry (action).enabled) << action;
}

TEST_F (PresetBarTest, TheArrowsStepThroughTheListInItsOrderAndWrap)
{
    // The list reads the factory presets, then Alpha and Beta.
    const auto order = manager.getPresetTree().getPresetsInOrder();
    // With Alpha and Beta in the last two places, size - 3 is the last factory preset. Four
    // entries or more mean at least two factory presets, so the first and the last differ.
    ASSERT_GE (order.size(), 4u);
    const auto first = order.front()->name, lastFactory = order[order.size() - 3]->name;

    choose ("Alpha");
    // From Alpha, next reaches Beta at the end and then wraps to the front. Previous wraps back to
    // Beta, then steps through Alpha into the factory section. The final step returns to Alpha,
    // which the 0.2 check after the loop relies on.
    const std::pair<juce::Button*, juce::String> steps[] = {
        { &bar.getNextButton(), "Beta" },
        { &bar.getNextButton(), first },
        { &bar.getPreviousButton(), "Beta" },
        { &bar.getPreviousButton(), "Alpha" },
        { &bar.getPreviousButton(), lastFactory },
        { &bar.getNextButton(), "Alpha" },
    };
    for (const auto& [button, expected] : steps)
    {
        click (*button);
        EXPECT_EQ (current(), expected);
        EXPECT_EQ (shownName(), expected);
    }
    EXPECT_FLOAT_EQ (params.dryWet->get(), 0.2f);
}

TEST_F (PresetBarTest, TheDirtyMarkAppearsOnAChangeAndClearsOnLoad)
{
    EXPECT_EQ (shownName(), "Default");
    hostSets (*params.warmthSaturator, 9.0f);
    EXPECT_EQ (shownName(), "Default" + PresetsComponent::dirtyMark);

    // Choosing the preset that is already current must still load it, which drops the change:
    // warmth goes from 9 back to 0.
    choose ("Default");
    EXPECT_EQ (shownName(), "Default");
    EXPECT_FLOAT_EQ (params.warmthSaturator->get(), 0.0f);
}

TEST_F (PresetBarTest, SaveAsAsksForANameAndWritesThePresetUnderIt)
{
    hostSets (*params.warmthSaturator, 12.0f);

    choose ("Save Preset As...");
    auto& field = bar.getNameEditor();
    ASSERT_TRUE (field.isVisible());
    EXPECT_FALSE (bar.getNameDisplay().isVisible());
    EXPECT_EQ (field.getText(), "Preset");
    // The proposed name is selected whole, all six characters, so typing replaces it.
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 6));

    // Escape gives up: nothing is written.
    press (juce::KeyPress::escapeKey);
    EXPECT_FALSE (field.isVisible());
    EXPECT_TRUE (bar.getNameDisplay().isVisible());
    EXPECT_FALSE (fileOf ("Preset").exists());

    // Escape left the setting at 12, so the file written now has to hold that value.
    saveAs ("Warm One");
    EXPECT_FALSE (field.isVisible());
    ASSERT_TRUE (fileOf ("Warm One").existsAsFile());
    EXPECT_EQ (readJson (fileOf ("Warm One"))["preset_state"]["warmth_saturator"], 12.0);
    EXPECT_EQ (current(), "Warm One");
    EXPECT_EQ (shownName(), "Warm One");
    EXPECT_TRUE (entry ("Warm One").ticked);
}

TEST_F (PresetBarTest, SavingOverAnExistingFileAsksFirst)
{
    saveAs ("Twice");
    ASSERT_FALSE (question.has_value());
    // The first save met no file of that name and asked nothing. Its text is kept to show that a
    // refusal leaves the file untouched.
    const auto first = fileOf ("Twice").loadFileAsString();

    hostSets (*params.dryWet, 0.25f);
    saveAs ("Twice");
    ASSERT_TRUE (question.has_value());
    EXPECT_EQ (question->title, "Preset Overwrite Warning!");
    EXPECT_EQ (question->message, "Saving this preset will overwrite an existing file. Are you sure you want to continue?");
    answer (false);
    EXPECT_EQ (fileOf ("Twice").loadFileAsString(), first);
    EXPECT_EQ (shownName(), "Twice" + PresetsComponent::dirtyMark);

    // The refusal left 0.25 in the parameter, so this attempt offers the same change again.
    saveAs ("Twice");
    answer (true);
    EXPECT_EQ (readJson (fileOf ("Twice"))["preset_state"]["dry_wet"], static_cast<double> (0.25f));
    EXPECT_EQ (shownName(), "Twice");
}

TEST_F (PresetBarTest, ResaveWritesTheCurrentChangesIntoItsFile)
{
    choose ("Alpha");
    hostSets (*params.dryWet, 0.6f);
    EXPECT_EQ (shownName(), "Alpha" + PresetsComponent::dirtyMark);

    choose ("Resave Preset");
    // Saving under a taken name asks first, but resaving writes over the preset's own file without
    // a question.
    EXPECT_FALSE (question.has_value());
    // The parameter is a float, so the file receives 0.6f widened to double, about 0.60000002.
    // Comparing with the plain literal 0.6 would fail.
    EXPECT_EQ (readJson (fileOf ("Alpha"))["preset_state"]["dry_wet"], static_cast<double> (0.6f));
    EXPECT_EQ (shownName(), "Alpha");
}

TEST_F (PresetBarTest, DeleteAsksThenRemovesThePreset)
{
    choose ("Alpha");
    choose ("Delete Preset...");
    ASSERT_TRUE (question.has_value());
    EXPECT_EQ (question->title, "Preset Deletion Warning!");
    EXPECT_EQ (question->message, "Are you sure you want to delete the following preset? This action cannot be undone!\nAlpha");
    answer (false);
    EXPECT_TRUE (fileOf ("Alpha").existsAsFile());
    EXPECT_EQ (current(), "Alpha");

    // The refusal used up the first question, so the action has to be chosen again to raise a new
    // one.
    choose ("Delete Preset...");
    answer (true);
    EXPECT_FALSE (fileOf ("Alpha").exists());
    EXPECT_EQ (userPresetNames (manager), (std::vector<juce::String> { "Beta" }));
    // With its preset gone, the bar goes to Default, not to Beta, the neighbour in the list.
    EXPECT_EQ (current(), "Default");
}

TEST_F (PresetBarTest, AFailedDeleteSaysWhatFailedAndKeepsThePreset)
{
    choose ("Beta");
    // Removed without telling the manager, so the preset is still listed and its delete entry
    // still enabled. The failure can show only after the user has confirmed.
    ASSERT_TRUE (fileOf ("Beta").deleteFile());

    // Reports arrive through showMessage and questions through askUser, so capturing them apart
    // shows that the failure was told and nothing further was asked.
    std::optional<std::pair<juce::String, juce::String>> shown;
    child<ToolbarComponent>().getPresetFileInterface().showMessage = [&] (const juce::String& title, const juce::String& message)
    { shown.emplace (title, message); };

    choose ("Delete Preset...");
    answer (true);
    ASSERT_TRUE (shown.has_value());
    EXPECT_EQ (shown->first, "Failed To Delete Preset!");
    EXPECT_EQ (shown->second, "Failed to delete preset: Beta\nThe file no longer exists: " + fileOf ("Beta").getFullPathName());
    EXPECT_FALSE (question.has_value());

    // The failed delete must leave the list alone, even though the file behind Beta no longer
    // exists.
    EXPECT_EQ (current(), "Beta");
    EXPECT_EQ (userPresetNames (manager), (std::vector<juce::String> { "Alpha", "Beta" }));
}

TEST_F (PresetBarTest, RenameChangesTheFileAndTheNameInsideTogetherAndKeepsTheSettingsAsTheyAre)
{
    choose ("Alpha");
    // An unsaved change lets the later checks tell a rename from a save, which would clear the
    // dirty mark, and from a reload, which would not keep warmth at 7.
    hostSets (*params.warmthSaturator, 7.0f);

    choose ("Rename Preset...");
    auto& field = bar.getNameEditor();
    ASSERT_TRUE (field.isVisible());
    EXPECT_EQ (field.getText(), "Alpha");

    // Escape gives up: the file stays.
    press (juce::KeyPress::escapeKey);
    EXPECT_TRUE (fileOf ("Alpha").existsAsFile());

    choose ("Rename Preset...");
    field.setText ("Gamma");
    press (juce::KeyPress::returnKey);
    EXPECT_FALSE (question.has_value());
    EXPECT_FALSE (fileOf ("Alpha").exists());
    ASSERT_TRUE (fileOf ("Gamma").existsAsFile());
    const auto written = readJson (fileOf ("Gamma"));
    EXPECT_EQ (written["name"], "Gamma");
    EXPECT_EQ (written["preset_state"]["dry_wet"], 0.2);
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findFiles, false).size(), 2) << "no file left over beside Gamma and Beta";

    // Still the current preset, with the change made since it was loaded.
    EXPECT_EQ (current(), "Gamma");
    EXPECT_EQ (shownName(), "Gamma" + PresetsComponent::dirtyMark);
    EXPECT_FLOAT_EQ (params.warmthSaturator->get(), 7.0f);
    EXPECT_TRUE (entry ("Gamma").ticked);
    for (const auto& e : entriesOf (bar.createPresetMenu()))
        EXPECT_NE (e.text, "Alpha");
}

TEST_F (PresetBarTest, RenamingOntoAnExistingNameAsksFirst)
{
    choose ("Alpha");
    // Kept so that the refused rename can be shown to leave the other preset's file exactly as it
    // was.
    const auto beta = fileOf ("Beta").loadFileAsString();
    choose ("Rename Preset...");
    bar.getNameEditor().setText ("Beta");
    press (juce::KeyPress::returnKey);
    ASSERT_TRUE (question.has_value());
    EXPECT_EQ (question->title, "Preset Overwrite Warning!");
    EXPECT_EQ (question->message, "Renaming this preset will overwrite an existing file. Are you sure you want to continue?");
    answer (false);
    EXPECT_TRUE (fileOf ("Alpha").existsAsFile());
    EXPECT_EQ (fileOf ("Beta").loadFileAsString(), beta);
    EXPECT_EQ (current(), "Alpha");

    choose ("Rename Preset...");
    bar.getNameEditor().setText ("Beta");
    press (juce::KeyPress::returnKey);
    answer (true);
    EXPECT_FALSE (fileOf ("Alpha").exists());
    // 0.2 is Alpha's value and Beta's own was 0.8, so the renamed preset has replaced the old
    // contents.
    EXPECT_EQ (readJson (fileOf ("Beta"))["preset_state"]["dry_wet"], 0.2);
    EXPECT_EQ (current(), "Beta");
    // Counted because a stale Beta left in the list would have the same text, and entry() would
    // find just the first of the two.
    int betas = 0;
    for (const auto& e : entriesOf (bar.createPresetMenu()))
        betas += e.text == "Beta" ? 1 : 0;
    EXPECT_EQ (betas, 1);
}

TEST_F (PresetBarTest, AFactoryPresetCannotBeRenamed)
{
    ASSERT_EQ (current(), "Default");
    EXPECT_FALSE (entry ("Rename Preset...").enabled);

    // Not even when asked directly: no file appears, the name stays.
    child<ToolbarComponent>().getPresetFileInterface().renameCurrentPreset ("Mine");
    EXPECT_FALSE (fileOf ("Mine").exists());
    EXPECT_EQ (current(), "Default");
}

TEST_F (PresetBarTest, CopyPutsTheSettingsOnTheClipboardAsPresetTextAndPasteLoadsThem)
{
    auto& files = child<ToolbarComponent>().getPresetFileInterface();
    // Both hooks share this string in place of the system clipboard, so the test neither depends
    // on what the user has copied nor overwrites it.
    juce::String clipboard;
    files.copyText = [&] (const juce::String& text) { clipboard = text; };
    files.pasteText = [&] { return clipboard; };

    choose ("Beta");
    hostSets (*params.warmthSaturator, 11.0f);
    choose ("Copy Preset");
    const auto copied = foundation::presets::Preset::fromText (clipboard, "Cinderhold");
    ASSERT_TRUE (copied.has_value()) << clipboard;
    EXPECT_EQ (copied->name, "Beta");
    EXPECT_EQ (copied->state, files.createPresetState());
    // The 11 was set after Beta was loaded, so the copy takes the live settings and not the
    // contents of the file.
    EXPECT_EQ (copied->state["warmth_saturator"], 11.0);
    // With nothing hosted, the entry is still written, with an empty identifier.
    EXPECT_EQ (copied->state["hosted_plugin"]["file_or_identifier"], "");

    // Puts warmth back to 0 first, so the 11 seen after pasting can only have come from the
    // clipboard.
    choose ("Default");
    EXPECT_FLOAT_EQ (params.warmthSaturator->get(), 0.0f);
    choose ("Paste Preset");
    EXPECT_FLOAT_EQ (params.warmthSaturator->get(), 11.0f);
    EXPECT_FLOAT_EQ (params.dryWet->get(), 0.8f);
    EXPECT_EQ (current(), "Beta");
    // The pasted settings count as the loaded state, so no dirty mark appears, although Beta's
    // file knows nothing of the 11.
    EXPECT_EQ (shownName(), "Beta");
    // It came from no file: nothing to overwrite.
    EXPECT_FALSE (entry ("Resave Preset").enabled);
}

TEST_F (PresetBarTest, PasteRefusesTextThatIsNoPresetOfThisPluginSaysSoAndChangesNothing)
{
    auto& files = child<ToolbarComponent>().getPresetFileInterface();
    std::vector<juce::String> told;
    files.showMessage = [&] (const juce::String& title, const juce::String& message) { told.push_back (title + "|" + message); };

    const auto valid = presetJson ("Pasted", { { "dry_wet", 0.9 } }).dump();
    // The quoted @ marks a spot that the nested case replaces with 40 opening and 40 closing
    // brackets. The result is still well-formed JSON, so only its depth gives a reason to refuse
    // it.
    const auto tooDeep = presetJson ("Deep", { { "dry_wet", 0.9 }, { "x", "@" } }).dump();
    struct Case
    {
        const char* name;
        std::string text;
    };
    // Each text has one reason to be refused. The last appends maximumSize spaces to a valid
    // preset, which exceeds the limit however short the preset is; trailing spaces are legal JSON,
    // so the size alone decides.
    const Case cases[] = {
        { "empty", "" },
        { "plain text", "warm and crunchy" },
        { "a preset of another plug-in", presetJson ("Pasted", { { "dry_wet", 0.9 } }, "Other Effect").dump() },
        { "a preset without a name", presetJson ("", { { "dry_wet", 0.9 } }).dump() },
        { "nested deeper than the reader takes",
          std::string (tooDeep).replace (tooDeep.find ("\"@\""), 3, std::string (40, '[') + std::string (40, ']')) },
        { "larger than the reader takes", valid + std::string (foundation::presets::Preset::maximumSize, ' ') },
    };

    choose ("Beta");
    // The bar starts out dirty, so a refused paste that cleared the mark or loaded anything would
    // be noticed.
    hostSets (*params.warmthSaturator, 5.0f);
    const auto before = processor.getPresetManager().savePresetState();
    for (const auto& c : cases)
    {
        // All cases run through the same checks, so a failure needs the case's name to be traced.
        SCOPED_TRACE (c.name);
        told.clear();
        files.pasteText = [&c] { return juce::String::fromUTF8 (c.text.data(), (int) c.text.size()); };
        choose ("Paste Preset");
        ASSERT_EQ (told.size(), 1u);
        EXPECT_EQ (told[0], "Failed To Paste Preset!|The clipboard does not hold a Cinderhold preset, so nothing was changed. "
                            "Copy a preset in Cinderhold first, or copy the whole text of a preset file.");
        EXPECT_EQ (processor.getPresetManager().savePresetState(), before);
        EXPECT_EQ (shownName(), "Beta" + PresetsComponent::dirtyMark);
    }

    // The same text within the limits is taken.
    files.pasteText = [&] { return juce::String (valid); };
    told.clear();
    choose ("Paste Preset");
    EXPECT_TRUE (told.empty());
    EXPECT_EQ (current(), "Pasted");
    EXPECT_FLOAT_EQ (params.dryWet->get(), 0.9f);
}

TEST_F (PresetBarTest, AnAnswerThatArrivesAfterTheEditorClosedIsDropped)
{
    choose ("Alpha");
    choose ("Delete Preset...");
    ASSERT_TRUE (question.has_value());

    // Closing the editor destroys the bar, while the fixture still holds the question's callback.
    // Answering it must then do nothing, even though the answer is yes.
    editorHolder.reset();
    answer (true);
    EXPECT_TRUE (fileOf ("Alpha").existsAsFile());
    EXPECT_EQ (current(), "Alpha");
}

TEST_F (PresetBarTest, APresetNamingAHostedPluginHostsItWhileTheEditorIsOpen)
{
    processor.prepareToPlay (48000.0, 256);
    const auto testGain = listTestGain (processor.getPluginManager());
    // An empty identifier stands for no hosted plug-in, so with one the test could not tell
    // hosting from removal.
    ASSERT_TRUE (testGain.fileOrIdentifier.isNotEmpty());

    writeUtf16 (fileOf ("Hosted"), presetJson ("Hosted", { { "hosted_plugin", { { "file_or_identifier", testGain.fileOrIdentifier.toStdString() } } } }));
    // The file was written after the processor had been built, so the folder is read again before
    // the menu can offer the preset.
    manager.loadUserPresetsFromFolder (temp.folder);

    // Fetches the node anew on each call, because hosting changes it while messages are pumped. An
    // empty name means nothing is hosted.
    const auto hostedName = [this]
    {
        auto node = processor.getHostedNode();
        return node != nullptr ? node->getProcessor()->getName() : juce::String();
    };

    choose ("Hosted");
    // Hosting may finish after choose() has returned, so this pumps messages until the name
    // appears or 5 seconds have passed.
    EXPECT_TRUE (pumpUntil ([&] { return hostedName() == "Cinderhold Test Gain"; }, 5000)) << hostedName();
    EXPECT_EQ (processor.getNonParams().fileOrIdentifier.get(), testGain.fileOrIdentifier);

    // A preset without a hosted plug-in removes it.
    choose ("Alpha");
    EXPECT_TRUE (pumpUntil ([&] { return hostedName().isEmpty(); }, 5000));
    EXPECT_TRUE (processor.getNonParams().fileOrIdentifier.get().isEmpty());
}

} // namespace brantel
