#include "SpectrumAnalyser.h"

#include "gui/lnf/Colours.h"

#include <limits>
#include <mutex>

namespace brantel
{
SpectrumAnalyser::SpectrumAnalyser (const foundation::SpectrumPlotBase& plotToUse,
                                    Task* input,
                                    Task* output,
                                    PluginParameterState& pluginState)
    : inputOptions { true, colours::preEQfill, colours::bgDark, false },
      outputOptions { true, colours::brPurple, colours::brPurple, true },
      minFrequencyHz (plotToUse.params.minFrequencyHz),
      maxFrequencyHz (plotToUse.params.maxFrequencyHz),
      plot (plotToUse),
      inputTask (input),
      outputTask (output),
      state (pluginState)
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
        for (int d = 0; d < binCount;)
        {
            const auto f = freqs[(size_t) d];
            if (f < 0.5f * minFrequencyHz || f > 1.01f * maxFrequencyHz)
            {
                ++d;
            }
            else if (! started)
            {
                path.startNewSubPath (point (d));
                started = true;
                ++d;
            }
            else
            {
                if (d + 2 < binCount)
                    path.cubicTo (point (d), point (d + 1), point (d + 2));
                d += 3;
            }
        }

        topY = juce::jlimit (0.0f, height, topY);
        meanTopY = 0.5f * (inputTopY + outputTopY);

        if (started)
        {
            path.lineTo (width, height);
            path.lineTo (0.0f, height);
            path.closeSubPath();
        }
    }

    // The shadow line at the bottom is repainted with the shapes it lies on.
    const auto changed = oldBounds.getUnion (path.getBounds()).getSmallestIntegerContainer();
    if (! changed.isEmpty())
        repaint (changed.withBottom (juce::jmax (changed.getBottom(), getHeight())));
}

juce::FillType SpectrumAnalyser::getFill (const juce::Path& path, const DrawOptions& options) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto top = path.getBounds().getY();

    if (! options.gradient)
        return juce::ColourGradient::vertical (options.colour1, 1.5f * top, options.colour2, height);

    const auto saturationType = state.saturationType->getIndex();
    if (! state.harmonicOnOff->get() || saturationType < 1 || saturationType > 3)
        // With the saturators off, or none chosen, the output is the plain fill fading to half opacity.
        return juce::ColourGradient::vertical (options.colour1, top, options.colour2.withAlpha ((juce::uint8) 0x80), height);

    const juce::Point<float> centre { std::floor (0.5f * width), 0.5f * (outputTopY + height) };
    const juce::Point<float> edge { width, meanTopY };
    juce::ColourGradient gradient;
    gradient.isRadial = true;
    gradient.point1 = centre;
    gradient.point2 = edge;

    switch (saturationType)
    {
        case 1: // Warmth
            gradient.addColour (0.0, colours::gradYellow);
            gradient.addColour (0.5, colours::gradOrange);
            gradient.addColour (1.0, colours::gradPink);
            break;
        case 2: // Crunch
            gradient.addColour (0.0, colours::gradGreen);
            gradient.addColour (0.5, colours::gradBlue);
            gradient.addColour (1.0, colours::gradPurple);
            break;
        default: // Grit
            gradient.addColour (0.0, colours::gradYellow);
            gradient.addColour (0.2, colours::gradOrange);
            gradient.addColour (0.4, colours::gradPink);
            gradient.addColour (0.6, colours::gradPurple);
            gradient.addColour (0.8, colours::gradBlue);
            gradient.addColour (1.0, colours::gradGreen);
            break;
    }
    return gradient;
}

void SpectrumAnalyser::drawSpectrum (juce::Graphics& g, const juce::Path& path, const DrawOptions& options) const
{
    if (options.drawFill && ! path.isEmpty())
    {
        g.setFillType (getFill (path, options));
        g.fillPath (path);
    }

    g.setColour (colours::bgShadow);
    g.fillRect (0, getHeight() - 1, getWidth(), 1);
}

void SpectrumAnalyser::paint (juce::Graphics& g)
{
    drawSpectrum (g, outputPath, outputOptions);
    drawSpectrum (g, inputPath, inputOptions);
}

} // namespace brantel
