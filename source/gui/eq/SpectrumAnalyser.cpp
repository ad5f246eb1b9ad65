#include "SpectrumAnalyser.h"

#include "gui/lnf/Colours.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace brantel
{
SpectrumAnalyser::SpectrumAnalyser (const foundation::SpectrumPlotBase& plotToUse,
                                    Task* input,
                                    Task* output,
                                    Saturators saturatorsToFollow)
    : inputOptions { true, colours::preEQfill, colours::bgDark, false },
      outputOptions { true, colours::brPurple, colours::brPurple, true },
      minFrequencyHz (plotToUse.params.minFrequencyHz),
      maxFrequencyHz (plotToUse.params.maxFrequencyHz),
      plot (plotToUse),
      inputTask (input),
      outputTask (output),
      saturators (saturatorsToFollow)
{
    setInterceptsMouseClicks (false, false);
    visibilityChanged();
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    for (auto* task : { inputTask, outputTask })
        if (task != nullptr && task->getShouldBeRunning())
            task->setShouldBeRunning (false);
    stopTimer();
}

void SpectrumAnalyser::visibilityChanged()
{
    const auto visible = isVisible();
    if (inputTask != nullptr)
        inputTask->setShouldBeRunning (visible && showInput);
    if (outputTask != nullptr)
        outputTask->setShouldBeRunning (visible && showOutput);

    if (visible)
        startTimer (timerIntervalMs);
    else
        stopTimer();
}

void SpectrumAnalyser::timerCallback()
{
    if (inputTask != nullptr && showInput)
        updatePlotPath (inputPath, *inputTask);
    if (outputTask != nullptr && showOutput)
        updatePlotPath (outputPath, *outputTask);
}

void SpectrumAnalyser::updatePlotPath (juce::Path& path, Task& task)
{
    auto& topY = &path == &inputPath ? inputTopY : outputTopY;
    topY = std::numeric_limits<float>::max();

    // Only what changes needs repainting: the old shape's area and the new one's.
    const auto oldBounds = path.getBounds();
    path.clear();

    const auto width = (float) plot.getWidth();
    const auto height = (float) plot.getHeight();
    const auto isInput = &path == &inputPath;
    const auto numStrips = (size_t) juce::jmax (0, (plot.getWidth() + stripWidth - 1) / stripWidth);
    auto& contour = isInput ? inputContour : outputContour;
    contour.clear();
    if (isInput)
        inputLowestY.assign (numStrips, -1.0f);

    // The input's lowest contour point over each strip a piece of the contour spans; a cubic
    // piece stays within the hull of its four points.
    const auto reachDown = [&] (std::initializer_list<juce::Point<float>> points)
    {
        auto left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest(), lowest = std::numeric_limits<float>::lowest();
        for (const auto& p : points)
        {
            left = juce::jmin (left, p.x);
            right = juce::jmax (right, p.x);
            lowest = juce::jmax (lowest, p.y);
        }
        const auto first = juce::jlimit (0, (int) numStrips - 1, (int) std::floor (left / stripWidth));
        const auto last = juce::jlimit (0, (int) numStrips - 1, (int) std::floor (right / stripWidth));
        for (auto s = first; s <= last && numStrips > 0; ++s)
            inputLowestY[(size_t) s] = juce::jmax (inputLowestY[(size_t) s], lowest);
    };
    {
        const std::lock_guard<std::recursive_mutex> lock (task.getLock());
        const auto& freqs = task.getFrequencyAxis();
        const auto& levels = task.getDisplayLevels();
        const auto binCount = juce::jmin (task.getBinCount(), (int) freqs.size(), (int) levels.size());

        const auto point = [&] (int bin)
        {
            const juce::Point<float> p { plot.getXCoordinateForFrequency (freqs[(size_t) bin]), plot.getYCoordinateForDecibels (levels[(size_t) bin]) };
            topY = juce::jmin (topY, p.y);
            return p;
        };

        bool started = false;
        juce::Point<float> start;
        for (int d = 0; d < binCount;)
        {
            const auto f = freqs[(size_t) d];
            if (f < 0.5f * minFrequencyHz || f > 1.01f * maxFrequencyHz)
            {
                ++d;
            }
            else if (! started)
            {
                start = point (d);
                path.startNewSubPath (start);
                contour.push_back (start);
                started = true;
                ++d;
            }
            else
            {
                if (d + 2 < binCount)
                {
                    const auto from = path.getCurrentPosition();
                    const auto c1 = point (d), c2 = point (d + 1), end = point (d + 2);
                    path.cubicTo (c1, c2, end);
                    contour.insert (contour.end(), { c1, c2, end });
                    if (isInput)
                        reachDown ({ from, c1, c2, end });
                }
                d += 3;
            }
        }

        topY = juce::jlimit (0.0f, height, topY);
        meanTopY = 0.5f * (inputTopY + outputTopY);

        if (started)
        {
            if (isInput)
            {
                reachDown ({ path.getCurrentPosition(), { width, height } });
                reachDown ({ { 0.0f, height }, start });
            }
            path.lineTo (width, height);
            path.lineTo (0.0f, height);
            path.closeSubPath();
        }
    }

    updateFillPaths();

    // The shadow line at the bottom is repainted with the shapes it lies on.
    const auto changed = oldBounds.getUnion (path.getBounds()).getSmallestIntegerContainer();
    if (! changed.isEmpty())
        repaint (changed.withBottom (juce::jmax (changed.getBottom(), getHeight())));
}

namespace
{
    /** A contour (its start, then three points per cubic piece) closed back, right to left, along
        a staircase of one bottom per strip. */
    void closeAlongSteps (juce::Path& path, const std::vector<juce::Point<float>>& contour, const std::vector<int>& bottoms,
                          int stripWidth, float width, float height)
    {
        path.clear();
        if (contour.empty())
            return;

        path.startNewSubPath (contour.front());
        for (size_t i = 1; i + 2 < contour.size(); i += 3)
            path.cubicTo (contour[i], contour[i + 1], contour[i + 2]);
        path.lineTo (width, height);
        for (auto s = (int) bottoms.size() - 1; s >= 0; --s)
        {
            const auto bottom = (float) bottoms[(size_t) s];
            path.lineTo (juce::jmin (width, (float) ((s + 1) * stripWidth)), bottom);
            path.lineTo ((float) (s * stripWidth), bottom);
        }
        path.lineTo (0.0f, height);
        path.closeSubPath();
    }

    bool isOpaqueVertical (const juce::FillType& fill)
    {
        return fill.isGradient() && ! fill.gradient->isRadial && fill.gradient->point1.x == fill.gradient->point2.x && fill.gradient->isOpaque();
    }
} // namespace

void SpectrumAnalyser::updateFillPaths()
{
    const auto height = plot.getHeight();
    const auto inputShown = inputTask != nullptr && showInput && inputOptions.drawFill && ! inputContour.empty();

    // Two pixels below the contour's lowest point the input is solid, its antialiased edge included.
    inputInteriorTop.resize (inputLowestY.size());
    for (size_t s = 0; s < inputLowestY.size(); ++s)
        inputInteriorTop[s] = ! inputShown || inputLowestY[s] < 0.0f ? height
                                                                      : juce::jmin (height, (int) std::ceil (inputLowestY[s]) + 2);

    // Where a contour runs below its staircase the winding turns and that band is filled too;
    // for the output it lies inside the input's shape, which is drawn over it.
    closeAlongSteps (inputBandPath, inputShown ? inputContour : std::vector<juce::Point<float>> {}, inputInteriorTop, stripWidth, (float) getWidth(), (float) height);
    closeAlongSteps (outputFillPath, outputContour, inputInteriorTop, stripWidth, (float) getWidth(), (float) height);
}

juce::FillType SpectrumAnalyser::getFill (const juce::Path& path, const DrawOptions& options) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto top = path.getBounds().getY();

    if (! options.gradient)
        return juce::ColourGradient::vertical (options.colour1, 1.5f * top, options.colour2, height);

    const auto kind = saturatorKindFromChoice (saturators.saturationType.getIndex());
    if (! saturators.harmonicOnOff.get() || kind == SaturatorKind::none)
        // With the saturators off, or none chosen, the output is the plain fill fading to half opacity.
        return juce::ColourGradient::vertical (options.colour1, top, options.colour2.withAlpha ((juce::uint8) 0x80), height);

    const juce::Point<float> centre { std::floor (0.5f * width), 0.5f * (outputTopY + height) };
    const juce::Point<float> edge { width, meanTopY };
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

void SpectrumAnalyser::drawSpectrum (juce::Graphics& g, const juce::Path& path, const juce::Path& fillPath, const DrawOptions& options) const
{
    if (options.drawFill && ! path.isEmpty())
    {
        g.setFillType (getFill (path, options));
        g.fillPath (fillPath);
    }

    g.setColour (colours::bgShadow);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void SpectrumAnalyser::drawInput (juce::Graphics& g) const
{
    const auto fill = getFill (inputPath, inputOptions);
    if (! inputOptions.drawFill || inputPath.isEmpty() || ! isOpaqueVertical (fill) || inputInteriorTop.empty())
    {
        drawSpectrum (g, inputPath, inputPath, inputOptions);
        return;
    }

    g.setFillType (fill);
    g.fillPath (inputBandPath);

    // The interior, in runs of rows that the gradient gives one colour, each as rectangles over
    // the strips whose interior has begun.
    const auto& gradient = *fill.gradient;
    const auto y1 = gradient.point1.y, span = gradient.point2.y - gradient.point1.y;
    const auto colourOfRow = [&] (int y)
    {
        return gradient.getColourAtPosition (span != 0.0f ? juce::jlimit (0.0, 1.0, (double) (((float) y - y1) / span)) : 1.0);
    };

    const auto height = getHeight();
    const auto numStrips = (int) inputInteriorTop.size();
    auto runTop = *std::min_element (inputInteriorTop.begin(), inputInteriorTop.end());
    const auto clipBounds = g.getClipBounds();
    runTop = juce::jmax (runTop, clipBounds.getY());
    const auto bottom = juce::jmin (height, clipBounds.getBottom());
    while (runTop < bottom)
    {
        const auto colour = colourOfRow (runTop);
        auto runBottom = runTop + 1;
        while (runBottom < bottom && colourOfRow (runBottom) == colour)
            ++runBottom;

        g.setColour (colour);
        for (int s = 0; s < numStrips;)
        {
            const auto top = juce::jmax (runTop, inputInteriorTop[(size_t) s]);
            if (top >= runBottom)
            {
                ++s;
                continue;
            }
            // Neighbouring strips whose interior starts at the same row share one rectangle.
            auto last = s + 1;
            while (last < numStrips && juce::jmax (runTop, inputInteriorTop[(size_t) last]) == top)
                ++last;
            g.fillRect (s * stripWidth, top, juce::jmin (getWidth(), last * stripWidth) - s * stripWidth, runBottom - top);
            s = last;
        }
        runTop = runBottom;
    }

    g.setColour (colours::bgShadow);
    g.fillRect (0, height - 1, getWidth(), 1);
}

void SpectrumAnalyser::paint (juce::Graphics& g)
{
    drawSpectrum (g, outputPath, outputFillPath, outputOptions);
    drawInput (g);
}

} // namespace brantel
