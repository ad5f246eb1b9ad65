#include "SpectrumAnalyser.h"

#include "gui/lnf/Colours.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace brantel
{
SpectrumAnalyser::SpectrumAnalyser (const foundation::SpectrumPlotBase& plotToUse,
                                    Task* input,
                                    Task* output,
                                    Saturators saturatorsToFollow,
                                    BackgroundFill background)
    : inputOptions { true, colours::preEQfill, colours::bgDark, false },
      outputOptions { true, colours::brPurple, colours::brPurple, true },
      minFrequencyHz (plotToUse.params.minFrequencyHz),
      maxFrequencyHz (plotToUse.params.maxFrequencyHz),
      plot (plotToUse),
      inputTask (input),
      outputTask (output),
      saturators (saturatorsToFollow),
      backgroundFill (std::move (background))
{
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
    visibilityChanged();
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    for (auto* task : { inputTask, outputTask })
        if (task != nullptr && task->getShouldBeRunning())
            task->setShouldBeRunning (false);
    ticker.stop();
}

void SpectrumAnalyser::visibilityChanged()
{
    const auto visible = isVisible();
    if (inputTask != nullptr)
        inputTask->setShouldBeRunning (visible && showInput);
    if (outputTask != nullptr)
        outputTask->setShouldBeRunning (visible && showOutput);

    if (visible)
        ticker.start (timerIntervalMs);
    else
        ticker.stop();
}

void SpectrumAnalyser::resized()
{
    // The shapes are laid out for the old size: the next tick rebuilds them whatever the levels,
    // and paints them whole.
    inputDrawnLevels.clear();
    outputDrawnLevels.clear();
    fillAnchorsSet = false;
}

void SpectrumAnalyser::timerCallback()
{
    // The output's fill takes the saturator's colours even while the levels hold still.
    const auto saturator = saturators.harmonicOnOff.get() ? saturators.saturationType.getIndex() : -1;
    if (saturator != drawnSaturator)
    {
        drawnSaturator = saturator;
        if (! outputPath.isEmpty())
            repaint (outputPath.getBounds().getSmallestIntegerContainer().withBottom (getHeight()));
    }

    if (inputTask != nullptr && showInput)
        updatePlotPath (inputPath, *inputTask);
    if (outputTask != nullptr && showOutput)
        updatePlotPath (outputPath, *outputTask);
}

bool SpectrumAnalyser::levelsUnchanged (const std::vector<float>& levels, int binCount, std::vector<float>& drawn) const
{
    // Below the plot's bottom edge every level looks the same, so silence settling there, or a
    // display that holds still, paints nothing.
    const auto bottom = plot.params.minMagnitudeDB;
    const auto tolerance = unchangedWithinPixels * plot.rangeDB / juce::jmax (1.0f, (float) plot.getHeight());
    if ((int) drawn.size() == binCount)
    {
        auto unchanged = true;
        for (int k = 0; k < binCount && unchanged; ++k)
            unchanged = std::abs (juce::jmax (bottom, levels[(size_t) k]) - juce::jmax (bottom, drawn[(size_t) k])) < tolerance;
        if (unchanged)
            return true;
    }
    drawn.assign (levels.begin(), levels.begin() + binCount);
    return false;
}

void SpectrumAnalyser::updatePlotPath (juce::Path& path, Task& task)
{
    const auto isInput = &path == &inputPath;
    auto& topY = isInput ? inputTopY : outputTopY;
    auto& drawnLevels = isInput ? inputDrawnLevels : outputDrawnLevels;
    auto& spans = isInput ? inputSpans : outputSpans;

    const auto width = (float) plot.getWidth();
    const auto height = (float) plot.getHeight();
    const auto numStrips = (size_t) juce::jmax (0, (plot.getWidth() + stripWidth - 1) / stripWidth);

    // The highest and lowest the shape's edge reaches over each strip a piece of it spans; a
    // cubic piece stays within the hull of its four points.
    const auto reach = [&] (std::initializer_list<juce::Point<float>> points)
    {
        auto left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
        auto highest = std::numeric_limits<float>::max(), lowest = std::numeric_limits<float>::lowest();
        for (const auto& p : points)
        {
            left = juce::jmin (left, p.x);
            right = juce::jmax (right, p.x);
            highest = juce::jmin (highest, p.y);
            lowest = juce::jmax (lowest, p.y);
        }
        const auto first = juce::jlimit (0, (int) numStrips - 1, (int) std::floor (left / stripWidth));
        const auto last = juce::jlimit (0, (int) numStrips - 1, (int) std::floor (right / stripWidth));
        for (auto s = first; s <= last && numStrips > 0; ++s)
        {
            auto& span = spans[(size_t) s];
            span = { juce::jmin (span.first, highest), juce::jmax (span.second, lowest) };
        }
    };
    {
        const std::lock_guard<std::recursive_mutex> lock (task.getLock());
        const auto& freqs = task.getFrequencyAxis();
        const auto& levels = task.getDisplayLevels();
        const auto binCount = juce::jmin (task.getBinCount(), (int) freqs.size(), (int) levels.size());

        if (levelsUnchanged (levels, binCount, drawnLevels))
            return;

        path.clear();
        previousSpans.swap (spans);
        spans.assign (numStrips, noSpan);
        topY = std::numeric_limits<float>::max();

        // The bins' x stay put while the plot's width and the task's axis do: a logarithm per
        // bin is worked out once, not at every frame.
        auto& positions = isInput ? inputBinPositions : outputBinPositions;
        const auto spacing = binCount > 1 ? freqs[1] : 0.0f;
        if (positions.x.size() != (size_t) binCount || positions.width != plot.getWidth() || positions.spacing != spacing)
        {
            positions.x.resize ((size_t) binCount);
            for (int d = 0; d < binCount; ++d)
            {
                const auto f = freqs[(size_t) d];
                positions.x[(size_t) d] = f < 0.5f * minFrequencyHz || f > 1.01f * maxFrequencyHz ? std::numeric_limits<float>::quiet_NaN()
                                                                                                   : plot.getXCoordinateForFrequency (f);
            }
            positions.width = plot.getWidth();
            positions.spacing = spacing;
        }
        const auto& binX = positions.x;

        // Towards the top of the range many bins share a pixel column; each column keeps only
        // its loudest, which is all that shows of them, and the shape stays as many pieces as
        // the plot has columns rather than bins. Where bins lie further apart, each is a point.
        columnPoints.clear();
        auto column = std::numeric_limits<int>::min();
        for (int d = 0; d < binCount; ++d)
        {
            // Bins outside the plot's range, by a margin, are left out.
            if (std::isnan (binX[(size_t) d]))
                continue;

            const juce::Point<float> p { binX[(size_t) d], plot.getYCoordinateForDecibels (levels[(size_t) d]) };
            topY = juce::jmin (topY, p.y);
            const auto pointColumn = (int) std::floor (p.x);
            if (pointColumn != column || columnPoints.empty())
                columnPoints.push_back (p);
            else if (p.y < columnPoints.back().y)
                columnPoints.back() = p;
            column = pointColumn;
        }
    }

    // The first point starts the shape; each following three are a cubic piece's two control
    // points and its end.
    if (! columnPoints.empty())
    {
        const auto start = columnPoints.front();
        path.startNewSubPath (start);
        for (size_t i = 1; i + 2 < columnPoints.size(); i += 3)
        {
            const auto from = path.getCurrentPosition();
            const auto c1 = columnPoints[i], c2 = columnPoints[i + 1], end = columnPoints[i + 2];
            path.cubicTo (c1, c2, end);
            reach ({ from, c1, c2, end });
        }
        reach ({ path.getCurrentPosition(), { width, height } });
        reach ({ { 0.0f, height }, start });
        path.lineTo (width, height);
        path.lineTo (0.0f, height);
        path.closeSubPath();
    }

    topY = juce::jlimit (0.0f, height, topY);
    meanTopY = 0.5f * (inputTopY + outputTopY);

    layer.shapesChanged();
    if (updateFillAnchors() || previousSpans.size() != spans.size())
    {
        repaint();
        return;
    }

    // With the fills' colours held where they were, only where an edge was or is now changes:
    // in each tile, from the highest either edge reached to the lowest, with the antialiased
    // rim.
    constexpr int stripsPerTile = 32;
    constexpr int rim = 3;
    for (size_t first = 0; first < numStrips; first += stripsPerTile)
    {
        auto top = std::numeric_limits<float>::max(), bottom = std::numeric_limits<float>::lowest();
        for (auto s = first; s < juce::jmin (numStrips, first + stripsPerTile); ++s)
            for (const auto& span : { spans[s], previousSpans[s] })
                if (span.first <= span.second)
                {
                    top = juce::jmin (top, span.first);
                    bottom = juce::jmax (bottom, span.second);
                }
        if (top > bottom)
            continue;
        const auto y = (int) std::floor (top) - rim;
        repaint ((int) first * stripWidth, y, stripsPerTile * stripWidth, (int) std::ceil (bottom) + rim - y);
    }
}

bool SpectrumAnalyser::updateFillAnchors()
{
    const FillAnchors now { inputPath.getBounds().getY(), outputPath.getBounds().getY(), outputTopY, meanTopY };
    const auto moved = [] (float a, float b) { return std::abs (a - b) > fillAnchorHoldPixels; };
    if (fillAnchorsSet && ! moved (now.inputTop, fillAnchors.inputTop) && ! moved (now.outputTop, fillAnchors.outputTop)
        && ! moved (now.outputTopY, fillAnchors.outputTopY) && ! moved (now.meanTopY, fillAnchors.meanTopY))
        return false;

    fillAnchors = now;
    fillAnchorsSet = true;
    return true;
}

juce::FillType SpectrumAnalyser::getFill (const juce::Path& path, const DrawOptions& options) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto top = &path == &inputPath    ? fillAnchors.inputTop
                     : &path == &outputPath ? fillAnchors.outputTop
                                            : path.getBounds().getY();

    if (! options.gradient)
        return juce::ColourGradient::vertical (options.colour1, 1.5f * top, options.colour2, height);

    const auto kind = saturatorKindFromChoice (saturators.saturationType.getIndex());
    if (! saturators.harmonicOnOff.get() || kind == SaturatorKind::none)
        // With the saturators off, or none chosen, the output is the plain fill fading to half opacity.
        return juce::ColourGradient::vertical (options.colour1, top, options.colour2.withAlpha ((juce::uint8) 0x80), height);

    const juce::Point<float> centre { std::floor (0.5f * width), 0.5f * (fillAnchors.outputTopY + height) };
    const juce::Point<float> edge { width, fillAnchors.meanTopY };
    juce::ColourGradient gradient;
    gradient.isRadial = true;
    gradient.point1 = centre;
    gradient.point2 = edge;

    for (const auto& [position, colour] : outputFillColours (kind))
        gradient.addColour (position, colour);
    return gradient;
}

std::vector<std::pair<double, juce::Colour>> SpectrumAnalyser::outputFillColours (SaturatorKind kind)
{
    switch (kind)
    {
        case SaturatorKind::warmth:
            return { { 0.0, colours::gradYellow }, { 0.5, colours::gradOrange }, { 1.0, colours::gradPink } };
        case SaturatorKind::crunch:
            return { { 0.0, colours::gradGreen }, { 0.5, colours::gradBlue }, { 1.0, colours::gradPurple } };
        case SaturatorKind::grit:
            return { { 0.0, colours::gradYellow }, { 0.2, colours::gradOrange }, { 0.4, colours::gradPink },
                     { 0.6, colours::gradPurple }, { 0.8, colours::gradBlue }, { 1.0, colours::gradGreen } };
        case SaturatorKind::none:
            break;
    }
    return {};
}

SpectrumLayer::Scene SpectrumAnalyser::getScene() const
{
    return { backgroundFill(), outputPath, getFill (outputPath, outputOptions), inputPath, getFill (inputPath, inputOptions), colours::bgShadow };
}

void SpectrumAnalyser::paint (juce::Graphics& g)
{
    layer.draw (g, getLocalBounds(), getScene());
}

} // namespace brantel
