#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <vector>

namespace brantel
{
/**
    The spectra's picture, kept in an image: the display's background fill with the output's
    shape filled over it, then the input's, then a shadow line along the bottom.

    Each shape is closed to the bottom edge under a contour that runs left to right, so it is a
    height field: a column of pixels is empty above the contour and filled below it. That lets
    the picture be filled here column by column, antialiased from the contour's height at
    several points across each column. When the shapes change, only the rows between a
    column's old and new contours can change, and only those are composed again, rather than
    have the renderer fill both paths and the background under them at every repaint. Painting
    is then one copy of the repainted area.

    Everything is laid out in the component's coordinates and drawn at the physical pixel scale
    of the context it is drawn into.
*/
class SpectrumLayer
{
public:
    /** What to draw. */
    struct Scene
    {
        juce::FillType background;
        const juce::Path& output;
        juce::FillType outputFill;
        const juce::Path& input;
        juce::FillType inputFill;
        juce::Colour shadow;
    };

    /** The shapes' paths changed since the last draw. */
    void shapesChanged() noexcept { edgesStale = true; }

    /** Brings the picture up to date with the scene, then draws it over bounds' size at the origin. */
    void draw (juce::Graphics& g, juce::Rectangle<int> bounds, const Scene& scene);

private:
    /** Sub-columns per pixel column at which a contour's height is sampled for antialiasing. */
    static constexpr int samplesPerColumn = 16;

    /** A contour at the picture's resolution: its height at each sub-column, and per column
        the highest and lowest of those. */
    struct Edge
    {
        std::vector<float> heights;
        std::vector<float> top, bottom;

        void build (const juce::Path& shape, float scale, int columns);
        /** How much of each of a column's rows lies under the contour, 0 ... 255, into levels
            (one per row of the range). */
        void coverage (int column, juce::Range<int> rows, int* levels) const;
        /** The rows of a column whose coverage may differ between this contour and another. */
        juce::Range<int> rowsDifferingFrom (const Edge& other, int column, int height) const noexcept;
    };

    /** A fill's colour at any pixel, worked out as the renderer works it out: a table of the
        gradient's colours, looked up by the pixel centre's position along the gradient. What
        depends on the row alone (a vertical gradient's colour, a radial one's dy squared) is
        worked out once per row. */
    class FillColours
    {
    public:
        /** For the rows 0 ... height - 1 of a picture drawn at scale. */
        void set (const juce::FillType& fill, float scale, int height);

        juce::PixelARGB at (int x, int y) const noexcept
        {
            const auto& row = rows[(size_t) y];
            switch (row.kind)
            {
                case Kind::solid:
                    return row.colour;
                case Kind::linear:
                    return table[juce::jlimit (0, lastEntry, (int) std::floor ((row.along + x * alongPerPixel) * lastEntry))];
                case Kind::radial:
                {
                    const auto dx = x - startX;
                    const auto distanceSquared = dx * dx + row.along;
                    return table[distanceSquared >= lengthSquared ? lastEntry : juce::roundToInt (std::sqrt (distanceSquared) * entriesPerPixel)];
                }
            }
            return row.colour;
        }

    private:
        enum class Kind : juce::uint8 { solid, linear, radial };

        struct Row
        {
            // A linear gradient's position along it at x = 0; a radial one's dy squared.
            double along;
            juce::PixelARGB colour;
            Kind kind;
        };

        std::vector<Row> rows;
        juce::HeapBlock<juce::PixelARGB> table;
        int lastEntry = 0;
        // In pixels, as seen from the pixels' centres.
        double startX = 0.0, lengthSquared = 1.0, entriesPerPixel = 0.0, alongPerPixel = 0.0;
    };

    void resize (int width, int height, float scale);
    void updateFills (const Scene& scene);
    void composeAll (juce::Colour shadow);
    void composeChangedRows (juce::Colour shadow);
    struct Composer;
    std::vector<juce::Range<int>> firstRows, secondRows;
    std::vector<int> outputLevels, inputLevels;

    juce::Image picture;
    FillColours backgroundColours, outputColours, inputColours;
    Edge outputEdge, inputEdge, previousOutputEdge, previousInputEdge;
    juce::FillType drawnBackground, drawnOutputFill, drawnInputFill;

    float scale = 0.0f;
    bool wholeStale = true, edgesStale = true, fillsSet = false;
};

} // namespace brantel
