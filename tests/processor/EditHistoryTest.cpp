// Undo, redo and the A/B comparison, driven as the user drives them: mouse and key events on
// the real editor, the real processor and a real hosted plug-in (TestGain's VST3).
#include "gui/EditorTestFixture.h"
#include "gui/eq/MouseEvents.h"
#include "foundation/state/StateSerializer.h"

namespace brantel
{
using namespace test;

namespace
{
    /**
        What a state block says of the user's settings: every parameter but the state counter,
        and the hosted plug-in with its state.
    */
    std::map<std::string, nlohmann::json> settingsIn (PluginProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        const auto json = foundation::StateSerializer::parse (block.getData(), block.getSize());

        std::map<std::string, nlohmann::json> settings;
        const auto& nonParams = json.at (1);
        for (size_t i = 0; i + 1 < nonParams.size(); i += 2)
            if (nonParams[i] == "file_or_identifier" || nonParams[i] == "filterState")
                settings[nonParams[i].get<std::string>()] = nonParams[i + 1];

        const auto& params = json.at (2);
        for (size_t i = 0; i + 1 < params.size(); i += 2)
            if (params[i] != "state_version_num")
                settings[params[i].get<std::string>()] = params[i + 1];
        return settings;
    }

    const juce::KeyPress undoKey { 'z', juce::ModifierKeys::commandModifier, 0 };
    const juce::KeyPress redoKey { 'z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0 };

    struct EditHistoryTest : EditorTestFixture
    {
        void SetUp() override
        {
            processor.prepareToPlay (48000.0, 256);
            auto& list = processor.getPluginManager().getKnownPluginList();
            list.clear();
            gain = listTestGain (processor.getPluginManager());
            ASSERT_TRUE (gain.fileOrIdentifier.isNotEmpty());
        }

        EditHistory& history() { return processor.getEditHistory(); }

        // The editor open now: a test may close it and open another.
        PluginEditor& openEditor() { return dynamic_cast<PluginEditor&> (*editorHolder); }
        FootbarComponent& footbar() { return openEditor().getFootbar(); }

        juce::AudioProcessor* hosted()
        {
            const auto node = processor.getHostedNode();
            return node != nullptr ? node->getProcessor() : nullptr;
        }

        juce::AudioProcessor* waitForHosted()
        {
            pumpUntil ([this] { return hosted() != nullptr; }, 10000);
            return hosted();
        }

        /** Chooses the plug-in in the browser, as a double-click on its row does. */
        void hostGain() { openEditor().getPluginLoader().onPluginChosen (gain); }

        /** Drags a knob of the mix panel upwards by some pixels, in one press. */
        void dragMixKnob (size_t index, float pixels)
        {
            auto& knob = openEditor().getMixPanel().getKnob (index).getSlider();
            drag (knob, { 42.0f, 40.0f }, { 42.0f, 40.0f - pixels });
            pumpMessages (5);
        }

        void press (const juce::KeyPress& key)
        {
            openEditor().keyPressed (key);
            pumpMessages (5);
        }

        juce::PluginDescription gain;
    };
} // namespace

TEST_F (EditHistoryTest, MixedEditsUndoneToTheStartGiveTheSettingsBeforeThemAndRedoneTheSettingsAfter)
{
    const auto before = settingsIn (processor);

    dragMixKnob (1, 40.0f);                                                               // output gain
    click (editor.getHarmonicsPanel().getHarmonicComponent().getSelector (HarmonicComponent::right)); // saturator and its on/off
    click (editor.getFocusPanel().getFilterButton (2));                                  // band type
    processor.getPresetManager().loadPreset (PresetManager::createFactoryPresets().at (3));
    pumpMessages (5);
    dragMixKnob (0, -30.0f); // dry/wet, after the preset
    hostGain();
    ASSERT_NE (waitForHosted(), nullptr);
    pumpMessages (20);

    const auto after = settingsIn (processor);
    ASSERT_NE (after, before);
    EXPECT_EQ (history().getNumUndoSteps(), 6u);

    for (int presses = 0; presses < 20 && history().canUndo(); ++presses)
        press (undoKey);
    pumpMessages (20);
    EXPECT_EQ (hosted(), nullptr);
    EXPECT_EQ (settingsIn (processor), before);

    for (int presses = 0; presses < 20 && history().canRedo(); ++presses)
        press (redoKey);
    ASSERT_NE (waitForHosted(), nullptr);
    pumpMessages (20);
    EXPECT_EQ (settingsIn (processor), after);
}

TEST_F (EditHistoryTest, AGestureIsOneStepAndNeitherAutomationNorARestoredStateIsRecorded)
{
    auto& outputGain = *params.outputGain;
    const auto start = outputGain.get();
    dragMixKnob (1, 60.0f); // eight moves, one press
    ASSERT_NE (outputGain.get(), start);
    EXPECT_EQ (history().getNumUndoSteps(), 1u);

    // Clicking a saturator sets its kind and switches saturation on: both go in one step.
    click (editor.getHarmonicsPanel().getHarmonicComponent().getSelector (HarmonicComponent::right));
    EXPECT_EQ (history().getNumUndoSteps(), 2u);

    // Automation, and a state the host restores, are not the user's edits.
    params.dryWet->setValueNotifyingHost (0.9f);
    juce::MemoryBlock block;
    PluginProcessor other;
    setParam (*other.getParams().outputGain, 4.0f);
    other.getStateInformation (block);
    const auto restoredDryWet = other.getParams().dryWet->get();
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    pumpMessages (20);
    EXPECT_EQ (history().getNumUndoSteps(), 2u);

    // Undoing the saturator click sets back what it moved and nothing else.
    press (undoKey);
    EXPECT_FALSE (params.harmonicOnOff->get());
    EXPECT_EQ (outputGain.get(), 4.0f);
    EXPECT_EQ (params.dryWet->get(), restoredDryWet);

    // A new edit after an undo drops what could have been redone.
    EXPECT_TRUE (history().canRedo());
    dragMixKnob (0, 20.0f);
    EXPECT_FALSE (history().canRedo());
}

TEST_F (EditHistoryTest, KeepsTheLatestHundredStepsAndOutlivesTheEditor)
{
    // Fine wheel steps on dry/wet: each notch one gesture, one step, none reaching the end.
    auto& knob = editor.getMixPanel().getKnob (0).getSlider();
    juce::MouseWheelDetails notch {};
    notch.deltaY = 50.0f / 256.0f;
    const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };

    std::vector<float> values;
    for (int i = 0; i < 105; ++i)
    {
        knob.mouseWheelMove (mouseEvent (knob, { 42.0f, 40.0f }, shift, { 42.0f, 40.0f }, false), notch);
        pumpMessages (1);
        values.push_back (params.dryWet->get());
    }
    ASSERT_LT (values.front(), values.back());
    EXPECT_EQ (history().getNumUndoSteps(), EditHistory::maximumSteps);

    // Closed and opened again, the editor offers the same history.
    editorHolder.reset();
    editorHolder.reset (processor.createEditor());
    auto& reopened = dynamic_cast<PluginEditor&> (*editorHolder);
    auto& undoButton = reopened.getFootbar().undoButton;
    EXPECT_TRUE (undoButton.isEnabled());
    EXPECT_FALSE (reopened.getFootbar().redoButton.isEnabled());

    int undone = 0;
    while (undoButton.isEnabled() && undone < 200)
    {
        undoButton.triggerClick();
        pumpMessages (1);
        ++undone;
    }
    EXPECT_EQ (undone, 100);
    EXPECT_EQ (params.dryWet->get(), values[4]);
    EXPECT_TRUE (reopened.getFootbar().redoButton.isEnabled());
}

TEST_F (EditHistoryTest, AGestureThatNeverEndsIsClosedSoUndoKeepsWorking)
{
    const auto start = params.dryWet->get();
    auto& knob = editor.getMixPanel().getKnob (0).getSlider();
    const juce::ModifierKeys held { juce::ModifierKeys::leftButtonModifier };

    // The editor goes in the middle of a drag: no mouse-up, no gesture end.
    knob.mouseDown (mouseEvent (knob, { 42.0f, 40.0f }, held, { 42.0f, 40.0f }, false));
    knob.mouseDrag (mouseEvent (knob, { 42.0f, 10.0f }, held, { 42.0f, 40.0f }, true));
    pumpMessages (5);
    const auto dragged = params.dryWet->get();
    ASSERT_NE (dragged, start);
    editorHolder.reset();
    pumpMessages (5);
    EXPECT_EQ (history().getNumUndoSteps(), 1u);

    EXPECT_TRUE (history().canUndo());
    history().undo();
    EXPECT_EQ (params.dryWet->get(), start);
    history().redo();
    EXPECT_EQ (params.dryWet->get(), dragged);

    // A gesture whose end arrives while a host's restore is pending still ends its step.
    editorHolder.reset (processor.createEditor());
    auto& reopened = dynamic_cast<PluginEditor&> (*editorHolder);
    auto& output = reopened.getMixPanel().getKnob (1).getSlider();
    output.mouseDown (mouseEvent (output, { 42.0f, 40.0f }, held, { 42.0f, 40.0f }, false));
    output.mouseDrag (mouseEvent (output, { 42.0f, 20.0f }, held, { 42.0f, 40.0f }, true));
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    std::thread ([&] { processor.setStateInformation (block.getData(), static_cast<int> (block.getSize())); }).join();
    output.mouseUp (mouseEvent (output, { 42.0f, 20.0f }, held, { 42.0f, 40.0f }, true));
    pumpMessages (50);

    const auto before = history().getNumUndoSteps();
    dragMixKnob (0, 20.0f);
    EXPECT_EQ (history().getNumUndoSteps(), before + 1);
    press (undoKey);
    EXPECT_EQ (params.dryWet->get(), dragged);
}

TEST_F (EditHistoryTest, StepsHoldingLargeHostedStatesStayWithinTheirMemory)
{
    hostGain();
    ASSERT_NE (waitForHosted(), nullptr);

    // 100 steps, each naming a plug-in with a state of a megabyte.
    juce::MemoryBlock large (1024 * 1024);
    for (int i = 0; i < 100; ++i)
    {
        large[0] = static_cast<char> (i);
        const auto identifier = "/nowhere/Missing" + juce::String (i % 2) + ".vst3";
        editor.updateNewActivePlugin (identifier, large.toBase64Encoding());
    }
    EXPECT_LE (history().getStepBytes(), EditHistory::maximumBytes);
    EXPECT_GT (history().getNumUndoSteps(), 2u);

    // The latest steps are the ones kept, and undo brings back the state each one replaced.
    const auto latest = processor.getNonParams().filterState.get();
    history().undo();
    EXPECT_EQ (processor.getNonParams().fileOrIdentifier.get(), "/nowhere/Missing0.vst3");
    EXPECT_NE (processor.getNonParams().filterState.get(), latest);
    EXPECT_EQ (processor.getNonParams().filterState.get().length(), latest.length());
}

TEST_F (EditHistoryTest, ABKeepsEachSidesParametersAndHostedPluginState)
{
    auto& fb = footbar();

    // A: some settings, with TestGain hosted at one gain.
    dragMixKnob (1, 30.0f);
    hostGain();
    auto* hostedGain = waitForHosted();
    ASSERT_NE (hostedGain, nullptr);
    hostedGain->getParameters()[0]->setValueNotifyingHost (0.25f);
    const auto outputA = params.outputGain->get();

    fb.copyButton.triggerClick(); // A to B
    fb.sideBButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (history().getShowingSide(), EditHistory::Side::b);
    EXPECT_EQ (params.outputGain->get(), outputA);

    // B: other settings, the same plug-in at another gain.
    dragMixKnob (1, -80.0f);
    click (editor.getFocusPanel().getFilterButton (0));
    ASSERT_NE (hosted(), nullptr);
    hosted()->getParameters()[0]->setValueNotifyingHost (0.75f);
    const auto settingsB = settingsIn (processor);
    const auto outputB = params.outputGain->get();
    ASSERT_NE (outputB, outputA);

    for (int round = 0; round < 2; ++round)
    {
        fb.sideAButton.triggerClick();
        pumpMessages (20);
        EXPECT_EQ (params.outputGain->get(), outputA);
        EXPECT_EQ (params.focusBand().type->getIndex(), 1);
        ASSERT_NE (waitForHosted(), nullptr);
        EXPECT_NEAR (hosted()->getParameters()[0]->getValue(), 0.25f, 1.0e-6f);

        fb.sideBButton.triggerClick();
        pumpMessages (20);
        EXPECT_EQ (params.outputGain->get(), outputB);
        EXPECT_EQ (params.focusBand().type->getIndex(), 0);
        ASSERT_NE (waitForHosted(), nullptr);
        EXPECT_NEAR (hosted()->getParameters()[0]->getValue(), 0.75f, 1.0e-6f);
        EXPECT_EQ (settingsIn (processor), settingsB);
    }

    // A switch is one step: undone, A shows again, with its settings.
    press (undoKey);
    EXPECT_EQ (history().getShowingSide(), EditHistory::Side::a);
    EXPECT_TRUE (fb.sideAButton.getToggleState());
    EXPECT_EQ (params.outputGain->get(), outputA);
    EXPECT_NEAR (hosted()->getParameters()[0]->getValue(), 0.25f, 1.0e-6f);

    // Copying the other side over the showing one takes its settings at once, and is undone as one step.
    fb.sideBButton.triggerClick();
    fb.sideAButton.triggerClick();
    pumpMessages (20);
    history().copySide (EditHistory::Side::b);
    pumpMessages (20);
    EXPECT_EQ (params.outputGain->get(), outputB);
    press (undoKey);
    EXPECT_EQ (params.outputGain->get(), outputA);
}

TEST_F (EditHistoryTest, ABAndUndoOverAMissingPluginKeepItsSettings)
{
    auto& fb = footbar();
    const juce::String missing = "/nowhere/Gone.vst3", kept = "10.kept.state";

    // A project whose plug-in is not on this machine: A names it, with its settings kept.
    const nlohmann::json block { "0.0.55", { "filterState", kept.toStdString(), "file_or_identifier", missing.toStdString() }, nlohmann::json::array() };
    const auto text = block.dump();
    processor.setStateInformation (text.data(), static_cast<int> (text.size()));
    ASSERT_EQ (processor.getNonParams().fileOrIdentifier.get(), missing);
    const auto settingsA = settingsIn (processor);
    EXPECT_EQ (settingsA.at ("filterState"), kept.toStdString());

    // B hosts TestGain instead; switching back and forth, and undoing all of it, keeps A's.
    fb.sideBButton.triggerClick();
    pumpMessages (20);
    hostGain();
    ASSERT_NE (waitForHosted(), nullptr);
    dragMixKnob (1, 30.0f);

    for (int round = 0; round < 2; ++round)
    {
        fb.sideAButton.triggerClick();
        pumpMessages (20);
        EXPECT_EQ (hosted(), nullptr);
        EXPECT_EQ (settingsIn (processor), settingsA);
        fb.sideBButton.triggerClick();
        ASSERT_NE (waitForHosted(), nullptr);
    }

    while (history().canUndo())
        history().undo();
    pumpMessages (20);
    EXPECT_EQ (history().getShowingSide(), EditHistory::Side::a);
    EXPECT_EQ (settingsIn (processor), settingsA);

    // Redone and undone again, a step that names it never writes an empty state over it.
    while (history().canRedo())
        history().redo();
    while (history().canUndo())
        history().undo();
    pumpMessages (20);
    EXPECT_EQ (settingsIn (processor), settingsA);
}

TEST_F (EditHistoryTest, TheFootbarButtonsSitAtTheRightAndFollowTheHistory)
{
    auto& fb = footbar();
    EXPECT_FALSE (fb.undoButton.isEnabled());
    EXPECT_FALSE (fb.redoButton.isEnabled());
    EXPECT_TRUE (fb.sideAButton.getToggleState());

    // Right to left, clear of the editor's resize corner: copy, B, A, redo, undo; over the
    // version label, whose text keeps the left.
    const auto width = fb.getWidth();
    EXPECT_LE (fb.copyButton.getRight(), width - 20);
    EXPECT_GE (fb.copyButton.getRight(), width - 40);
    EXPECT_LT (fb.sideBButton.getRight(), fb.copyButton.getX());
    EXPECT_LT (fb.sideAButton.getRight(), fb.sideBButton.getX());
    EXPECT_LT (fb.redoButton.getRight(), fb.sideAButton.getX());
    EXPECT_LT (fb.undoButton.getRight(), fb.redoButton.getX());
    EXPECT_LT (fb.getVersionLabel().getFont().getStringWidth (fb.getVersionLabel().getText()) + 10, fb.undoButton.getX());
    for (auto* b : { &fb.undoButton, &fb.redoButton, &fb.sideAButton, &fb.sideBButton, &fb.copyButton })
        EXPECT_TRUE (fb.getLocalBounds().contains (b->getBounds()));

    // Drawn: the undo arrow in the label colour once it can be used, in the dim one before.
    const auto inkOf = [&]
    {
        const auto image = render (fb);
        const auto area = fb.undoButton.getBounds().reduced (6, 5);
        int lightPixels = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                lightPixels += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return lightPixels;
    };
    EXPECT_EQ (inkOf(), 0);

    dragMixKnob (1, 30.0f);
    EXPECT_TRUE (fb.undoButton.isEnabled());
    EXPECT_GT (inkOf(), 10);

    fb.undoButton.triggerClick();
    pumpMessages (5);
    EXPECT_FALSE (fb.undoButton.isEnabled());
    EXPECT_TRUE (fb.redoButton.isEnabled());
    EXPECT_EQ (fb.copyButton.getButtonText(), juce::String::fromUTF8 ("A\xe2\x86\x92" "B"));
}

} // namespace brantel
