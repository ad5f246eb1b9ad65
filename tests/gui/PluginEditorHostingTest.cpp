// The editor's side of hosting, with the real processor, plug-in manager and plug-ins. The
// tests run without a display: the plug-in window then holds and sizes the hosted editor
// without a native window (the end-to-end test in tests/app shows it on a real desktop).
#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "gui/PluginEditor.h"
#include "hosting/BuiltPlugin.h"
#include "hosting/UnavailablePluginNotice.h"
#include "scanner/ScanTestUtils.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;

    // The size of TestGain's own editor.
    constexpr int testGainEditorWidth = 320;
    constexpr int testGainEditorHeight = 120;

    // Asks the named format what the file contains and returns the first match. A name picks one
    // plug-in out of a file that holds several; without one the first type found is taken. If
    // nothing matches, the description comes back empty, which SetUp catches by its missing
    // fileOrIdentifier.
    juce::PluginDescription describe (PluginManager& manager, const juce::String& formatName, const juce::String& file,
                                      const juce::String& name = {})
    {
        for (auto* format : manager.getFormatManager().getFormats())
        {
            if (format->getName() != formatName)
                continue;

            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, file);
            for (auto* type : types)
                if (name.isEmpty() || type->name == name)
                    return *type;
        }
        return {};
    }

    // Keeps the calls in order, null ones included, so a test can tell an unload followed by a
    // load from a direct swap. The pointers are only compared, so it does not matter if an
    // instance has gone since.
    struct ListenerCalls : PluginManager::Listener
    {
        std::vector<juce::AudioPluginInstance*> instances;
        void hostedPluginChanged (juce::AudioPluginInstance* instance) override { instances.push_back (instance); }
    };

    // Sets up a prepared processor with its editor open and a known list of three plug-ins and one
    // excluded file. Tests act through the browser or the processor, then pump messages until the
    // load or unload has taken effect, and look at the graph, the window and the stored
    // identifier.
    struct EditorHosting : ::testing::Test
    {
        void SetUp() override
        {
            processor.prepareToPlay (sampleRate, blockSize);
            auto& manager = processor.getPluginManager();
            auto& list = manager.getKnownPluginList();
            // The list is kept in a file that other processors read too, so it may start with
            // entries in it. The tests count rows, and need exactly the entries added below.
            list.clear();
            list.clearBlacklistedFiles();

            const juce::File gainBundle (CINDERHOLD_TEST_PLUGIN_TESTGAIN_VST3);
            gain = describe (manager, "VST3", gainBundle.getFullPathName());
            // The copy behaves just like TestGain but lies at another path, so isDuplicateOf tells
            // the two apart. Swapping between them shows whether state leaks from one to the
            // other, as both would understand it.
            otherGain = describe (manager, "VST3", test::copyVst3Bundle (gainBundle, folder.getFile(), "OtherGain").getFullPathName());
            withoutEditor = describe (manager, "VST", CINDERHOLD_TEST_PLUGIN_TESTSHELL_VST, "Cinderhold Test Shell Alpha");
            for (const auto* d : { &gain, &otherGain, &withoutEditor })
            {
                // A fatal failure here ends SetUp, and GoogleTest then skips the test body but
                // still runs TearDown.
                ASSERT_TRUE (d->fileOrIdentifier.isNotEmpty());
                list.addType (*d);
            }
            // Only the path is listed; no such file is created. It gives the table its one
            // excluded row, below the plug-ins.
            list.addToBlacklist (folder.getFile().getChildFile ("Crashy.so").getFullPathName());

            editorOwner.reset (processor.createEditor());
            editor = dynamic_cast<PluginEditor*> (editorOwner.get());
            ASSERT_NE (editor, nullptr);
            loader = test::findChild<PluginLoaderComponent> (*editor);
            ASSERT_NE (loader, nullptr);
            // Calls are recorded from here on, so nothing that happened while the editor was being
            // built is counted.
            manager.addListener (&calls);
            test::pumpMessages (50); // the table sorts the list; the list reaches its file
        }

        void TearDown() override
        {
            // The recorder is declared after the processor and so is destroyed before it. It has
            // to leave the manager's listeners first, or the manager would keep a pointer to a
            // dead object.
            processor.getPluginManager().removeListener (&calls);
            editorOwner.reset();
        }

        juce::TableListBox& table() { return loader->getPluginListComponent().getTableListBox(); }
        PluginDocumentWindow& window() { return editor->getPluginWindow(); }

        // The table shows the types in the list's own order, so an index into the list is also a
        // row number. It holds only until the list is sorted or changed again, so look it up just
        // before use. Returns -1 for a plug-in that is not listed.
        int rowOf (const juce::PluginDescription& d)
        {
            const auto types = processor.getPluginManager().getKnownPluginList().getTypes();
            for (int i = 0; i < types.size(); ++i)
                if (types[i].isDuplicateOf (d))
                    return i;
            return -1;
        }

        /** The user double-clicks the row; the table tells the panel through its mouse listener. */
        void doubleClickRow (int row)
        {
            // Selecting also scrolls the row into view. The table has components only for rows on
            // show, so the lookup after this could otherwise return null.
            table().selectRow (row);
            auto* rowComponent = table().getComponentForRowNumber (row);
            // A failure here returns from this helper only; the calling test goes on and fails at
            // its own wait for the plug-in.
            ASSERT_NE (rowComponent, nullptr);
            // The 2 near the end is the click count and the false says that the mouse was not
            // dragged.
            const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          rowComponent, rowComponent, juce::Time::getCurrentTime(), { 5.0f, 5.0f },
                                          juce::Time::getCurrentTime(), 2, false);
            loader->mouseDoubleClick (event);
        }

        void openFromBrowser (const juce::PluginDescription& d) { doubleClickRow (rowOf (d)); }

        // The instance the graph is running, or null if there is no hosted node or its processor
        // is not a plug-in instance. The pointer is not owned and may dangle once the plug-in is
        // replaced.
        juce::AudioPluginInstance* hosted()
        {
            auto node = processor.getHostedNode();
            return node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr;
        }

        bool isHosted (const juce::PluginDescription& d)
        {
            return hosted() != nullptr && hosted()->getPluginDescription().isDuplicateOf (d);
        }

        // Loading finishes on the message loop, so the loop has to run while waiting. False means
        // the plug-in had not arrived within the limit.
        bool waitForHosted (const juce::PluginDescription& d)
        {
            return test::pumpUntil ([&] { return isHosted (d); }, 5000);
        }

        // Null when the window is empty and also when it shows something other than a processor's
        // editor, such as the notice for a missing or crashed plug-in.
        juce::AudioProcessorEditor* shownEditor()
        {
            return dynamic_cast<juce::AudioProcessorEditor*> (window().getContentComponent());
        }

        // The first parameter runs from 0 to 1 for gains from 0 to 2, so a value of 0.375 reads as
        // 0.75. A plug-in must be hosted, as nothing here checks for null.
        float hostedGain() { return 2.0f * hosted()->getParameters()[0]->getValue(); }

        /** TestGain opened from the browser and set to this gain, then the session saved, as a
            host would (which puts the plug-in's state into "filterState"). */
        juce::MemoryBlock hostGainAndSave (float g)
        {
            openFromBrowser (gain);
            // GoogleTest's ASSERT macros need a void function, so a failed load gives an empty
            // block instead. Callers assert isHosted straight after the call.
            if (! waitForHosted (gain))
                return {};
            // Lets work that the load left on the message queue run before the gain is set, so
            // that it cannot overwrite it.
            test::pumpMessages (100);
            setHostedGain (g);
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            // Gives the message loop time to bring the state into "filterState", which callers go
            // on to compare or to put into a preset.
            test::pumpMessages (50);
            return block;
        }
        // The inverse of hostedGain: a gain of 0.5 is sent as 0.25. Listeners are notified as for
        // a user's change, which the preset test needs to see the preset become dirty.
        void setHostedGain (float g) { hosted()->getParameters()[0]->setValueNotifyingHost (g / 2.0f); }

        // Declared first so that it is destroyed last: the processor may still be running
        // OtherGain from the copy in this folder. The editor in turn comes after the processor,
        // and so goes before it.
        test::TemporaryFolder folder;
        PluginProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editorOwner;
        PluginEditor* editor = nullptr;
        PluginLoaderComponent* loader = nullptr;
        juce::PluginDescription gain, otherGain, withoutEditor;
        ListenerCalls calls;
    };
} // namespace

TEST_F (EditorHosting, AnExcludedRowOrNoSelectionOpensNothing)
{
    // The excluded files follow the plug-ins, so the first of them has the number of types as its
    // row: with three plug-ins in rows 0 to 2 it is row 3.
    const auto excludedRow = processor.getPluginManager().getKnownPluginList().getNumTypes();
    ASSERT_EQ (table().getNumRows(), excludedRow + 1);
    doubleClickRow (excludedRow);

    // OPEN with no row selected and nothing hosted.
    table().deselectAllRows();
    loader->openButton.triggerClick();

    // That nothing loads can only be shown by waiting: a load started by mistake gets time to
    // finish and be seen by the checks below.
    test::pumpMessages (300);
    EXPECT_EQ (hosted(), nullptr);
    EXPECT_TRUE (processor.getNonParams().fileOrIdentifier.get().isEmpty());
    EXPECT_TRUE (calls.instances.empty());
    EXPECT_FALSE (window().isVisible());
}

TEST_F (EditorHosting, OpensThePluginsOwnEditorInAWindowOfItsSize)
{
    openFromBrowser (gain);
    ASSERT_TRUE (waitForHosted (gain));

    EXPECT_EQ (processor.getNonParams().fileOrIdentifier.get(), gain.fileOrIdentifier);
    ASSERT_NE (shownEditor(), nullptr);
    EXPECT_EQ (shownEditor()->getAudioProcessor(), hosted());
    EXPECT_EQ (shownEditor()->getBounds(), juce::Rectangle<int> (0, 0, testGainEditorWidth, testGainEditorHeight));
    // The window is exactly as large as the editor, as a native title bar takes no room inside the
    // component's own bounds.
    EXPECT_EQ (window().getWidth(), testGainEditorWidth);
    EXPECT_EQ (window().getHeight(), testGainEditorHeight);
    EXPECT_TRUE (window().isVisible());
    EXPECT_TRUE (window().isAlwaysOnTop());
    EXPECT_EQ (window().getName(), "Plugin");
    EXPECT_TRUE (window().isUsingNativeTitleBar());
    EXPECT_FALSE (window().isResizable());
}

TEST_F (EditorHosting, OpeningTheHostedPluginAgainChangesNothing)
{
    openFromBrowser (gain);
    ASSERT_TRUE (waitForHosted (gain));
    test::pumpMessages (100);

    auto* instance = hosted();
    // A SafePointer turns null when its component is deleted. Together with the null check further
    // down it proves that the same editor is still there, not that two nulls are equal.
    const juce::Component::SafePointer<juce::Component> content (shownEditor());
    const auto callsBefore = calls.instances.size();
    // The counter must stand still as well, so that opening what is already open does not count as
    // a change of state.
    const auto counterBefore = processor.getParams().stateVersionNum->get();

    openFromBrowser (gain);
    test::pumpMessages (300);

    EXPECT_EQ (hosted(), instance);
    EXPECT_EQ (window().getContentComponent(), content.getComponent());
    EXPECT_NE (content.getComponent(), nullptr);
    EXPECT_TRUE (window().isVisible());
    EXPECT_EQ (calls.instances.size(), callsBefore);
    EXPECT_EQ (processor.getParams().stateVersionNum->get(), counterBefore);
}

TEST_F (EditorHosting, OpeningAnotherEmptiesTheWindowUnloadsTheOldAndLoadsTheNewWithItsDefaults)
{
    openFromBrowser (gain);
    ASSERT_TRUE (waitForHosted (gain));
    test::pumpMessages (100);
    // Differs from the default of 1.0, so a setting carried over to the other plug-in would show
    // in the gain read at the end.
    setHostedGain (0.5f);

    // Saving the session puts the hosted plug-in's state into "filterState".
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    ASSERT_TRUE (test::pumpUntil ([&] { return processor.getNonParams().filterState.get().isNotEmpty(); }, 1000));

    // Held beyond the unload, so that the old processor can still be asked for its active editor
    // and its node id after it has left the chain.
    const auto oldNode = processor.getHostedNode();
    const juce::Component::SafePointer<juce::Component> oldEditor (shownEditor());
    // From here the record holds just the swap: one call with null, then one with the new
    // instance.
    calls.instances.clear();

    openFromBrowser (otherGain);

    // At once: the window is empty but stays shown, the old plug-in is gone from the chain and
    // the new one is named while it loads.
    EXPECT_EQ (oldEditor.getComponent(), nullptr);
    // No messages have been pumped since the double-click, so these checks pass only if the old
    // plug-in is taken out within the click itself.
    EXPECT_EQ (window().getContentComponent(), nullptr);
    EXPECT_TRUE (window().isVisible());
    EXPECT_EQ (oldNode->getProcessor()->getActiveEditor(), nullptr);
    EXPECT_EQ (processor.getHostedNode(), nullptr);
    EXPECT_EQ (processor.getNonParams().fileOrIdentifier.get(), otherGain.fileOrIdentifier);

    ASSERT_TRUE (waitForHosted (otherGain));
    EXPECT_EQ (processor.getGraph().getNodeForId (oldNode->nodeID), nullptr);
    ASSERT_EQ (calls.instances.size(), 2u);
    EXPECT_EQ (calls.instances[0], nullptr); // the old one was unloaded first
    EXPECT_EQ (calls.instances[1], hosted());

    // It was filled by the save above, so being empty now shows that the old plug-in's state was
    // dropped and not offered to the new one.
    EXPECT_TRUE (processor.getNonParams().filterState.get().isEmpty());
    EXPECT_FLOAT_EQ (hostedGain(), 1.0f);
    ASSERT_NE (shownEditor(), nullptr);
    EXPECT_EQ (shownEditor()->getAudioProcessor(), hosted());
}

TEST_F (EditorHosting, AReplacedOrRemovedPluginNeverLeavesItsEditorBehind)
{
    // A preset or a restored state changes the hosted plug-in without the browser.
    const juce::String nextIdentifiers[] = { withoutEditor.fileOrIdentifier, {} };

    // The first pass replaces the plug-in and the second removes it. Each opens TestGain again
    // first, so the second also goes from a plug-in without an editor back to one with a window.
    for (const auto& next : nextIdentifiers)
    {
        SCOPED_TRACE (next);
        openFromBrowser (gain);
        ASSERT_TRUE (waitForHosted (gain));
        ASSERT_NE (shownEditor(), nullptr);

        const auto oldNode = processor.getHostedNode();
        const juce::Component::SafePointer<juce::Component> oldEditor (shownEditor());

        processor.getNonParams().fileOrIdentifier.set (next);
        // Any node other than the old one ends the wait, null included, so this returns as soon as
        // the old plug-in is out, even if its successor is still loading.
        ASSERT_TRUE (test::pumpUntil ([&] { return processor.getHostedNode() != oldNode; }, 5000));

        EXPECT_EQ (oldEditor.getComponent(), nullptr);
        EXPECT_EQ (oldNode->getProcessor()->getActiveEditor(), nullptr);
        EXPECT_EQ (window().getContentComponent(), nullptr);
        if (next.isNotEmpty())
        {
            // The new plug-in has no editor of its own: no window. It runs in a process of its
            // own, so it arrives a moment after the old one has gone.
            EXPECT_TRUE (test::pumpUntil ([&] { return isHosted (withoutEditor); }, 5000));
            EXPECT_FALSE (window().isVisible());
        }
    }
}

TEST_F (EditorHosting, ClosingTheWindowKeepsThePluginProcessing)
{
    openFromBrowser (gain);
    ASSERT_TRUE (waitForHosted (gain));
    test::pumpMessages (100);
    auto* instance = hosted();
    const juce::Component::SafePointer<juce::Component> content (shownEditor());

    // Called directly because there is no title bar button to press without a native window.
    window().closeButtonPressed();
    EXPECT_FALSE (window().isVisible());
    EXPECT_EQ (window().getContentComponent(), content.getComponent());
    EXPECT_NE (content.getComponent(), nullptr);

    setHostedGain (0.5f);
    // The output has to be the plug-in's signal alone. Any dry signal mixed in would move the
    // level ratio away from the gain of 0.5.
    test::setParam (*processor.getParams().dryWet, 1.0f);
    const auto input = test::makeSine (2, 24000, sampleRate, 1000.0, 0.25f);
    const auto output = test::processInBlocks (processor, input, blockSize);
    test::pumpMessages (100);

    EXPECT_EQ (hosted(), instance);
    // Only the second half of the half-second signal is measured, after any start-up ramp or
    // delay. Its 12000 samples hold 250 whole cycles of 1000 Hz, so a shift in time does not
    // change the level.
    EXPECT_NEAR (test::rms (output, 0, 12000, 12000) / test::rms (input, 0, 12000, 12000), 0.5f, 0.02f);

    // OPEN shows the same editor again.
    loader->openButton.triggerClick();
    test::pumpMessages (100);
    EXPECT_TRUE (window().isVisible());
    EXPECT_EQ (window().getContentComponent(), content.getComponent());
}

TEST_F (EditorHosting, ARestoredPluginKeepsItsSavedStateWhileABrowserOneStartsFromDefaults)
{
    const auto block = hostGainAndSave (0.75f);
    ASSERT_TRUE (isHosted (gain));

    PluginProcessor restored; // reads the same known list from its file
    restored.prepareToPlay (sampleRate, blockSize);
    restored.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // Created only after the state was set, so this editor meets a processor that already has a
    // plug-in to restore.
    std::unique_ptr<juce::AudioProcessorEditor> restoredEditor (restored.createEditor());
    auto& reopened = dynamic_cast<PluginEditor&> (*restoredEditor);

    struct Case
    {
        const char* route;
        const juce::PluginDescription* plugin;
        float expectedGain;
        bool stateKept;
    };
    // The order matters, as both cases run on the same processor: the second starts with the
    // restored state in place and must get rid of it.
    const Case cases[] = {
        { "restored", &gain, 0.75f, true },
        { "browser", &otherGain, 1.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.route);
        if (! c.stateKept)
        {
            auto& restoredTable = test::findChild<PluginLoaderComponent> (reopened)->getPluginListComponent().getTableListBox();
            const auto types = restored.getPluginManager().getKnownPluginList().getTypes();
            for (int i = 0; i < types.size(); ++i)
                if (types[i].isDuplicateOf (*c.plugin))
                    restoredTable.selectRow (i);
            // Runs the callback for opening the selected row, without a mouse event. The fixture's
            // own helpers cannot be used, since they act on the first editor.
            test::findChild<PluginLoaderComponent> (reopened)->onOpenPlugin();
        }

        ASSERT_TRUE (test::pumpUntil ([&]
                                      {
                                          auto node = restored.getHostedNode();
                                          auto* instance = node != nullptr ? dynamic_cast<juce::AudioPluginInstance*> (node->getProcessor()) : nullptr;
                                          return instance != nullptr && instance->getPluginDescription().isDuplicateOf (*c.plugin);
                                      },
                                      5000));
        test::pumpMessages (50);
        const auto restoredGain = 2.0f * restored.getHostedNode()->getProcessor()->getParameters()[0]->getValue();
        EXPECT_NEAR (restoredGain, c.expectedGain, 1.0e-4f);
        // Both sides are compared with stateKept: the restored plug-in must have the very text
        // that was saved, and the one from the browser must not.
        EXPECT_EQ (restored.getNonParams().filterState.get() == processor.getNonParams().filterState.get(), c.stateKept);
        EXPECT_EQ (restored.getNonParams().filterState.get().isEmpty(), ! c.stateKept);
    }
    restoredEditor.reset();
}

TEST_F (EditorHosting, AMissingPluginIsNamedAsNotAvailableAndComesBackWithItsSettingsOnceScanned)
{
    const auto block = hostGainAndSave (0.75f);
    ASSERT_TRUE (isHosted (gain));
    EXPECT_EQ (loader->getHostedPluginText(), gain.name);

    // The same project on a machine whose list lacks the plug-in: the other plug-in that runs
    // there leaves, and the browser and the plug-in window say what is missing.
    auto& list = processor.getPluginManager().getKnownPluginList();
    list.removeType (gain);
    // Another plug-in has to be running when the state arrives, so that the restore has something
    // to take out.
    openFromBrowser (otherGain);
    ASSERT_TRUE (waitForHosted (otherGain));
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    EXPECT_EQ (hosted(), nullptr);

    // The message is built from the file name in the saved identifier, not from the plug-in's
    // display name: a path ending in "Name.vst3" gives "Name is not available".
    const auto expected = juce::File (gain.fileOrIdentifier).getFileNameWithoutExtension() + " is not available";
    EXPECT_EQ (loader->getHostedPluginText(), expected);
    auto* notice = dynamic_cast<UnavailablePluginNotice*> (window().getContentComponent());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getMessage(), expected);
    loader->openButton.triggerClick();
    test::pumpMessages (20);
    EXPECT_TRUE (window().isVisible());

    // A scan finds it again; choosing it hosts it with the settings kept for it.
    list.addType (gain);
    // The table sorts the list after a change, so the row is looked up only once that has settled.
    test::pumpMessages (50);
    openFromBrowser (gain);
    ASSERT_TRUE (waitForHosted (gain));
    test::pumpMessages (50);
    // A plug-in opened from the browser otherwise starts at 1.0. Reading 0.75 shows that the state
    // was kept while its plug-in was missing.
    EXPECT_NEAR (hostedGain(), 0.75f, 1.0e-4f);
    EXPECT_EQ (loader->getHostedPluginText(), gain.name);
    EXPECT_NE (shownEditor(), nullptr);
}

TEST_F (EditorHosting, ReopeningTheEditorSendsTheHostedPluginNothing)
{
    hostGainAndSave (0.5f); // "filterState" now holds the plug-in at 0.5
    ASSERT_TRUE (isHosted (gain));
    // The running gain now differs from the saved one, so if reopening pushed the saved state into
    // the plug-in it would read 0.5 again.
    setHostedGain (1.5f);
    auto* instance = hosted();

    editorOwner.reset();
    editorOwner.reset (processor.createEditor());
    // Only editor is looked up again. The loader pointer belonged to the first editor, so the
    // table and browser helpers must not be used from here on.
    editor = dynamic_cast<PluginEditor*> (editorOwner.get());
    test::pumpMessages (300); // past the controller's one-shot

    EXPECT_EQ (hosted(), instance);
    EXPECT_NEAR (hostedGain(), 1.5f, 1.0e-4f);
}

TEST_F (EditorHosting, APresetOrABlockNamingTheHostedPluginBringsItsStateBackAndLeavesThePresetClean)
{
    hostGainAndSave (0.5f);
    ASSERT_TRUE (isHosted (gain));
    auto* instance = hosted();
    auto& presets = processor.getPresetManager();
    // Taken while the plug-in is at 0.5, so "filterState" carries that gain. The identifier is the
    // hosted plug-in's own, which lets the preset apply to the running instance without a new
    // load.
    const auto half = presets.createUserPreset (
        "Half",
        { { "dry_wet", 1.0 },
          { "hosted_plugin", { { "file_or_identifier", gain.fileOrIdentifier.toStdString() }, { "filterState", processor.getNonParams().filterState.get().toStdString() } } } });

    // Moves the gain to 1.5 and waits until the preset counts as changed. Without that the checks
    // for a clean preset below would pass even if nothing had been reset.
    auto userTurnsItUp = [&]
    {
        setHostedGain (1.5f);
        return test::pumpUntil ([&] { return presets.getIsDirty(); }, 1000);
    };
    auto runningAtHalf = [&] { return test::pumpUntil ([&] { return std::abs (hostedGain() - 0.5f) < 1.0e-4f; }, 2000); };

    // A preset that names the hosted plug-in: the running instance takes the preset's state.
    ASSERT_TRUE (userTurnsItUp());
    presets.loadPreset (half);
    ASSERT_TRUE (runningAtHalf());
    EXPECT_EQ (hosted(), instance);
    // Taking on a state can itself cause parameter changes that arrive late. The wait lets them
    // through, so that the preset is clean for good and not just at this moment.
    test::pumpMessages (300);
    EXPECT_FALSE (presets.getIsDirty());

    // A session saved clean, restored after the user changed the plug-in: the same.
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    ASSERT_TRUE (userTurnsItUp());
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    ASSERT_TRUE (runningAtHalf());
    EXPECT_EQ (hosted(), instance);
    test::pumpMessages (300);
    EXPECT_FALSE (presets.getIsDirty());
}

TEST_F (EditorHosting, TheEqPlotIsDrawnBesideTheOpenColumnNotUnderIt)
{
    // Past the controller's one-shot, which closes the column, the user presses PLUGINS.
    test::pumpMessages (EditorController::restoreDelayMs + 100);
    test::findChild<ToolbarComponent> (*editor)->getPluginsButton().triggerClick();
    // The column opens over several messages, so both its button and its bounds are waited for
    // before anything is measured.
    ASSERT_TRUE (test::pumpUntil ([&] { return loader->closeButton.isVisible() && ! loader->getBounds().isEmpty(); }, 2000));

    // The whole frequency range of the plot, 20 Hz to 20 kHz, lies left of the column.
    auto& plot = test::findChild<eq::EQEditor> (*editor)->getPlot();
    const auto column = loader->getBounds();
    // The plot and the column have different parents, so the plot's bounds are converted to the
    // editor's coordinates before they are compared.
    const auto plotArea = editor->getLocalArea (&plot, plot.getLocalBounds());
    EXPECT_EQ (plotArea.getRight(), column.getX());
    EXPECT_EQ (plotArea.getX(), 0);
    EXPECT_FALSE (plotArea.intersects (column));
    for (const auto hz : { 20.0f, 20000.0f })
    {
        const auto x = editor->getLocalPoint (&plot, juce::Point<float> (plot.getXCoordinateForFrequency (hz), 0.0f)).x;
        EXPECT_GE (x, 0.0f) << hz;
        // Strictly less, because the column's left edge is also the plot's right edge: a point at
        // that x would already be under the column.
        EXPECT_LT (x, static_cast<float> (column.getX())) << hz;
    }

    // Closed, the plot takes the whole width back.
    loader->closeButton.triggerClick();
    EXPECT_TRUE (test::pumpUntil ([&] { return editor->getLocalArea (&plot, plot.getLocalBounds()).getRight() == editor->getWidth(); }, 2000));
}

} // namespace brantel

namespace brantel
{
TEST_F (EditorHosting, APluginThatCrashesIsSaidSoWhereItsNameAndEditorWereReloadsWithItsSettingsOrIsRemoved)
{
    openFromBrowser (gain);
    ASSERT_TRUE (waitForHosted (gain));
    ASSERT_NE (shownEditor(), nullptr);
    EXPECT_TRUE (window().isVisible());

    // The plug-in, at 0.75, dies in its third block after it was prepared.
    auto* instance = hosted();
    const auto faulty = test::testGainVst3State (0.75f, 0, "crash", 3);
    instance->setStateInformation (faulty.getData(), static_cast<int> (faulty.getSize()));
    instance->prepareToPlay (sampleRate, blockSize);
    // Eight blocks take the plug-in well past its third, so the crash happens while audio is still
    // being processed.
    const auto input = test::makeSine (2, 8 * blockSize, sampleRate, 1000.0, 0.25f);
    test::processInBlocks (processor, input, blockSize);

    const auto crashed = gain.name + " crashed";
    // The crash reaches the browser by way of the message loop, some time after processInBlocks
    // has returned.
    ASSERT_TRUE (test::pumpUntil ([&] { return loader->getHostedPluginText() == crashed; }, 5000));
    auto* notice = dynamic_cast<UnavailablePluginNotice*> (window().getContentComponent());
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->getMessage(), crashed);
    EXPECT_TRUE (notice->offersReload());
    EXPECT_TRUE (window().isVisible());
    // Only the plug-in's process has died. The instance stays in the graph, so there is something
    // to reload.
    EXPECT_EQ (hosted(), instance);

    // The browser's top row offers Reload beside the name, with the browser open.
    editor->getToolbar().getPluginsButton().onClick();
    EXPECT_TRUE (loader->reloadButton.isVisible());
    EXPECT_TRUE (loader->reloadButton.getBounds().getRight() <= loader->getWidth() - 40);
    // Writes a picture for people to look at when the variable names a folder. No check depends on
    // it.
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("CINDERHOLD_SCREENSHOT_DIR", {}); dir.isNotEmpty())
        if (auto png = juce::File (dir).getChildFile ("browser-crashed.png").createOutputStream())
            juce::PNGImageFormat().writeImageToStream (loader->createComponentSnapshot (loader->getLocalBounds()), *png);

    // Reload: the same instance in the graph, a new process with the settings it had, and its
    // editor back where the notice was.
    notice->reloadButton.triggerClick();
    // Reloading starts a new process and restores the settings, so this wait has a longer limit
    // than the others.
    ASSERT_TRUE (test::pumpUntil ([&] { return shownEditor() != nullptr; }, 20000));
    EXPECT_EQ (loader->getHostedPluginText(), gain.name);
    EXPECT_EQ (hosted(), instance);
    EXPECT_NEAR (hostedGain(), 0.75f, 1.0e-4f);

    // It crashes again (its settings hold the fault); Remove takes it out, as DEACTIVATE does.
    test::processInBlocks (processor, input, blockSize);
    ASSERT_TRUE (test::pumpUntil ([&] { return loader->getHostedPluginText() == crashed; }, 5000));
    // Fetched again because the first notice gave way to the editor on reload, and the old pointer
    // must not be used.
    notice = dynamic_cast<UnavailablePluginNotice*> (window().getContentComponent());
    ASSERT_NE (notice, nullptr);
    notice->removeButton.triggerClick();
    ASSERT_TRUE (test::pumpUntil ([&] { return hosted() == nullptr; }, 5000));
    EXPECT_TRUE (processor.getNonParams().fileOrIdentifier.get().isEmpty());
    // Removing the plug-in must leave the user something to undo.
    EXPECT_TRUE (processor.getEditHistory().canUndo());
}
} // namespace brantel
