/*
 * Checks the harmonics panel: its layout, and how three selector buttons work with two parameters,
 * the saturation type and the saturation switch. A click writes both parameters, and the next
 * listener broadcast lights the selectors from the type. A change of type by the host only moves
 * the lights. The types do not follow the order on screen: left is 2, centre is 1, right is 3, and
 * 0 means none is lit.
 */
#include "EditorTestFixture.h"

namespace brantel
{
using namespace test;
using KnobPosition = HarmonicComponent::KnobPosition;

namespace
{
    struct HarmonicsPanelTest : EditorTestFixture
    {
        ParamHarmonicsComponent& panel = child<ParamHarmonicsComponent>();
        HarmonicComponent& harmonics = panel.getHarmonicComponent();

        RadioButton& selector (KnobPosition s) { return harmonics.getSelector (s); }

        /** Crunch, Warmth, Grit: which selectors are lit. */
        std::array<bool, 3> lit()
        {
            return { selector (HarmonicComponent::left).getToggleState(), selector (HarmonicComponent::centre).getToggleState(),
                     selector (HarmonicComponent::right).getToggleState() };
        }

        /** Counts click callbacks of the given buttons. */
        struct ClickCounter : juce::Button::Listener
        {
            void buttonClicked (juce::Button*) override { ++count; }
            int count = 0;
        };
    };

    using Lit = std::array<bool, 3>;
} // namespace

TEST_F (HarmonicsPanelTest, LaysOutTheKnobsSelectorsAndTheAutomaticGainSwitch)
{
    // Bounds are relative to the direct parent, which is why the automatic gain switch is at 0, 0:
    // its parent carries the position. That parent is centred under the caption, as 315 + 42 and
    // 342 + 15 are both 357.
    const std::pair<juce::Component*, juce::Rectangle<int>> cases[] = {
        { &harmonics, { 0, 0, 312, 200 } },
        { &harmonics.getCaption (HarmonicComponent::left), { 0, 61, 84, 13 } },
        { &harmonics.getKnob (HarmonicComponent::left), { 0, 68, 84, 100 } },
        { &harmonics.getCaption (HarmonicComponent::centre), { 114, 61, 84, 13 } },
        { &harmonics.getKnob (HarmonicComponent::centre), { 114, 68, 84, 100 } },
        { &harmonics.getCaption (HarmonicComponent::right), { 228, 61, 84, 13 } },
        { &harmonics.getKnob (HarmonicComponent::right), { 228, 68, 84, 100 } },
        { &panel.getAutoGainCaption(), { 315, 61, 84, 26 } },
        { panel.getAutoGainSwitch().getParentComponent(), { 342, 100, 30, 56 } },
        { &panel.getAutoGainSwitch(), { 0, 0, 30, 56 } },
    };
    for (const auto& [component, bounds] : cases)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName() << component->getComponentID();

    // Each selector sits in the left end of its knob's value strip.
    for (auto s : { HarmonicComponent::left, HarmonicComponent::centre, HarmonicComponent::right })
    {
        EXPECT_EQ (selector (s).getParentComponent(), &harmonics.getKnob (s));
        // 79 + 21 = 100, the knob's full height, so the selector ends flush with its bottom edge.
        EXPECT_EQ (selector (s).getBounds(), juce::Rectangle<int> (0, 79, 21, 21));
        // Group 0 means no radio group. A lit selector can therefore be clicked off, and putting
        // out the others is left to the saturation type.
        EXPECT_EQ (selector (s).getRadioGroupId(), 0);
    }

    EXPECT_EQ (harmonics.getCaption (HarmonicComponent::left).getText(), "Crunch");
    EXPECT_EQ (harmonics.getKnob (HarmonicComponent::centre).getComponentID(), "warmth_saturator");
    EXPECT_EQ (panel.getAutoGainCaption().getText(), "Automatic Gain");
}

TEST_F (HarmonicsPanelTest, ClickingTheLitCrunchSelectorSwitchesSaturationOff)
{
    hostSets (*params.saturationType, 2.0f);
    // Both parameters are needed for the starting state, since setting the type from the host does
    // not switch saturation on.
    hostSets (*params.harmonicOnOff, 1.0f);
    ASSERT_EQ (lit(), (Lit { true, false, false }));

    click (selector (HarmonicComponent::left));
    EXPECT_EQ (params.saturationType->getIndex(), 0);
    EXPECT_FALSE (params.harmonicOnOff->get());
    EXPECT_EQ (lit(), (Lit { false, false, false }));
}

TEST_F (HarmonicsPanelTest, WithWarmthLitClickingGritPicksGrit)
{
    // From the dark state one click has to write both parameters: type 1 and saturation on.
    click (selector (HarmonicComponent::centre));
    EXPECT_EQ (params.saturationType->getIndex(), 1);
    EXPECT_TRUE (params.harmonicOnOff->get());
    EXPECT_EQ (lit(), (Lit { false, true, false }));

    click (selector (HarmonicComponent::right));
    EXPECT_EQ (params.saturationType->getIndex(), 3);
    EXPECT_TRUE (params.harmonicOnOff->get());
    EXPECT_EQ (lit(), (Lit { false, false, true }));
}

TEST_F (HarmonicsPanelTest, TheOtherSelectorsGoDarkOnlyThroughTheSaturationType)
{
    click (selector (HarmonicComponent::centre));

    // What a click on Grit does: the button toggles itself, then its callback writes the parameters.
    auto& grit = selector (HarmonicComponent::right);
    // Toggled without notification so that no click callback runs, and the direct call below is
    // the only thing that writes the parameters.
    grit.setToggleState (true, juce::dontSendNotification);
    harmonics.updateTypeParam (grit);
    EXPECT_EQ (params.saturationType->getIndex(), 3);
    // The type is already 3, but the listeners have not been told, so the centre selector is still
    // lit beside the right one.
    EXPECT_EQ (lit(), (Lit { false, true, true }));

    broadcastParameterChanges();
    // The broadcast is what puts out the centre selector.
    EXPECT_EQ (lit(), (Lit { false, false, true }));

    // A button that is no selector picks nothing.
    juce::TextButton stranger;
    // Switched on like a freshly clicked selector, so that only its not being a selector can make
    // the call do nothing.
    stranger.setToggleState (true, juce::dontSendNotification);
    harmonics.updateTypeParam (stranger);
    EXPECT_EQ (params.saturationType->getIndex(), 3);
}

TEST_F (HarmonicsPanelTest, HostChangesLightTheSelectorsWithoutClickCallbacks)
{
    ClickCounter counter;
    for (auto s : { HarmonicComponent::left, HarmonicComponent::centre, HarmonicComponent::right })
        selector (s).addListener (&counter);

    // The final row goes back to type 0 and checks that the last lit selector goes dark as well.
    const std::pair<float, Lit> cases[] = {
        { 2.0f, { true, false, false } },
        { 1.0f, { false, true, false } },
        { 3.0f, { false, false, true } },
        { 0.0f, { false, false, false } },
    };
    for (const auto& [type, expected] : cases)
    {
        hostSets (*params.saturationType, type);
        EXPECT_EQ (lit(), expected) << type;
    }
    // Lights moved by the host must not count as clicks, because a click callback would write
    // parameters back in answer to the host.
    EXPECT_EQ (counter.count, 0);
    // Saturation is still off although the type went through 2, 1 and 3: only a selector click
    // switches it on along with the type.
    EXPECT_FALSE (params.harmonicOnOff->get());

    // The counter is local and the selectors outlive it, so it must be removed from them before
    // the test ends.
    for (auto s : { HarmonicComponent::left, HarmonicComponent::centre, HarmonicComponent::right })
        selector (s).removeListener (&counter);
}

TEST_F (HarmonicsPanelTest, HoldsOnlyWhatItShows)
{
    // The automatic gain's type and smoothing are left to the host and to presets: the panel
    // holds no selector for them, shown or not.
    const juce::Array<juce::Component*> children { &harmonics, &panel.getAutoGainCaption(), panel.getAutoGainSwitch().getParentComponent() };
    // Compares the direct children by pointer and order, so an extra child fails the test even if
    // it is invisible. The automatic gain switch is represented by its parent, as it is not a
    // direct child itself.
    EXPECT_EQ (panel.getChildren(), children);
}

} // namespace brantel
