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
    static constexpr int lineY = 29;
    static constexpr int titleHeight = 10;
    static constexpr int gap = 15; // between the title's box and either line

    juce::Rectangle<int> leftLine, rightLine;
    juce::Path title;
    juce::Rectangle<float> titleBox;

    /** A path from the framework's binary path data. */
    static juce::Path pathFromData (const void* data, size_t size);

    /** The box of the given size centred on the point. */
    static juce::Rectangle<float> boxAround (juce::Point<float> centre, float width, float height);

    /**
        Centres a title box of the given width on x = centreX, with the lines from x = 0 up to
        the box and from the box on to x = 2 * centreX. An even width keeps the box on whole pixels.
    */
    void place (int centreX, int titleWidth);

    void paint (juce::Graphics& g) const;
};

} // namespace brantel
