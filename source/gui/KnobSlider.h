#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
/**
    The bottom panels' knob: a vertical-drag rotary slider that Shift slows to a tenth of its
    speed and the mouse wheel moves in small steps (see FineAdjustment).

    The framework's drag measures from where the mouse went down, so slowing it by scaling
    that distance would jump whenever Shift changes mid-drag. Instead each movement is scaled
    by the keys held at that moment and summed, and the slider drags as if the mouse were
    where the sum says: pressing or releasing Shift goes on from the value as it is.
*/
class KnobSlider : public juce::Slider
{
public:
    KnobSlider();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    juce::Point<float> lastMouse, slowedMouse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobSlider)
};

} // namespace brantel
