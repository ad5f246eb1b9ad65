/*
 * Checks the focus band's panel: where its filter type buttons, captions and knobs sit, and that
 * the buttons and the type parameter follow each other in both directions. The button index, the
 * parameter index and the position in the lit() array are the same number throughout.
 */
#include "EditorTestFixture.h"

namespace brantel
{
using namespace test;

namespace
{
    struct FocusPanelTest : EditorTestFixture
    {
        ParamFocusComponent& panel = child<ParamFocusComponent>();

        std::array<bool, 3> lit()
        {
            return { panel.getFilterButton (0).getToggleState(), panel.getFilterButton (1).getToggleState(),
                     panel.getFilterButton (2).getToggleState() };
        }
    };

    using Lit = std::array<bool, 3>;
} // namespace

TEST_F (FocusPanelTest, LaysOutTheTypeButtonsCaptionsAndKnobs)
{
    struct Case
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
        juce::String idOrText;
    };
    // The buttons are stacked without gaps, 28 pixels each: 70, 98, 126. The knobs start at 60 and
    // repeat every 114 pixels: 60, 174, 288.
    const Case cases[] = {
        { &panel.getFilterButton (0), { 0, 70, 30, 28 }, "top" },
        { &panel.getFilterButton (1), { 0, 98, 30, 28 }, "middle" },
        { &panel.getFilterButton (2), { 0, 126, 30, 28 }, "bottom" },
        { &panel.getCaption (0), { 60, 61, 84, 13 }, "Freq" },
        { &panel.getKnob (0), { 60, 68, 84, 100 }, "dsp_band_0eq_band_freq" },
        { &panel.getCaption (1), { 174, 61, 84, 13 }, "Q" },
        { &panel.getKnob (1), { 174, 68, 84, 100 }, "dsp_band_0eq_band_q" },
        { &panel.getCaption (2), { 288, 61, 84, 13 }, "Gain" },
        { &panel.getKnob (2), { 288, 68, 84, 100 }, "dsp_band_0eq_band_gain" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.component->getBounds(), c.bounds) << c.idOrText;
        // Captions are labels and are identified by their text; buttons and knobs are identified
        // by their component ID.
        const auto* label = dynamic_cast<juce::Label*> (c.component);
        EXPECT_EQ (label != nullptr ? label->getText() : c.component->getComponentID(), c.idOrText);
    }

    const juce::StringArray texts { "Low-Shelf", "Bell", "High-Shelf" };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (panel.getFilterButton (i).getButtonText(), texts[static_cast<int> (i)]);
        // The shared group is what makes lighting one button put out the others.
        EXPECT_EQ (panel.getFilterButton (i).getRadioGroupId(), ParamFocusComponent::filterTypeRadioGroup);
    }
}

TEST_F (FocusPanelTest, TheTypeButtonsFollowTheHostAndWriteTheType)
{
    // A new processor starts on type 1, so the host's change to 2 below has to move the light.
    EXPECT_EQ (lit(), (Lit { false, true, false }));

    hostSets (*params.focusBand().type, 2.0f);
    EXPECT_EQ (lit(), (Lit { false, false, true }));
    EXPECT_EQ (params.focusBand().type->getIndex(), 2);

    click (panel.getFilterButton (0));
    EXPECT_EQ (params.focusBand().type->getIndex(), 0);
    EXPECT_EQ (lit(), (Lit { true, false, false }));

    // Clicking the lit one keeps it lit and the type as it is.
    click (panel.getFilterButton (0));
    // A button in a radio group stays on when clicked while on, so one type is always picked here.
    EXPECT_EQ (params.focusBand().type->getIndex(), 0);
    EXPECT_EQ (lit(), (Lit { true, false, false }));
}

} // namespace brantel
