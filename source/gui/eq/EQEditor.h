#pragma once

#include "EQPlot.h"
#include "SpectrumAnalyser.h"

namespace brantel::eq
{
/**
    The centre of the editor: the focus band's curve and dots over the live input and output
    spectra, on a background lit from the top-left corner.
*/
class EQEditor : public juce::Component
{
public:
    /** sampleRate is the rate the band runs at; the spectra come from the two analysis tasks. */
    EQEditor (foundation::equaliser::EQBandParams& band,
              foundation::BoolParameter& power,
              foundation::ParameterListeners& listeners,
              std::function<double()> sampleRate,
              SpectrumAnalyser::Task& inputSpectrum,
              SpectrumAnalyser::Task& outputSpectrum,
              SpectrumAnalyser::Saturators saturators);

    void paint (juce::Graphics& g) override;
    void resized() override;

    EQPlot& getPlot() noexcept { return plot; }
    SpectrumAnalyser& getSpectrumAnalyser() noexcept { return spectrumAnalyser; }

private:
    /** What lies under the spectra: lit from the top-left corner. */
    juce::FillType backgroundFill() const;

    EQPlot plot;
    SpectrumAnalyser spectrumAnalyser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQEditor)
};

} // namespace brantel::eq
