#include "EqualizerPlot.h"

#include <cmath>
#include <complex>
#include <utility>

namespace brantel::foundation::equaliser
{
EqualizerPlot::EqualizerPlot (SpectrumPlotParams plotParams)
    : SpectrumPlotBase (plotParams)
{
    updateResponsePath();
}

void EqualizerPlot::setBand (const BandSettings& newBand)
{
    if (std::exchange (band, newBand) != newBand)
        updateResponsePath();
}

void EqualizerPlot::setFilterActive (bool isActive)
{
    if (std::exchange (active, isActive) != isActive)
        updateResponsePath();
}

void EqualizerPlot::setSampleRate (double newSampleRate)
{
    if (newSampleRate > 0.0 && std::exchange (sampleRate, newSampleRate) != newSampleRate)
        updateResponsePath();
}

void EqualizerPlot::resized()
{
    updateResponsePath();
}

double EqualizerPlot::getMagnitudeDecibels (double frequencyHz) const noexcept
{
    if (! active)
        return 0.0;

    constexpr double pi = 3.14159265358979323846;
    const auto w = 2.0 * pi * std::min (frequencyHz, 0.5 * sampleRate) / sampleRate;
    const auto z1 = std::polar (1.0, -w);
    const auto z2 = z1 * z1;
    const auto response = (coefs.b0 + coefs.b1 * z1 + coefs.b2 * z2) / (1.0 + coefs.a1 * z1 + coefs.a2 * z2);
    // Deep cuts are the only way down here; -200 dB keeps the logarithm finite.
    return 20.0 * std::log10 (std::max (std::abs (response), 1.0e-10));
}

void EqualizerPlot::addSimplified (juce::Path& path, const std::vector<float>& ys)
{
    // Douglas-Peucker: keep a column only where leaving it out would move the line by more than
    // the tolerance. A curve is mostly straight runs, and the glow strokes it dozens of times.
    std::vector<bool> keep (ys.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<size_t, size_t>> spans { { 0, ys.size() - 1 } };
    while (! spans.empty())
    {
        const auto [from, to] = spans.back();
        spans.pop_back();
        const auto slope = (ys[to] - ys[from]) / static_cast<float> (to - from);
        // The distance from the chord, measured vertically, never falls short of the perpendicular one.
        auto farthest = from;
        auto largest = 0.0f;
        for (auto i = from + 1; i < to; ++i)
        {
            const auto deviation = std::abs (ys[i] - (ys[from] + slope * static_cast<float> (i - from)));
            if (deviation > largest)
            {
                largest = deviation;
                farthest = i;
            }
        }
        if (largest > pathTolerance)
        {
            keep[farthest] = true;
            spans.push_back ({ from, farthest });
            spans.push_back ({ farthest, to });
        }
    }

    path.startNewSubPath (0.0f, ys.front());
    for (size_t x = 1; x < ys.size(); ++x)
        if (keep[x])
            path.lineTo (static_cast<float> (x), ys[x]);
}

void EqualizerPlot::updateResponsePath()
{
    // The audio band's rule: 10^(dB / 20), and silence at -100 dB or less.
    const auto linearGain = band.gainDB <= -100.0f ? 0.0 : std::pow (10.0, static_cast<double> (band.gainDB) / 20.0);
    coefs = design::calculate (band.type, band.freqHz, band.q, linearGain, sampleRate);

    responsePath.clear();
    const auto width = getWidth();
    const auto height = static_cast<float> (getHeight());
    if (width > 0)
    {
        // Far outside the plot a point only has to stay outside it; huge coordinates would
        // only cost the stroker.
        const auto limitY = [height] (float y) { return juce::jlimit (-height, 2.0f * height, y); };
        columnY.resize (static_cast<size_t> (width) + 1);
        for (int x = 0; x <= width; ++x)
        {
            const auto f = getFrequencyForProportion (static_cast<float> (x) / static_cast<float> (width));
            columnY[static_cast<size_t> (x)] = limitY (getYCoordinateForDecibels (static_cast<float> (getMagnitudeDecibels (f))));
        }
        addSimplified (responsePath, columnY);
    }

    responsePathChanged();
    repaint();
}

} // namespace brantel::foundation::equaliser
