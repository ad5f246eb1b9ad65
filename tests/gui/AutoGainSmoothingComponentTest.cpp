/*
 * Checks the three-button smoothing selector both ways: a host change must light the button of the
 * same index, a click must write that index, and an update with no button lit must leave the
 * parameter alone.
 */
#include "gui/AutoGainSmoothingComponent.h"

#include "BareParameters.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    struct SmoothingTest : ::testing::Test, test::BareParameters
    {
        AutoGainSmoothingComponent selector { *params.autoGainSmoothing, listeners };

        std::array<bool, 3> lit()
        {
            return { selector.getButton (0).getToggleState(), selector.getButton (1).getToggleState(), selector.getButton (2).getToggleState() };
        }
    };

    using Lit = std::array<bool, 3>;
} // namespace

TEST_F (SmoothingTest, FollowsTheSmoothingWhoeverSetsIt)
{
    for (const auto& [index, expected] : { std::make_pair (2, Lit { false, false, true }), std::make_pair (0, Lit { true, false, false }) })
    {
        hostSets (*params.autoGainSmoothing, (float) index);
        EXPECT_EQ (lit(), expected) << index;
    }
}

TEST_F (SmoothingTest, WritesTheClickedChoiceAndNothingWithNoneLit)
{
    test::click (selector.getButton (1));
    EXPECT_EQ (params.autoGainSmoothing->getIndex(), 1);
    EXPECT_EQ (lit(), (Lit { false, true, false }));

    // Clearing the lit button without a notification leaves none lit, so the direct update has no
    // choice to write and the index stays at the clicked 1.
    selector.getButton (1).setToggleState (false, juce::dontSendNotification);
    selector.updateSmoothingParam();
    EXPECT_EQ (params.autoGainSmoothing->getIndex(), 1);
}

} // namespace brantel
