#include "EQEditor.h"

#include "gui/lnf/Colours.h"

namespace brantel::eq
{
EQEditor::EQEditor (foundation::eq::EQBandParams& band,
                    foundation::ParameterListeners& listeners,
                    std::function<double()> sampleRate,
                    SpectrumAnalyser::Task& inputSpectrum,
                    SpectrumAnalyser::Task& outputSpectrum,
                    SpectrumAnalyser::Saturators saturators)
    : plot (listeners, band, std::move (sampleRate)),
      spectrumAnalyser (plot, &inputSpectrum, &outputSpectrum, saturators, [this] (juce::Graphics& g) { paintBackground (g); })
{
    setOpaque (true);
    addAndMakeVisible (plot);
    addAndMakeVisible (spectrumAnalyser);
    spectrumAnalyser.toBehind (&plot);
}

void EQEditor::paintBackground (juce::Graphics& g) const
{
    g.setGradientFill (juce::ColourGradient (brantel::colours::eqPlotBgHighlight, 0.0f, 0.0f,
                                             brantel::colours::bgDark, 0.15f * (float) getWidth(), 0.5f * (float) getHeight(),
                                             true));
    g.fillAll();
}

void EQEditor::paint (juce::Graphics& g)
{
    // The spectrum display draws this under its shapes and covers it; it shows only while
    // that display is hidden.
    paintBackground (g);
}

void EQEditor::resized()
{
    plot.setBounds (getLocalBounds());
    spectrumAnalyser.setBounds (getLocalBounds());
}

} // namespace brantel::eq
