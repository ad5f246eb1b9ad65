#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
/**
    The fine control a user's hands expect: Shift slows a knob's drag to a tenth (KnobSlider),
    and the wheel moves a knob or the focus band's Q in small steps, Shift finer still.

    Steps are shares of the slider's travel, not of its value range, so a skewed knob
    (frequency, Q) moves as evenly under the wheel as it does under the mouse.
*/
class FineAdjustment
{
public:
    /** How much slower a drag or a wheel step goes while Shift is held. */
    static constexpr double shiftFactor = 0.1;

    /** Share of the travel one unit of wheel movement covers. A mouse-wheel notch is about 0.2
        units on every desktop the framework runs on, so a notch moves about 2 % of the way. */
    static constexpr double travelPerWheelUnit = 0.1;

    /** Moves the slider by the wheel event, as one gesture for the host. False when the slider
        cannot take it (disabled, wheel turned off, empty range), so the caller can pass it on. */
    static bool applyWheel (juce::Slider& slider, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

private:
    /** The share of the slider's travel the wheel event asks for, signed; up and right are up. */
    static double wheelTravel (const juce::MouseWheelDetails& wheel, const juce::ModifierKeys& mods);
};

} // namespace brantel
