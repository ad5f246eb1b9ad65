#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel::test
{
/** A mouse event on the component as the framework would deliver it, from the main mouse source. */
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods,
                                    juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &target, &target, now, downPosition, now, 1, dragged };
}

/** Presses the given button at `from`, moves to `to` in steps, and releases, with the keys held throughout. */
inline void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys keys = {},
                  juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
{
    const auto held = keys.withFlags (button);
    target.mouseDown (mouseEvent (target, from, held, from, false));
    constexpr int steps = 8;
    for (int step = 1; step <= steps; ++step)
        target.mouseDrag (mouseEvent (target, from + (to - from) * ((float) step / steps), held, from, true));
    target.mouseUp (mouseEvent (target, to, held, from, true));
}

} // namespace brantel::test
