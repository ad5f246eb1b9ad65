#include "SpectrumLayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <xsimd/xsimd.hpp>

namespace brantel
{
namespace
{
    constexpr float noContour = std::numeric_limits<float>::max();

    /** src over dst at a coverage of 0 ... 255, as the renderer blends an antialiased edge. */
    void blendOver (juce::PixelARGB& dst, const juce::PixelARGB& src, int level) noexcept
    {
        if (level >= 255)
            dst.blend (src);
        else if (level > 0)
            dst.blend (src, (juce::uint32) level);
    }
} // namespace

void SpectrumLayer::Edge::build (const juce::Path& shape, float scale, int columns)
{
    constexpr auto k = samplesPerColumn;
    heights.assign ((size_t) (columns * k), noContour);
    auto* const h = heights.data();

    // The contour and the lines joining it to the bottom corners run left to right; the bottom
    // edge, the one piece running back, is where every column ends anyway.
    juce::PathFlatteningIterator it (shape, juce::AffineTransform::scale (scale));
    while (it.next())
    {
        // Copied out of the iterator, which the stores below could otherwise alias: the loop
        // then keeps them in registers and runs in vectors.
        const auto x1 = it.x1, y1 = it.y1, x2 = it.x2, y2 = it.y2;
        if (! (x2 > x1))
            continue;
        // Sub-column i is sampled at its centre, (i + 0.5) / k.
        const auto first = juce::jmax (0, (int) std::ceil (x1 * (float) k - 0.5f));
        const auto end = juce::jmin (columns * k, (int) std::ceil (x2 * (float) k - 0.5f));
        const auto slope = (y2 - y1) / (x2 - x1);
        for (auto i = first; i < end; ++i)
            h[i] = std::min (h[i], y1 + slope * (((float) i + 0.5f) / (float) k - x1));
    }

    top.resize ((size_t) columns);
    bottom.resize ((size_t) columns);
    using Batch = xsimd::batch<float>;
    for (int c = 0; c < columns; ++c)
    {
        auto lowest = Batch::load_unaligned (h + c * k), highest = lowest;
        for (auto i = (int) Batch::size; i < k; i += (int) Batch::size)
        {
            const auto b = Batch::load_unaligned (h + c * k + i);
            lowest = xsimd::min (lowest, b);
            highest = xsimd::max (highest, b);
        }
        alignas (Batch::arch_type::alignment()) std::array<float, Batch::size> lanes;
        lowest.store_aligned (lanes.data());
        top[(size_t) c] = *std::min_element (lanes.begin(), lanes.end());
        highest.store_aligned (lanes.data());
        bottom[(size_t) c] = *std::max_element (lanes.begin(), lanes.end());
    }
}

void SpectrumLayer::Edge::coverage (int column, juce::Range<int> rows, int* levels) const
{
    // Rows above the contour's highest point are empty and rows from its lowest on are full;
    // only those between are worked out.
    const auto first = rows.getStart(), end = rows.getEnd();
    const auto from = juce::jlimit (first, end, (int) std::floor (juce::jmin (top[(size_t) column], (float) end)));
    const auto to = juce::jlimit (from, end, (int) std::ceil (juce::jmin (bottom[(size_t) column], (float) end)));
    std::fill (levels, levels + (from - first), 0);
    std::fill (levels + (to - first), levels + (end - first), 255);

    // A sub-column whose contour lies at height h covers row r by r + 1 - h, within 0 ... 1;
    // the sub-columns are summed a vector at a time.
    using Batch = xsimd::batch<float>;
    static_assert (samplesPerColumn % Batch::size == 0);
    const Batch none (0.0f), all (1.0f);
    const auto* h = heights.data() + column * samplesPerColumn;
    for (auto r = from; r < to; ++r)
    {
        const Batch rowEnd ((float) (r + 1));
        Batch covered (0.0f);
        for (int i = 0; i < samplesPerColumn; i += (int) Batch::size)
            covered += xsimd::min (all, xsimd::max (none, rowEnd - Batch::load_unaligned (h + i)));
        levels[r - first] = juce::roundToInt (xsimd::hadd (covered) * (255.0f / (float) samplesPerColumn));
    }
}

juce::Range<int> SpectrumLayer::Edge::rowsDifferingFrom (const Edge& other, int column, int height) const noexcept
{
    // Above both contours' highest point a row is empty in both; below both lowest, full in both.
    const auto highest = juce::jmin (top[(size_t) column], other.top[(size_t) column]);
    const auto lowest = juce::jmax (bottom[(size_t) column], other.bottom[(size_t) column]);
    const auto toRow = [height] (float y) { return (int) juce::jlimit (0.0f, (float) height, y); };
    return { toRow (std::floor (highest)), toRow (std::ceil (lowest)) };
}

void SpectrumLayer::resize (int width, int height, float newScale)
{
    scale = newScale;
    picture = juce::Image (juce::Image::RGB, width, height, false);
    outputLevels.resize ((size_t) height);
    inputLevels.resize ((size_t) height);
    fillsSet = false;
    edgesStale = true;
    wholeStale = true;
}

void SpectrumLayer::FillColours::set (const juce::FillType& fill, float scale, int height)
{
    rows.resize ((size_t) height);
    if (! fill.isGradient())
    {
        const auto colour = fill.colour.withMultipliedAlpha (fill.getOpacity()).getPixelARGB();
        std::fill (rows.begin(), rows.end(), Row { 0.0, colour, Kind::solid });
        return;
    }

    auto gradient = *fill.gradient;
    gradient.multiplyOpacity (fill.getOpacity());
    const auto toPixels = fill.transform.scaled (scale);
    lastEntry = gradient.createLookupTable (toPixels, table) - 1;

    // The renderer samples a gradient at pixel centres, which lie half a pixel into each pixel.
    const auto p1 = gradient.point1.transformedBy (toPixels).toDouble() - juce::Point<double> (0.5, 0.5);
    const auto p2 = gradient.point2.transformedBy (toPixels).toDouble() - juce::Point<double> (0.5, 0.5);
    jassert (! gradient.isRadial || fill.transform.isOnlyTranslation());
    const auto direction = p2 - p1;
    startX = p1.x;
    lengthSquared = juce::jmax (1.0e-12, direction.x * direction.x + direction.y * direction.y);
    entriesPerPixel = lastEntry / std::sqrt (lengthSquared);
    alongPerPixel = direction.x / lengthSquared;

    for (int y = 0; y < height; ++y)
    {
        const auto dy = y - p1.y;
        auto& row = rows[(size_t) y];
        if (gradient.isRadial)
        {
            row = { dy * dy, {}, Kind::radial };
        }
        else
        {
            row = { (dy * direction.y - startX * direction.x) / lengthSquared, {}, Kind::linear };
            // Along a vertical gradient's row every pixel has the same colour.
            if (direction.x == 0.0)
                row = { 0.0, at (0, y), Kind::solid };
        }
    }
}

void SpectrumLayer::updateFills (const Scene& scene)
{
    if (fillsSet && scene.background == drawnBackground && scene.outputFill == drawnOutputFill && scene.inputFill == drawnInputFill)
        return;

    drawnBackground = scene.background;
    drawnOutputFill = scene.outputFill;
    drawnInputFill = scene.inputFill;
    const auto height = picture.getHeight();
    backgroundColours.set (drawnBackground, scale, height);
    outputColours.set (drawnOutputFill, scale, height);
    inputColours.set (drawnInputFill, scale, height);
    fillsSet = true;
    wholeStale = true;
}

struct SpectrumLayer::Composer
{
    Composer (SpectrumLayer& layerToCompose, juce::Colour shadowColour)
        : layer (layerToCompose),
          shadow (shadowColour.getPixelARGB()),
          // The shadow is the component's bottom row, however many pixels high that is here.
          shadowFrom (layer.picture.getHeight() - juce::jmax (1, juce::roundToInt (layer.scale)))
    {
    }

    /** Composes the given rows of each column. Going down a column touches a line of the image
        at every pixel, but the next column's pixels lie on the same lines, still in the cache. */
    void columns (const std::vector<juce::Range<int>>& rows) const
    {
        for (int x = 0; x < (int) rows.size(); ++x)
        {
            const auto r = rows[(size_t) x];
            if (r.isEmpty())
                continue;
            layer.outputEdge.coverage (x, r, layer.outputLevels.data());
            layer.inputEdge.coverage (x, r, layer.inputLevels.data());

            auto* target = out.getPixelPointer (x, r.getStart());
            for (int i = 0; i < r.getLength(); ++i, target += out.lineStride)
                reinterpret_cast<juce::PixelRGB*> (target)->set (pixel (x, r.getStart() + i, layer.outputLevels[(size_t) i], layer.inputLevels[(size_t) i]));
        }
    }

    juce::PixelARGB pixel (int x, int y, int outputLevel, int inputLevel) const noexcept
    {
        const auto inputColour = inputLevel > 0 ? layer.inputColours.at (x, y) : juce::PixelARGB (0, 0, 0, 0);
        if (inputLevel >= 255 && inputColour.getAlpha() == 255 && y < shadowFrom)
            return inputColour;

        auto c = outputLevel > 0 ? layer.outputColours.at (x, y) : juce::PixelARGB (0, 0, 0, 0);
        if (outputLevel < 255 || c.getAlpha() < 255)
        {
            const auto fill = c;
            c = layer.backgroundColours.at (x, y);
            // What lies under the spectra covers the display whole.
            c.setAlpha (255);
            blendOver (c, fill, outputLevel);
        }
        if (y >= shadowFrom)
            c.blend (shadow);
        blendOver (c, inputColour, inputLevel);
        if (y >= shadowFrom)
            c.blend (shadow);
        return c;
    }

    SpectrumLayer& layer;
    const juce::Image::BitmapData out { layer.picture, juce::Image::BitmapData::writeOnly };
    const juce::PixelARGB shadow;
    const int shadowFrom;
};

void SpectrumLayer::composeAll (juce::Colour shadow)
{
    firstRows.assign ((size_t) picture.getWidth(), { 0, picture.getHeight() });
    const Composer composer { *this, shadow };
    composer.columns (firstRows);
}

void SpectrumLayer::composeChangedRows (juce::Colour shadow)
{
    // Each column's rows that changed under either contour: one run, or two apart.
    const auto width = picture.getWidth(), height = picture.getHeight();
    firstRows.resize ((size_t) width);
    secondRows.assign ((size_t) width, {});
    for (int x = 0; x < width; ++x)
    {
        const auto output = outputEdge.rowsDifferingFrom (previousOutputEdge, x, height);
        const auto input = inputEdge.rowsDifferingFrom (previousInputEdge, x, height);
        if (output.isEmpty() || input.isEmpty() || output.intersects (input))
        {
            firstRows[(size_t) x] = output.isEmpty() ? input : input.isEmpty() ? output : output.getUnionWith (input);
        }
        else
        {
            firstRows[(size_t) x] = output;
            secondRows[(size_t) x] = input;
        }
    }

    const Composer composer { *this, shadow };
    composer.columns (firstRows);
    composer.columns (secondRows);
}

void SpectrumLayer::draw (juce::Graphics& g, juce::Rectangle<int> bounds, const Scene& scene)
{
    const auto newScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt ((float) bounds.getWidth() * newScale);
    const auto height = juce::roundToInt ((float) bounds.getHeight() * newScale);
    if (width <= 0 || height <= 0)
        return;

    if (newScale != scale || picture.getWidth() != width || picture.getHeight() != height)
        resize (width, height, newScale);
    updateFills (scene);
    if (edgesStale)
    {
        std::swap (outputEdge, previousOutputEdge);
        std::swap (inputEdge, previousInputEdge);
        outputEdge.build (scene.output, scale, width);
        inputEdge.build (scene.input, scale, width);
        edgesStale = false;
        if (! wholeStale)
            composeChangedRows (scene.shadow);
    }

    if (wholeStale)
        composeAll (scene.shadow);
    wholeStale = false;

    const juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);
    if (scale == 1.0f)
        g.drawImageAt (picture, 0, 0);
    else
        g.drawImageTransformed (picture, juce::AffineTransform::scale (1.0f / scale));
}

} // namespace brantel
