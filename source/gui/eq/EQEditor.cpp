/*
 * Stacks the curve plot over the spectrum display, both filling the editor, and supplies the
 * background that the display draws beneath its shapes.
 */
#include "EQEditor.h"

#include "gui/lnf/Colours.h"

namespace brantel::eq
{
EQEditor::EQEditor (foundation::equaliser::EQBandParams& band,
                    foundation::BoolParameter& power,
                    foundation::ParameterListeners& listeners,
                    std::function<double()> sampleRate,
                    SpectrumAnalyser::Task& inputSpectrum,
                    SpectrumAnalyser::Task& outputSpectrum,
                    SpectrumAnalyser::Saturators saturators)
    : plot (listeners, band, power, std::move (sampleRate)),
      spectrumAnalyser (plot, &inputSpectrum, &outputSpectrum, saturators, [this] { return backgroundFill(); })
{
    setOpaque (true);
    addAndMakeVisible (plot);
    addAndMakeVisible (spectrumAnalyser);
    // The plot must stay in front, so that its dots get the mouse and its curve is drawn over the
    // spectra.
    spectrumAnalyser.toBehind (&plot);
}

juce::FillType EQEditor::backgroundFill() const
{
    // Radial, centred on the corner: at 1000 by 400 the outer point is (150, 200), so the dark
    // colour is reached 250 pixels out.
    return juce::ColourGradient (brantel::colours::eqPlotBgHighlight, 0.0f, 0.0f,
                                 brantel::colours::bgDark, 0.15f * (float) getWidth(), 0.5f * (float) getHeight(),
                                 true);
}

void EQEditor::paint (juce::Graphics& g)
{
    // The spectrum display draws this under its shapes and covers it; it shows only while
    // that display is hidden.
    g.setFillType (backgroundFill());
    g.fillAll();
}

void EQEditor::resized()
{
    plot.setBounds (getLocalBounds());
    spectrumAnalyser.setBounds (getLocalBounds());
}

} // namespace brantel::eq
