#pragma once

#include "ParamHolder.h"
#include "foundation/dsp/SecondOrderDesign.h"

#include <array>

namespace brantel::foundation::equaliser
{
/** The four parameters of one EQ band, as the band's nested holder. */
struct EQBandParams : ParamHolder
{
    ChoiceParameter* type = nullptr;
    FreqHzParameter* freq = nullptr;
    FloatParameter* q = nullptr;
    GainDBParameter* gain = nullptr;

    /** The band as its parameters set it now: the one place they are read as a band. */
    BandSettings read() const noexcept { return { freq->get(), q->get(), gain->get(), filterTypeFromChoice (type->getIndex()) }; }

    /** Every parameter of the band, for whoever follows its changes. */
    std::array<juce::RangedAudioParameter*, 4> all() const noexcept { return { type, freq, q, gain }; }
};

/** How the bands of a StandardEQParameters set are named and ranged. */
struct EQParameterSettings
{
    juce::String prefix;       // joined to "eq_band_freq" and the like: "dsp_band_0"
    juce::StringArray typeLabels;
    int defaultType = 0;
    float defaultFreqHz = 1000.0f;
    float defaultQ = 0.71f;
    juce::NormalisableRange<float> freqRange;
    juce::NormalisableRange<float> qRange;
    juce::NormalisableRange<float> gainRangeDB;
    float defaultGainDB = 0.0f;
};

/** A holder of NumBands nested band holders, each with type, frequency, Q and gain. */
template <size_t NumBands>
struct StandardEQParameters : ParamHolder
{
    explicit StandardEQParameters (const EQParameterSettings& settings)
    {
        for (size_t i = 0; i < NumBands; ++i)
        {
            auto& band = bands[i];
            const auto prefix = settings.prefix.isEmpty() ? juce::String() : settings.prefix;
            // Floats, choices and booleans keep their own lists, so this creation order only
            // decides the order within each kind.
            band.freq = band.template add<FreqHzParameter> (prefix + "eq_band_freq", "Freq", settings.freqRange, settings.defaultFreqHz);
            band.q = band.template add<FloatParameter> (prefix + "eq_band_q", "Q", settings.qRange, settings.defaultQ);
            band.gain = band.template add<GainDBParameter> (prefix + "eq_band_gain", "Gain", settings.gainRangeDB, settings.defaultGainDB);
            band.type = band.template add<ChoiceParameter> (prefix + "eq_band_type", "Filter Type", settings.typeLabels, settings.defaultType);
            addNested (band);
        }
    }

    std::array<EQBandParams, NumBands> bands;
};

} // namespace brantel::foundation::equaliser
