/*
 * Checks the picture SpectrumLayer draws in two ways, using synthetic contours and no audio. One
 * test compares it, within a tolerance, with the same scene filled through juce::Graphics; the
 * other demands that a layer reused for a second frame gives exactly the pixels of a new layer.
 * The helpers build on each other: makeShape gives the contours, makeScene adds the fills, and
 * draw or drawWithPaths renders the scene to an image. Shapes stay in logical units and only the
 * graphics transform applies the scale.
 */
#include "gui/eq/SpectrumLayer.h"

#include "gui/lnf/Colours.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brantel
{
namespace
{
    constexpr int width = 600, height = 300;

    // Radial around the top left corner; the second point sets the radius, sqrt(200² + 150²) =
    // 250, beyond which the colour stays bgDark.
    const juce::ColourGradient background { colours::eqPlotBgHighlight, 0.0f, 0.0f, colours::bgDark, 200.0f, 150.0f, true };

    /** A shape as the display builds one: a contour of cubic pieces through points a pixel or
        more apart, closed to the bottom corners. Gentle and steep slopes, a peak, and points
        above the top and below the bottom edge. */
    juce::Path makeShape (float phase)
    {
        juce::Path path;
        std::vector<juce::Point<float>> points;
        // Points lie 7 apart from -3 up to 200, then 1 apart up to 602, so the contour overshoots
        // both sides of the display.
        for (auto x = -3.0f; x < width + 3.0f; x += x < 200.0f ? 7.0f : 1.0f)
        {
            auto y = 150.0f + 60.0f * std::sin (0.02f * x + phase) + 25.0f * std::sin (0.31f * x * (1.0f + 0.1f * phase));
            // Catches x = 399, 400 and 401. The piece ending at 399 puts the curve itself at -10,
            // which becomes the top of the path's bounds.
            if (std::abs (x - 400.0f) < 2.0f)
                y = -10.0f;
            if (x > 540.0f)
                y = (float) height + 20.0f;
            points.push_back ({ x, y });
        }
        path.startNewSubPath (points.front());
        // Each piece takes three points, the first two as control points. Of the 432 points the
        // last two are left over, so the contour ends at index 429, exactly x = 600.
        for (size_t i = 1; i + 2 < points.size(); i += 3)
            path.cubicTo (points[i], points[i + 1], points[i + 2]);
        path.lineTo ((float) width, (float) height);
        path.lineTo (0.0f, (float) height);
        path.closeSubPath();
        return path;
    }

    SpectrumLayer::Scene makeScene (const juce::Path& output, const juce::Path& input)
    {
        // The radius is the distance between the two points, about 316. The last stop is half
        // transparent, so the background has to show through the output's outer parts.
        juce::ColourGradient radial;
        radial.isRadial = true;
        radial.point1 = { 300.0f, 200.0f };
        radial.point2 = { 600.0f, 100.0f };
        radial.addColour (0.0, colours::gradYellow);
        radial.addColour (0.5, colours::gradOrange);
        radial.addColour (1.0, colours::gradPink.withAlpha ((juce::uint8) 0x80));
        return { background, output, radial, input,
                 juce::ColourGradient::vertical (colours::preEQfill, 1.5f * input.getBounds().getY(), colours::bgDark, (float) height),
                 colours::bgShadow };
    }

    juce::Image draw (SpectrumLayer& layer, const SpectrumLayer::Scene& scene, float scale)
    {
        // The image starts out transparent, so a pixel the layer fails to cover keeps an alpha
        // below 255.
        juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        layer.draw (g, { width, height }, scene);
        return image;
    }

    /** The same picture as the renderer fills it: background, output, shadow, input, shadow. */
    juce::Image drawWithPaths (const SpectrumLayer::Scene& scene, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (width * scale), juce::roundToInt (height * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setFillType (scene.background);
        g.fillAll();
        for (const auto& [path, fill] : { std::pair { &scene.output, scene.outputFill }, std::pair { &scene.input, scene.inputFill } })
        {
            g.setFillType (fill);
            g.fillPath (*path);
            g.setColour (scene.shadow);
            g.fillRect (0, height - 1, width, 1);
        }
        return image;
    }

    int difference (juce::Colour a, juce::Colour b)
    {
        // The largest gap in one colour channel; alpha is left out, so callers must check it
        // themselves.
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
    }
} // namespace

TEST (SpectrumLayer, LooksLikeTheShapesFilledByTheRendererAtEachScale)
{
    const auto output = makeShape (0.0f);
    const auto input = makeShape (1.3f);
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        SpectrumLayer layer;
        const auto scene = makeScene (output, input);
        const auto drawn = draw (layer, scene, scale);
        const auto expected = drawWithPaths (scene, scale);

        // Inside and outside the shapes the colours are the renderer's; along the edges the
        // coverage is sampled rather than integrated, a few per cent apart at most.
        int worst = 0, apart = 0, opaque = 255;
        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
            {
                const auto d = difference (drawn.getPixelAt (x, y), expected.getPixelAt (x, y));
                worst = juce::jmax (worst, d);
                apart += d > 2 ? 1 : 0;
                opaque = juce::jmin (opaque, (int) drawn.getPixelAt (x, y).getAlpha());
            }
        EXPECT_LE (worst, 24);
        // Allows on average fewer than two deviating pixels per column: at scale 1, under 1200 of
        // 180000.
        EXPECT_LT (apart, drawn.getWidth() * 2);
        EXPECT_EQ (opaque, 255);
    }
}

TEST (SpectrumLayer, AFrameComposedWhereItsShapesChangedMatchesOneComposedWhole)
{
    // The next frame's contour: moved by dy between two x, elsewhere the same.
    const auto moved = [] (const juce::Path& path, float from, float to, float dy)
    {
        // Control points move along with end points; points exactly at either limit stay.
        const auto move = [&] (float x, float y) { return x > from && x < to ? y + dy : y; };
        juce::Path result;
        juce::Path::Iterator it (path);
        while (it.next())
        {
            if (it.elementType == juce::Path::Iterator::startNewSubPath)
                result.startNewSubPath (it.x1, move (it.x1, it.y1));
            else if (it.elementType == juce::Path::Iterator::lineTo)
                result.lineTo (it.x1, move (it.x1, it.y1));
            else if (it.elementType == juce::Path::Iterator::cubicTo)
                result.cubicTo (it.x1, move (it.x1, it.y1), it.x2, move (it.x2, it.y2), it.x3, move (it.x3, it.y3));
            else if (it.elementType == juce::Path::Iterator::closePath)
                result.closeSubPath();
        }
        return result;
    };
    // Apart from the peak and the floor, contours stay within 150 ± 85. Raised by 40 they reach at
    // most y = 25, still below the peak at -10, so the input's gradient and the unmoved pixels
    // keep their colours.
    const auto output = makeShape (0.0f), input = makeShape (2.0f);
    // The output rises in one place and the input sinks in another, which uncovers the output
    // there; both shapes' tops, where the fills are anchored, stay.
    const auto nextOutput = moved (output, 260.0f, 320.0f, -40.0f), nextInput = moved (input, 100.0f, 180.0f, 30.0f);

    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        SpectrumLayer layer;
        const auto first = draw (layer, makeScene (output, input), scale);
        // Tells the reused layer that the next scene has different contours, before it draws
        // again.
        layer.shapesChanged();
        const auto composedInPart = draw (layer, makeScene (nextOutput, nextInput), scale);

        SpectrumLayer fresh;
        const auto composedWhole = draw (fresh, makeScene (nextOutput, nextInput), scale);

        int differing = 0, changed = 0;
        for (int y = 0; y < composedWhole.getHeight(); ++y)
            for (int x = 0; x < composedWhole.getWidth(); ++x)
            {
                differing += composedInPart.getPixelAt (x, y) != composedWhole.getPixelAt (x, y) ? 1 : 0;
                changed += first.getPixelAt (x, y) != composedWhole.getPixelAt (x, y) ? 1 : 0;
            }
        // No tolerance here, since both images come from the layer's own drawing.
        EXPECT_EQ (differing, 0);
        // Guards against two equal frames passing trivially; the bound grows with the pixel count,
        // 1000 at scale 1 and 4000 at scale 2.
        EXPECT_GT (changed, 1000 * scale * scale);
    }
}

} // namespace brantel
