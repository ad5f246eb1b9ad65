#pragma once

#include "foundation/dsp/SecondOrderDesign.h"
#include "SpectrumPlotBase.h"

#include <vector>

namespace brantel::foundation::equaliser
{
/**
    A spectrum plot that shows one EQ band's magnitude response as a path across its width.

    The response is that of the very coefficients the audio band runs (design::calculate at the
    band's sample rate), evaluated on the unit circle, so the curve shows what is heard,
    including the matched design's shape near half the sample rate. Frequencies past half the
    sample rate have no digital meaning; the curve holds its value there out to the plot's edge.
    An inactive band draws the flat 0 dB line.
*/
class EqualizerPlot : public SpectrumPlotBase
{
public:
    static constexpr double defaultSampleRate = 48000.0;

    explicit EqualizerPlot (SpectrumPlotParams plotParams);

    void setBand (const BandSettings& newBand);
    void setFilterActive (bool isActive);
    /** Rates of 0 or below (a processor not yet prepared) leave the design at its current rate. */
    void setSampleRate (double newSampleRate);

    const BandSettings& getBand() const noexcept { return band; }
    bool isFilterActive() const noexcept { return active; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** The band's magnitude response at a frequency, in dB, as the curve shows it. */
    double getMagnitudeDecibels (double frequencyHz) const noexcept;

    /** Largest distance, in pixels, between the response path and the response at any pixel column. */
    static constexpr float pathTolerance = 0.05f;

    /** The response curve in plot coordinates from x = 0 to x = width: a polyline through the
        response at pixel columns, leaving out those its neighbours' line passes within pathTolerance. */
    const juce::Path& getResponsePath() const noexcept { return responsePath; }

    void resized() override;

protected:
    /** Called whenever the response path has been rebuilt (settings or size changed). */
    virtual void responsePathChanged() {}

private:
    void updateResponsePath();
    static void addSimplified (juce::Path& path, const std::vector<float>& ys);

    BandSettings band { 1000.0f, 0.71f, 0.0f, FilterType::bell };
    bool active = true;
    double sampleRate = defaultSampleRate;

    BiquadCoefs coefs;
    std::vector<float> columnY;
    juce::Path responsePath;
};

} // namespace brantel::foundation::equaliser
