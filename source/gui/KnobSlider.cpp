/*
 * Hands the base slider drag events at a slowed position: mouseDown starts both points at the
 * press, and each mouseDrag advances them.
 */
#include "KnobSlider.h"

#include "FineAdjustment.h"

namespace brantel
{
KnobSlider::KnobSlider()
    : juce::Slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow)
{
}

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    lastMouse = slowedMouse = e.position;
    juce::Slider::mouseDown (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    const auto factor = e.mods.isShiftDown() ? (float) FineAdjustment::shiftFactor : 1.0f;
    // At a tenth, 20 pixels without Shift and then 10 with it add up to 21.
    slowedMouse += (e.position - lastMouse) * factor;
    lastMouse = e.position;
    juce::Slider::mouseDrag (e.withNewPosition (slowedMouse));
}

void KnobSlider::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! FineAdjustment::applyWheel (*this, e, wheel))
        juce::Slider::mouseWheelMove (e, wheel);
}

} // namespace brantel
