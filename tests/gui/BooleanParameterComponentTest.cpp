/*
 * Checks that a button and its boolean parameter follow each other, from host to button and from
 * click to parameter.
 */
#include "gui/BooleanParameterComponent.h"

#include "BareParameters.h"

#include <gtest/gtest.h>

namespace brantel
{
TEST (BooleanParameterComponent, FollowsItsParameterAndClicksToggleIt)
{
    test::BareParameters bare;
    auto& param = *bare.params.harmonicOnOff;
    BooleanParameterComponent<juce::TextButton> component (param);
    auto& button = component.getButton();
    EXPECT_EQ (component.getComponentID(), "harmonic_onOff");
    EXPECT_FALSE (button.getToggleState());

    bare.hostSets (param, 1.0f);
    EXPECT_TRUE (button.getToggleState());

    // The host has just switched it on, so one click must turn both off.
    test::click (button);
    EXPECT_FALSE (param.get());
    EXPECT_FALSE (button.getToggleState());
}

} // namespace brantel
