/*
 * Drives a live editor through host parameter changes and button clicks, then checks which parts
 * are enabled, which are shown and how wide the EQ is. Both hostSets and click end by broadcasting
 * the parameter changes, so the expectations after them see an editor that has caught up. The
 * browser column starts out shown and is hidden by a timer, so tests that depend on its state wait
 * for that first. The last test builds its own processor and editor, because there a plug-in has
 * to be hosted before the editor opens.
 */
#include "EditorTestFixture.h"

namespace brantel
{
using namespace test;

namespace
{
    // The references are bound after the base fixture has built the editor, so the child lookups
    // find a complete component tree; a missing child throws before the test body runs.
    struct ControllerTest : EditorTestFixture
    {
        ToolbarComponent& toolbar = child<ToolbarComponent>();
        ParamHarmonicsComponent& harmonics = child<ParamHarmonicsComponent>();
        PluginLoaderComponent& browser = child<PluginLoaderComponent>();

        /** Everything the power switch takes out of the user's hands. */
        std::vector<juce::Component*> poweredComponents()
        {
            // The power button itself is left out: it has to stay usable while the power is off,
            // or nothing in the editor could switch it on again.
            return { &child<eq::EQEditor>(), &child<ParamFocusComponent>(), &harmonics, &child<ParamMixComponent>(), &browser,
                     &toolbar.getPluginsButton() };
        }

        // Goes by the bounds, not by visibility: a hidden column is one laid out to an empty
        // rectangle.
        bool browserShown() { return ! browser.getBounds().isEmpty(); }

        // The close button going invisible is the sign that the timer has run. The assertion
        // returns from this helper only, so after a timeout the calling test carries on with its
        // own checks.
        void waitForTheOneShotTimer()
        {
            ASSERT_TRUE (pumpUntil ([&] { return ! browser.closeButton.isVisible(); }, 2000));
        }
    };
} // namespace

TEST_F (ControllerTest, ThePowerSwitchGreysOutAndDisablesTheEditorAndBackAgain)
{
    for (auto* c : poweredComponents())
        EXPECT_TRUE (c->isEnabled());

    // From the host.
    hostSets (*params.power, 0.0f);
    EXPECT_FALSE (toolbar.getPowerButton().getToggleState());
    for (auto* c : poweredComponents())
        EXPECT_FALSE (c->isEnabled()) << c->getName();

    // Disabled controls ignore input.
    click (harmonics.getHarmonicComponent().getSelector (HarmonicComponent::centre));
    // A working centre selector would have written type 1, so index 0 shows that the click was
    // dropped.
    EXPECT_EQ (params.saturationType->getIndex(), 0);

    // From the switch itself.
    click (toolbar.getPowerButton());
    EXPECT_TRUE (params.power->get());
    for (auto* c : poweredComponents())
        EXPECT_TRUE (c->isEnabled()) << c->getName();
    click (toolbar.getPowerButton());
    EXPECT_FALSE (params.power->get());
    EXPECT_FALSE (child<ParamMixComponent>().isEnabled());
}

TEST_F (ControllerTest, SaturationEnablesTheAutomaticGainSwitch)
{
    // Only saturation decides; the automatic gain's own settings do not.
    struct Case
    {
        bool saturation, autoGain, transient;
        bool switchEnabled;
    };
    // The last row is the telling one: automatic gain is on but saturation is off, and the switch
    // is still expected to be disabled.
    const Case cases[] = {
        { false, false, false, false },
        { true, false, false, true },
        { true, true, false, true },
        { true, true, true, true },
        { false, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.saturation << c.autoGain << c.transient);
        hostSets (*params.harmonicOnOff, c.saturation ? 1.0f : 0.0f);
        hostSets (*params.autoGainOnOff, c.autoGain ? 1.0f : 0.0f);
        hostSets (*params.autoGainType, c.transient ? 1.0f : 0.0f);

        EXPECT_EQ (harmonics.getAutoGainSwitch().isEnabled(), c.switchEnabled);
        EXPECT_EQ (harmonics.getAutoGainCaption().isEnabled(), c.switchEnabled);
    }

    // Turning saturation off with its selector greys out the switch too.
    click (harmonics.getHarmonicComponent().getSelector (HarmonicComponent::right));
    // The last case left saturation off, so the first click on this selector turns it on and the
    // second, on the selector now lit, turns it off.
    EXPECT_TRUE (harmonics.getAutoGainSwitch().isEnabled());
    click (harmonics.getHarmonicComponent().getSelector (HarmonicComponent::right));
    EXPECT_FALSE (params.harmonicOnOff->get());
    EXPECT_FALSE (harmonics.getAutoGainSwitch().isEnabled());
    EXPECT_FALSE (harmonics.getAutoGainCaption().isEnabled());
}

TEST_F (ControllerTest, TheBrowserColumnShowsForTheFirstMomentThenFollowsPluginsAndClose)
{
    // No messages have been pumped yet, so the timer cannot have fired and this is the state the
    // editor opens in.
    EXPECT_TRUE (browserShown());
    waitForTheOneShotTimer();
    EXPECT_FALSE (browserShown());
    EXPECT_TRUE (toolbar.getPluginsButton().isVisible());
    for (auto* b : { &browser.openButton, &browser.deactivateButton, &browser.closeButton })
        EXPECT_FALSE (b->isVisible());

    click (toolbar.getPluginsButton());
    EXPECT_TRUE (browserShown());
    EXPECT_FALSE (toolbar.getPluginsButton().isVisible());
    for (auto* b : { &browser.openButton, &browser.deactivateButton, &browser.closeButton })
        EXPECT_TRUE (b->isVisible());
    // The open column takes its width from the EQ, which gets the full editor width back on
    // closing.
    EXPECT_EQ (child<eq::EQEditor>().getWidth(), editor.getWidth() - PluginEditor::browserWidth);

    click (browser.closeButton);
    EXPECT_FALSE (browserShown());
    EXPECT_TRUE (toolbar.getPluginsButton().isVisible());
    EXPECT_EQ (child<eq::EQEditor>().getWidth(), editor.getWidth());
}

TEST_F (ControllerTest, DeactivateForgetsTheHostedPlugin)
{
    waitForTheOneShotTimer();
    // Set only once the timer has run, so that the restore at opening does not act on these
    // made-up values. They only need to be non-empty for the checks below to mean something.
    processor.getNonParams().filterState.set ("c3RhdGU=");
    processor.getNonParams().fileOrIdentifier.set ("/nowhere/Gone.vst3");
    click (toolbar.getPluginsButton());

    click (browser.deactivateButton);
    EXPECT_TRUE (processor.getNonParams().fileOrIdentifier.get().isEmpty());
    EXPECT_TRUE (processor.getNonParams().filterState.get().isEmpty());
}

TEST (EditorController, ReopeningTheEditorKeepsTheHostedPluginAsItIs)
{
    PluginProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    const auto testGain = listTestGain (processor.getPluginManager());
    // Stops here if the test plug-in was not found, instead of waiting five seconds for a node
    // that cannot appear.
    ASSERT_TRUE (testGain.fileOrIdentifier.isNotEmpty());

    processor.getNonParams().fileOrIdentifier.set (testGain.fileOrIdentifier);
    ASSERT_TRUE (pumpUntil ([&] { return processor.getHostedNode() != nullptr; }, 5000));
    const auto hosted = processor.getHostedNode();

    // The editor's restore, 100 ms after it opens, names the plug-in already hosted: no reload.
    std::unique_ptr<juce::AudioProcessorEditor> editor { processor.createEditor() };
    auto& browser = *findChild<PluginLoaderComponent> (*editor);
    ASSERT_TRUE (pumpUntil ([&] { return ! browser.closeButton.isVisible(); }, 2000));
    // Leaves time after the restore for a reload, if one had been started, to show up as a
    // different node.
    pumpMessages (50);
    // Comparing the node catches a reload of the same plug-in, which would leave the identifier
    // unchanged.
    EXPECT_EQ (processor.getHostedNode(), hosted);
    EXPECT_EQ (processor.getNonParams().fileOrIdentifier.get(), testGain.fileOrIdentifier);
}

} // namespace brantel
