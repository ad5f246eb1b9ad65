/*
 * Checks the arithmetic that places a row of captioned knobs, then a real row built from two
 * parameters: what it adds to its owner, in which order, and with which look and bounds.
 */
#include "gui/KnobRow.h"

#include "BareParameters.h"

#include <gtest/gtest.h>

namespace brantel
{
TEST (KnobRow, PlacesEachCaptionOverItsKnobAtAFixedPitch)
{
    struct Case
    {
        int left, index;
        juce::Rectangle<int> caption, knob;
    };
    // The pitch is 114 pixels, an 84 pixel knob plus a gap of 30: left 60 and index 2 give 60 + 2
    // * 114 = 288. The caption ends at 61 + 13 = 74, so it overlaps the top 6 pixels of the knob's
    // box.
    const Case cases[] = {
        { 0, 0, { 0, 61, 84, 13 }, { 0, 68, 84, 100 } },
        { 0, 1, { 114, 61, 84, 13 }, { 114, 68, 84, 100 } },
        { 0, 2, { 228, 61, 84, 13 }, { 228, 68, 84, 100 } },
        { 60, 0, { 60, 61, 84, 13 }, { 60, 68, 84, 100 } },
        { 60, 2, { 288, 61, 84, 13 }, { 288, 68, 84, 100 } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (KnobRow::captionBounds (c.left, c.index), c.caption) << c.left << ", " << c.index;
        EXPECT_EQ (KnobRow::knobBounds (c.left, c.index), c.knob) << c.left << ", " << c.index;
    }
}

TEST (KnobRow, AddsACaptionedKnobPerParameterInOrder)
{
    test::BareParameters bare;
    // Declared before the row so that they outlive the components that use them.
    juce::LookAndFeel_V4 captionLook, knobLook;
    juce::Component owner;
    KnobRow row (captionLook, { { *bare.params.dryWet, knobLook }, { *bare.params.outputGain, knobLook } });
    EXPECT_EQ (owner.getNumChildComponents(), 0);

    row.addTo (owner);
    row.layOut (10);
    ASSERT_EQ (row.size(), 2u);
    // Each caption comes directly before its own knob, and the comparison is by pointer and order.
    const juce::Array<juce::Component*> children { &row.getCaption (0), &row.getKnob (0), &row.getCaption (1), &row.getKnob (1) };
    EXPECT_EQ (owner.getChildren(), children);

    for (size_t i = 0; i < row.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (row.getCaption (i).isVisible());
        EXPECT_TRUE (row.getKnob (i).isVisible());
        EXPECT_EQ (&row.getCaption (i).getLookAndFeel(), &captionLook);
        EXPECT_EQ (&row.getKnob (i).getLookAndFeel(), &knobLook);
        EXPECT_EQ (row.getCaption (i).getBounds(), KnobRow::captionBounds (10, (int) i));
        EXPECT_EQ (row.getKnob (i).getBounds(), KnobRow::knobBounds (10, (int) i));
    }
    EXPECT_EQ (row.getCaption (1).getText(), "Output Gain");
    EXPECT_EQ (row.getKnob (1).getComponentID(), "output_gain");
}

} // namespace brantel
