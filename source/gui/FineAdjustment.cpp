#include "FineAdjustment.h"

namespace brantel
{
double FineAdjustment::wheelTravel (const juce::MouseWheelDetails& wheel, const juce::ModifierKeys& mods)
{
    // Sideways scrolling counts too (a trackpad, or a desktop that turns Shift+wheel sideways),
    // right being up, as the framework's own sliders take it.
    const auto amount = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    const auto direction = wheel.isReversed ? -1.0 : 1.0;
    return (double) amount * direction * travelPerWheelUnit * (mods.isShiftDown() ? shiftFactor : 1.0);
}

bool FineAdjustment::applyWheel (juce::Slider& slider, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! slider.isEnabled() || ! slider.isScrollWheelEnabled() || slider.getMaximum() <= slider.getMinimum())
        return false;

    // While a button is held the mouse belongs to the drag.
    if (e.mods.isAnyMouseButtonDown())
        return true;

    const auto travel = wheelTravel (wheel, e.mods);
    const auto from = slider.valueToProportionOfLength (slider.getValue());
    const auto target = slider.snapValue (slider.proportionOfLengthToValue (juce::jlimit (0.0, 1.0, from + travel)),
                                          juce::Slider::notDragging);
    if (target != slider.getValue())
    {
        juce::Slider::ScopedDragNotification gesture (slider);
        slider.setValue (target, juce::sendNotificationSync);
    }
    return true;
}

} // namespace brantel
