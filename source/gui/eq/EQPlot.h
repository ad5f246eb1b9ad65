#pragma once

#include "EQBandSliderGroup.h"
#include "QDotSlider.h"
#include "SpectrumDotSlider.h"
#include "foundation/widgets/EqualizerPlot.h"
#include "foundation/state/ParameterListeners.h"
#include "foundation/state/StandardEQParameters.h"
#include "gui/lnf/Fonts.h"

namespace brantel::eq
{
namespace helpers
{
    /** The plot's filter type for the band-type choice; unknown indices give its first type. */
    foundation::equaliser::FilterType getFilterType (int typeIndex);
} // namespace helpers

/**
    The focus band as a response curve over a logarithmic frequency grid, with the band's three
    dots: one plain drag moves frequency and gain together, a Command-drag or the wheel changes
    Q. It draws no background of its own, so the spectra behind it show through. It follows the
    band's parameters and the effect's master switch (off, the curve lies flat and the dots go)
    through the message-thread listeners, so it moves with automation, presets and the user's
    own edits alike.

    The curve and its glow cost dozens of wide strokes; they are drawn into a cached image
    that is redrawn only when the band, the size or the sample rate changes, while the
    spectra under it repaint many times a second.
*/
class EQPlot : public foundation::equaliser::EqualizerPlot
{
public:
    static constexpr foundation::SpectrumPlotParams plotRange { 18.0f, 32000.0f, -23.0f, 20.0f };

    /** sampleRate tells the plot the rate the audio band runs at, so the curve is designed alike. */
    EQPlot (foundation::ParameterListeners& listeners,
            foundation::equaliser::EQBandParams& bandParams,
            foundation::BoolParameter& power,
            std::function<double()> sampleRate = {});

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** Label margin p and font height for the current size. */
    int getLabelMargin() const noexcept;
    int getFontHeight() const noexcept;

    /** The band's (frequency, gain) point, where all three dots sit. */
    juce::Point<float> getBandPoint() const;

    SpectrumDotSlider& getFrequencyDot() noexcept { return freqDot; }
    SpectrumDotSlider& getGainDot() noexcept { return gainDot; }
    QDotSlider& getQDot() noexcept { return qDot; }
    EQBandSliderGroup& getSliderGroup() noexcept { return sliderGroup; }

private:
    void responsePathChanged() override;
    void readParameters();
    void updateDotVisibility();

    void drawLabels (juce::Graphics& g, const juce::Font& font) const;
    void drawGrid (juce::Graphics& g) const;
    void drawCurve (juce::Graphics& g);
    void renderCurveCache (float scale);

    foundation::ParameterListeners& listeners;
    foundation::equaliser::EQBandParams& bandParams;
    foundation::BoolParameter& power;
    const std::function<double()> sampleRate;
    SharedFonts fonts;

    SpectrumDotSlider freqDot;
    SpectrumDotSlider gainDot;
    QDotSlider qDot;
    EQBandSliderGroup sliderGroup;

    juce::Image curveCache;
    juce::Rectangle<int> curveCacheArea;
    // The parts of the cached image the glow covers, column by column: only these are blended.
    juce::RectangleList<int> curveCacheTiles;
    float curveCacheScale = 0.0f;
    bool curveCacheValid = false;

    foundation::ScopedConnectionList connections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQPlot)
};

} // namespace brantel::eq
