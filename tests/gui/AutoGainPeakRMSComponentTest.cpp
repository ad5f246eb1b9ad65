/*
 * Checks the two-button auto gain type selector in both directions: a host change must move the
 * light, and a click must write the parameter. Index 0 lights only the sustain button, index 1
 * only the transient one.
 */
#include "gui/AutoGainPeakRMSComponent.h"

#include "BareParameters.h"

#include <gtest/gtest.h>

namespace brantel
{
namespace
{
    struct AutoGainTypeTest : ::testing::Test, test::BareParameters
    {
        // Takes references into the BareParameters base, which is built before this member and
        // outlives it.
        AutoGainPeakRMSComponent selector { *params.autoGainType, listeners };

        std::pair<bool, bool> lit() { return { selector.getSustainButton().getToggleState(), selector.getTransientButton().getToggleState() }; }
    };
} // namespace

TEST_F (AutoGainTypeTest, FollowsTheTypeWhoeverSetsIt)
{
    EXPECT_EQ (lit(), std::make_pair (true, false));

    hostSets (*params.autoGainType, 1.0f);
    EXPECT_EQ (lit(), std::make_pair (false, true));

    hostSets (*params.autoGainType, 0.0f);
    EXPECT_EQ (lit(), std::make_pair (true, false));
}

TEST_F (AutoGainTypeTest, WritesTheClickedChoice)
{
    test::click (selector.getTransientButton());
    EXPECT_EQ (params.autoGainType->getIndex(), 1);
    EXPECT_EQ (lit(), std::make_pair (false, true));

    test::click (selector.getSustainButton());
    EXPECT_EQ (params.autoGainType->getIndex(), 0);
    EXPECT_EQ (lit(), std::make_pair (true, false));
}

} // namespace brantel
