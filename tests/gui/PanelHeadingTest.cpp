/*
 * Checks panel headings twice: first the rectangles worked out from a centre and a title width,
 * then the pixels each real panel draws at those same places. The second test relies on nothing
 * but the heading being painted in the top 45 rows of a panel.
 */
#include "EditorTestFixture.h"

namespace brantel
{
using namespace test;

TEST (PanelHeading, PlacesItsTitleOnTheCentreBetweenLinesThatEndAGapAway)
{
    struct Case
    {
        int centreX, titleWidth;
        juce::Rectangle<int> leftLine, rightLine;
        juce::Rectangle<float> titleBox;
    };
    // For centre 186 and width 52 the title starts at 186 - 26 = 160 and ends at 212. With a gap
    // of 15 on either side, the left line ends at 145 and the right one starts at 227. The lines
    // reach from 0 to twice the centre: 227 + 145 = 372.
    const Case cases[] = {
        { 186, 52, { 0, 29, 145, 1 }, { 227, 29, 145, 1 }, { 160.0f, 24.0f, 52.0f, 10.0f } },
        { 186, 94, { 0, 29, 124, 1 }, { 248, 29, 124, 1 }, { 139.0f, 24.0f, 94.0f, 10.0f } },
        { 99, 28, { 0, 29, 70, 1 }, { 128, 29, 70, 1 }, { 85.0f, 24.0f, 28.0f, 10.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.titleWidth);
        PanelHeading heading;
        heading.place (c.centreX, c.titleWidth);
        EXPECT_EQ (heading.leftLine, c.leftLine);
        EXPECT_EQ (heading.rightLine, c.rightLine);
        EXPECT_EQ (heading.titleBox, c.titleBox);
    }
}

TEST_F (EditorTestFixture, EachPanelHeadingDrawsItsTitleBetweenItsTwoLines)
{
    struct Case
    {
        juce::Component* panel;
        juce::Rectangle<int> leftLine, rightLine, titleBox;
    };
    const Case cases[] = {
        { &child<ParamFocusComponent>(), { 0, 29, 145, 1 }, { 227, 29, 145, 1 }, { 160, 24, 52, 10 } },
        { &child<ParamHarmonicsComponent>(), { 0, 29, 124, 1 }, { 248, 29, 124, 1 }, { 139, 24, 94, 10 } },
        { &child<ParamMixComponent>(), { 0, 29, 70, 1 }, { 128, 29, 70, 1 }, { 85, 24, 28, 10 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.panel->getName() + " " + c.titleBox.toString());
        const auto image = render (*c.panel);

        // Above the captions only the heading is drawn: the two lines and the title in its box.
        int strayPixels = 0;
        for (int y = 0; y < 45; ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                const juce::Point<int> p { x, y };
                // Line pixels must match the colour exactly. Elsewhere any pixel that is not fully
                // transparent counts as stray, except in the title box and one pixel around it,
                // which leaves room for the soft edges of the letters.
                if (c.leftLine.contains (p) || c.rightLine.contains (p))
                    EXPECT_EQ (pixel, colours::knobValueBox) << x;
                else if (! c.titleBox.expanded (1).contains (p))
                    strayPixels += pixel.getAlpha() > 0 ? 1 : 0;
            }
        }

        // The title is as wide as its box: its first letter's stem runs down the box's left edge.
        for (int y = c.titleBox.getY() + 2; y < c.titleBox.getBottom() - 2; ++y)
            EXPECT_EQ (image.getPixelAt (c.titleBox.getX(), y), colours::labelText) << y;
        // Summed over the whole strip, so a failure reports one number instead of a message per
        // pixel.
        EXPECT_EQ (strayPixels, 0);
    }
}

} // namespace brantel
