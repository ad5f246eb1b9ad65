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
      spectrumAnalyser (plot, &inputSpectrum, &outputSpectrum, saturators)
{
    setOpaque (true);
    addAndMakeVisible (plot);
    addAndMakeVisible (spectrumAnalyser);
    spectrumAnalyser.toBehind (&plot);
}

void EQEditor::paint (juce::Graphics& g)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto width = juce::roundToInt ((float) getWidth() * scale);
    const auto height = juce::roundToInt ((float) getHeight() * scale);
    if (width <= 0 || height <= 0)
        return;

    if (! background.isValid() || background.getWidth() != width || background.getHeight() != height || backgroundScale != scale)
    {
        background = juce::Image (juce::Image::RGB, width, height, false);
        backgroundScale = scale;
        juce::Graphics bg (background);
        bg.addTransform (juce::AffineTransform::scale (scale));
        bg.setGradientFill (juce::ColourGradient (brantel::colours::eqPlotBgHighlight, 0.0f, 0.0f,
                                                  brantel::colours::bgDark, 0.15f * (float) getWidth(), 0.5f * (float) getHeight(),
                                                  true));
        bg.fillAll();
    }

    g.setOpacity (1.0f);
    if (scale == 1.0f)
        g.drawImageAt (background, 0, 0);
    else
        g.drawImageTransformed (background, juce::AffineTransform::scale (1.0f / scale));
}

void EQEditor::resized()
{
    plot.setBounds (getLocalBounds());
    spectrumAnalyser.setBounds (getLocalBounds());
}

} // namespace brantel::eq
