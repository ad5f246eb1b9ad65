/*
 * Feeds the base plot from the band's parameters: each read passes all five through the base
 * class's setters, whichever of them changed.
 */
#include "EqualizerPlotWithParameters.h"

namespace brantel::foundation::equaliser
{
EqualizerPlotWithParameters::EqualizerPlotWithParameters (ParameterListeners& parameterListeners,
                                                          EQBandParams& band,
                                                          FilterTypeMapping filterTypeMapping,
                                                          SpectrumPlotParams plotParams)
    : EqualizerPlot (plotParams),
      listeners (parameterListeners),
      bandParams (band),
      filterTypeFor (std::move (filterTypeMapping))
{
    // The base starts with its own default band, so the parameters' present values are read here
    // without waiting for a callback.
    readParameters();

    for (auto* param : std::initializer_list<juce::RangedAudioParameter*> { bandParams.onOff, bandParams.type, bandParams.freq, bandParams.q, bandParams.gain })
        connections += listeners.addParameterListener (*param, ParameterListenerThread::MessageThread, [this] { readParameters(); });
}

void EqualizerPlotWithParameters::readParameters()
{
    // The plot works with a FilterType, not a choice index, so the caller's mapping translates
    // between them.
    setFilterType (filterTypeFor (bandParams.type->getIndex()));
    setCutoffFrequency (bandParams.freq->get());
    setQValue (bandParams.q->get());
    setGainDecibels (bandParams.gain->get());
    // An unchanged on/off state costs no path rebuild.
    setFilterActive (bandParams.onOff->get());
}

} // namespace brantel::foundation::equaliser
