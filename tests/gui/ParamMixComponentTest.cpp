/*
 * Checks the caption text, component id and exact bounds of both knobs in the mix panel of a live
 * editor.
 */
#include "EditorTestFixture.h"

namespace brantel
{
using namespace test;

TEST_F (EditorTestFixture, TheMixPanelLaysOutDryWetAndOutputGain)
{
    auto& panel = child<ParamMixComponent>();
    struct Case
    {
        size_t index;
        juce::String caption, id;
        int x;
    };
    for (const auto& c : { Case { 0, "Dry/Wet", "dry_wet", 0 }, Case { 1, "Output Gain", "output_gain", 114 } })
    {
        EXPECT_EQ (panel.getCaption (c.index).getText(), c.caption);
        // Captions end at 61 + 13 = 74, so they overlap the top six pixels of their knobs.
        EXPECT_EQ (panel.getCaption (c.index).getBounds(), juce::Rectangle<int> (c.x, 61, 84, 13));
        EXPECT_EQ (panel.getKnob (c.index).getComponentID(), c.id);
        EXPECT_EQ (panel.getKnob (c.index).getBounds(), juce::Rectangle<int> (c.x, 68, 84, 100));
    }
}

} // namespace brantel
