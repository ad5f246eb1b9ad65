#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brantel
{
/**
    The heading of a bottom panel: a line on either side of the panel's title, the title being
    an outline path fitted into a box around a centre point.
*/
struct PanelHeading
{
    juce::Rectangle<int> leftLine, rightLine;
    juce::Path title;
    juce::Rectangle<float> titleBox;

    /** A path from the framework's binary path data. */
    static juce::Path pathFromData (const void* data, size_t size);

    /** The box of the given size centred on the point. */
    static juce::Rectangle<float> boxAround (juce::Point<float> centre, float width, float height);

    void paint (juce::Graphics& g) const;
};

} // namespace brantel
