/*
 * Draws the band's frequency response over a labelled grid and lets three dots edit it. Parameter
 * changes arrive through listeners on the message thread, which copy the values into the plot base
 * class, choose the visible dots and switch the ring around the band's point. Painting runs
 * through labels, grid and curve in that order. The curve's many glow strokes are rendered into an
 * image, which is reused until the curve is marked stale or the display scale changes.
 */
#include "EQPlot.h"

#include "gui/lnf/Colours.h"

#include <limits>

namespace brantel::eq
{
namespace
{
    constexpr float levelLabelsDB[] = { -18.0f, -12.0f, -6.0f, 0.0f, 6.0f, 12.0f, 18.0f };
    constexpr float majorFrequenciesHz[] = { 100.0f, 1000.0f, 10000.0f };

    // The curve's glow: outer strokes in the line's colour, inner ones in blue, each fading
    // with the square of its step; the widest is 21 pixels.
    constexpr int outerGlowStrokes = 20;
    constexpr int innerGlowStrokes = 18;
    // The last outer stroke has k = 19 and a thickness of k + 2 = 21, which is outerGlowStrokes +
    // 1. The cached area and its tiles are sized from this, so it has to change together with the
    // stroke loops.
    constexpr float widestGlow = outerGlowStrokes + 1.0f;

    juce::String frequencyLabel (float hz)
    {
        if (hz >= 1000.0f)
            return juce::String (juce::roundToInt (hz / 1000.0f)) + " kHz";
        return juce::String (juce::roundToInt (hz)) + " Hz";
    }
} // namespace

foundation::equaliser::FilterType helpers::getFilterType (int typeIndex)
{
    return foundation::equaliser::filterTypeFromChoice (typeIndex);
}

EQPlot::EQPlot (foundation::ParameterListeners& parameterListeners,
                foundation::equaliser::EQBandParams& band,
                foundation::BoolParameter& powerParam,
                std::function<double()> sampleRateSource)
    : EqualizerPlot (plotRange),
      listeners (parameterListeners),
      bandParams (band),
      power (powerParam),
      sampleRate (std::move (sampleRateSource)),
      freqDot (*band.freq, *this, SpectrumDotSlider::horizontal),
      gainDot (*band.gain, *this, SpectrumDotSlider::vertical),
      qDot (*band.q, *this, [this] { return getBandPoint(); })
{
    // Each of these two dots moves along one axis and borrows its other coordinate from the band's
    // point, so they coincide and look like one.
    freqDot.getYCoordinate = [this] { return getBandPoint().y; };
    gainDot.getXCoordinate = [this] { return getBandPoint().x; };
    // On Windows and Linux, JUCE reports the Control key as Command.
    qDot.checkModifierKeys = [] (const juce::ModifierKeys& mods) { return mods.isCommandDown(); };

    for (auto* dot : std::initializer_list<DotSlider*> { &freqDot, &gainDot, &qDot })
    {
        dot->setColour (juce::Slider::thumbColourId, colours::thumbColours[0]);
        addAndMakeVisible (dot);
    }
    // freqDot has to come first, because the ring is drawn around the first dot and only while
    // that dot is visible; freqDot is shown for every filter type as long as the power is on.
    sliderGroup.setSliders ({ &freqDot, &gainDot, &qDot });
    // The wheel does what a Command-drag does, without the risk of nudging the point itself.
    sliderGroup.setWheelSlider (&qDot);
    addAndMakeVisible (sliderGroup);
    updateDotVisibility();

    readParameters();
    constexpr auto messageThread = foundation::ParameterListenerThread::MessageThread;
    for (auto* param : band.all())
        connections += listeners.addParameterListener (*param, messageThread, [this] { readParameters(); });
    connections += listeners.addParameterListener (power, messageThread, [this] { readParameters(); });

    for (auto* param : std::initializer_list<juce::RangedAudioParameter*> { &power, band.type })
        connections += listeners.addParameterListener (*param, messageThread,
                                                       [this]
                                                       {
                                                           updateDotVisibility();
                                                           sliderGroup.setHighlighted (power.get());
                                                           sliderGroup.repaint();
                                                           repaint();
                                                       });

    // The ring comes on for a change from any source, host automation included, and stays until a
    // press on the plot beside the dots or a power-off clears it.
    for (auto* param : std::initializer_list<juce::RangedAudioParameter*> { band.freq, band.q, band.gain })
        connections += listeners.addParameterListener (*param, foundation::ParameterListenerThread::MessageThread,
                                                       [this]
                                                       {
                                                           sliderGroup.setHighlighted (true);
                                                           sliderGroup.repaint();
                                                           repaint();
                                                       });
}

void EQPlot::readParameters()
{
    setBand (bandParams.read());
    setFilterActive (power.get());
}

void EQPlot::updateDotVisibility()
{
    const auto on = power.get();
    freqDot.setVisible (on);
    // Choices 0 to 2 show all three dots; from 3 on only freqDot remains.
    const auto hasGainAndQ = on && bandParams.type->getIndex() < 3;
    gainDot.setVisible (hasGainAndQ);
    qDot.setVisible (hasGainAndQ);
}

juce::Point<float> EQPlot::getBandPoint() const
{
    // Read from the parameters, which the dots set at once, not from the plot's copy that the
    // listeners bring up to date a poll later: the dots stay together under the mouse.
    return { getXCoordinateForFrequency (bandParams.freq->get()), getYCoordinateForDecibels (bandParams.gain->get()) };
}

int EQPlot::getLabelMargin() const noexcept
{
    return juce::roundToInt ((float) getWidth() * 0.002f);
}

int EQPlot::getFontHeight() const noexcept
{
    return juce::roundToInt ((float) getHeight() * 0.03f);
}

void EQPlot::resized()
{
    EqualizerPlot::resized();
    sliderGroup.setBounds (getLocalBounds());
}

void EQPlot::mouseDown (const juce::MouseEvent& e)
{
    sliderGroup.setHighlighted (false);
    sliderGroup.repaint();
    // The press was delivered to the plot alone, so the parent is told by hand, in its own
    // coordinates. Presses on a dot go to sliderGroup and do not come through here.
    if (auto* parent = getParentComponent())
        parent->mouseDown (e.getEventRelativeTo (parent));
}

void EQPlot::responsePathChanged()
{
    // Rendering waits for the next paint, so several changes between two paints cost one
    // rendering.
    curveCacheValid = false;
}

void EQPlot::paint (juce::Graphics& g)
{
    // No listener reports the sample rate, so it is asked for at each paint, before drawCurve
    // fetches the response path.
    if (sampleRate != nullptr)
        setSampleRate (sampleRate());

    const auto font = fonts->mono.withHeight ((float) getFontHeight());
    drawLabels (g, font);
    drawGrid (g);
    drawCurve (g);
}

void EQPlot::drawLabels (juce::Graphics& g, const juce::Font& font) const
{
    const auto p = (float) getLabelMargin();
    const auto fontHeight = font.getHeight();
    g.setFont (font);
    g.setColour (brantel::colours::labelText.withAlpha (1.0f));

    for (const auto level : levelLabelsDB)
    {
        const auto text = juce::String (juce::roundToInt (level)) + " dB";
        const juce::Rectangle<float> area { p, getYCoordinateForDecibels (level) + p, font.getStringWidthFloat (text), fontHeight };
        g.drawText (text, area, juce::Justification::centredLeft, false);
    }

    for (const auto freq : majorFrequenciesHz)
    {
        const auto text = frequencyLabel (freq);
        const juce::Rectangle<float> area { getXCoordinateForFrequency (freq) + p, getYCoordinateForDecibels (18.0f), font.getStringWidthFloat (text), fontHeight };
        g.drawText (text, area, juce::Justification::topLeft, false);
    }
}

void EQPlot::drawGrid (juce::Graphics& g) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto verticalLine = [&] (float hz) { g.drawVerticalLine (juce::roundToInt (getXCoordinateForFrequency (hz)), 0.0f, height); };
    const auto horizontalLine = [&] (float dB) { g.drawHorizontalLine (juce::roundToInt (getYCoordinateForDecibels (dB)), 0.0f, width); };

    g.setColour (brantel::colours::minorLinesColour);
    // From the first multiple of the decade above the plot's minimum, stepping by the decade.
    auto decade = std::pow (10.0f, std::floor (std::log10 (params.minFrequencyHz)));
    // With a minimum of 20 Hz the decade is 10 and hz runs 20, 30 and so on to 100; that exceeds
    // 95, so the decade becomes 100 and the next line is 200. Testing against 9.5 decades leaves
    // half a step for float rounding. The minimum must be above zero for the logarithm.
    for (auto hz = std::ceil (params.minFrequencyHz / decade) * decade; hz <= params.maxFrequencyHz;)
    {
        verticalLine (hz);
        hz += decade;
        if (hz > 9.5f * decade)
            decade *= 10.0f;
    }

    // Drawn second, because the minor lines may fall on these same frequencies and would otherwise
    // cover them.
    g.setColour (brantel::colours::majorLinesColour);
    for (const auto hz : majorFrequenciesHz)
        verticalLine (hz);

    g.setColour (brantel::colours::minorLinesColour);
    for (const auto level : levelLabelsDB)
        horizontalLine (level);

    g.setColour (brantel::colours::majorLinesColour);
    horizontalLine (0.0f);
}

void EQPlot::drawCurve (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! curveCacheValid || scale != curveCacheScale)
        renderCurveCache (scale);

    if (! curveCache.isValid())
        return;

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (curveCacheTiles);
    // Images are drawn with the context's current opacity, which the grid's colours lowered.
    g.setOpacity (1.0f);
    // The cache holds scale times as many pixels as the area it covers: at scale 2, 300 units are
    // 600 pixels, drawn at half size so they match the screen's pixels one to one.
    if (scale == 1.0f)
        g.drawImageAt (curveCache, curveCacheArea.getX(), curveCacheArea.getY());
    else
        g.drawImageTransformed (curveCache, juce::AffineTransform::scale (1.0f / scale).translated (curveCacheArea.getPosition()));
}

void EQPlot::renderCurveCache (float scale)
{
    // Set before the early returns, so an empty or out-of-view curve is not worked out again at
    // each paint; drawCurve sees the invalid image and draws nothing.
    curveCacheValid = true;
    curveCacheScale = scale;
    curveCache = {};
    curveCacheTiles.clear();

    const auto& path = getResponsePath();
    if (path.isEmpty())
        return;

    // Only the band the glow covers is kept: the image is blended at every repaint.
    curveCacheArea = path.getBounds().expanded (0.5f * widestGlow + 2.0f).getSmallestIntegerContainer().getIntersection (getLocalBounds());
    if (curveCacheArea.isEmpty())
        return;

    curveCache = juce::Image (juce::Image::ARGB,
                              juce::roundToInt ((float) curveCacheArea.getWidth() * scale),
                              juce::roundToInt ((float) curveCacheArea.getHeight() * scale),
                              true);
    // Each tile spans the curve's height over its columns plus the glow's reach.
    constexpr int tileWidth = 32;
    // Rounded up, and counted from the plot's left edge rather than the area's: a right edge at
    // 1000 gives 32 tiles, reaching 1024.
    const auto numTiles = (curveCacheArea.getRight() + tileWidth - 1) / tileWidth;
    // Highest and lowest point of the curve over each tile's columns.
    std::vector<std::pair<float, float>> tileSpans ((size_t) numTiles, { std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest() });
    juce::Path::Iterator it (path);
    juce::Point<float> previous;
    while (it.next())
    {
        // x1 and y1 are the end point only for move and line elements; in curve elements they are
        // a control point. The spans therefore rely on a path of straight segments.
        const juce::Point<float> point { it.x1, it.y1 };
        const auto from = it.elementType == juce::Path::Iterator::startNewSubPath ? point : previous;
        // A segment from x 20 to x 70 touches tiles 0, 1 and 2, and each takes in the segment's
        // full height. The limits keep points outside the plot within the vector.
        const auto first = juce::jlimit (0, numTiles - 1, (int) std::floor (juce::jmin (from.x, point.x) / tileWidth));
        const auto last = juce::jlimit (0, numTiles - 1, (int) std::floor (juce::jmax (from.x, point.x) / tileWidth));
        for (auto t = first; t <= last; ++t)
        {
            auto& [top, bottom] = tileSpans[(size_t) t];
            top = juce::jmin (top, from.y, point.y);
            bottom = juce::jmax (bottom, from.y, point.y);
        }
        previous = point;
    }
    const auto reach = 0.5f * widestGlow + 2.0f;
    for (int t = 0; t < numTiles; ++t)
    {
        const auto [top, bottom] = tileSpans[(size_t) t];
        // A tile no segment touched still has its starting values, with top above bottom, and adds
        // nothing to the clip.
        if (top > bottom)
            continue;
        const auto tile = juce::Rectangle<float>::leftTopRightBottom ((float) (t * tileWidth), top - reach, (float) ((t + 1) * tileWidth), bottom + reach);
        curveCacheTiles.add (tile.getSmallestIntegerContainer().getIntersection (curveCacheArea));
    }

    juce::Graphics g (curveCache);
    // Moves the area's corner to the image's origin, then scales: at scale 2, a point 10 units
    // right of the corner lands on pixel 20. The strokes below can so use the plot's own
    // coordinates.
    g.addTransform (juce::AffineTransform::translation (-curveCacheArea.getPosition().toFloat()).scaled (scale));

    const auto stroke = [&g, &path] (juce::Colour colour, float thickness)
    {
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    // The strokes get wider and fainter: 2 pixels at alpha 255, 3 at 64, and the last 21 at 1.
    // They overlap, so the glow builds up towards the line.
    for (int k = 0; k < outerGlowStrokes; ++k)
    {
        const auto alpha = juce::roundToInt (255.0f / (float) ((k + 1) * (k + 1)));
        stroke (brantel::colours::mainLineColour.withAlpha ((juce::uint8) alpha), (float) k + 2.0f);
    }

    for (int k = 0; k < innerGlowStrokes; ++k)
    {
        const auto alpha = juce::jmin (255, juce::roundToInt (204.0f / (float) ((k + 1) * (k + 1))));
        stroke (brantel::colours::blue80.withAlpha ((juce::uint8) alpha), (float) k + 2.0f);
    }

    // The line itself goes on last, over both glows, with a 1 pixel highlight at 60 percent (0x99
    // of 0xff) along its middle.
    stroke (brantel::colours::mainLineColour, 2.0f);
    stroke (brantel::colours::mainLineHighlightColour.withAlpha ((juce::uint8) 0x99), 1.0f);
}

} // namespace brantel::eq
