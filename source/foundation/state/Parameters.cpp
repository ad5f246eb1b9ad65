/*
 * Converts plain parameter values to display text and back, and builds the parameter kinds on top
 * of those conversions. A constructor wraps its pair of text functions into framework attributes
 * and keeps the plain default beside the framework's normalised one. Setters turn a plain value,
 * index or state into the 0 to 1 form and pass it to setNormalisedNotifyingHost, the one place
 * here that talks to the host.
 */
#include "Parameters.h"

namespace brantel::foundation
{
namespace ParamText
{
    juce::String floatValToString (float value)
    {
        return juce::String (value, 2);
    }

    juce::String freqValToString (float value)
    {
        // Decided on the value as shown: a skewed range hands back 1000 Hz as 1000.0001,
        // which must still read "1000.00 Hz".
        if (std::round (value * 100.0f) <= 100000.0f)
            return juce::String (value, 2) + " Hz";

        // 1500 reads "1.50 kHz".
        return juce::String (value / 1000.0f, 2) + " kHz";
    }

    juce::String gainValToString (float value)
    {
        return juce::String (value, 2) + " dB";
    }

    juce::String percentValToString (float value)
    {
        // The cast drops the fraction instead of rounding, so 0.559 shows as "55%".
        return juce::String (static_cast<int> (value * 100.0f)) + "%";
    }

    float stringToFloatVal (const juce::String& text)
    {
        // Reads the leading number and ignores what follows, so "3.50 dB" gives 3.5; text without
        // a leading number gives 0.
        return text.getFloatValue();
    }

    float stringToFreqVal (const juce::String& text)
    {
        // Only a lower-case k marks kilohertz; "1.5K" is read as 1.5 Hz.
        const auto value = text.getFloatValue();
        // Accepts what freqValToString writes: "1.50 kHz" becomes 1500, as does "1.5k".
        if (text.getLastCharacter() == 'k' || text.endsWith ("kHz") || text.endsWith ("khz"))
            return value * 1000.0f;
        return value;
    }

    float stringToPercentVal (const juce::String& text)
    {
        // The input is taken as a percentage with or without the sign: "50" and "50%" both give
        // 0.5, while "0.5" gives 0.005.
        return text.getFloatValue() / 100.0f;
    }

    juce::NormalisableRange<float> createCentredRange (float start, float end, float centre)
    {
        juce::NormalisableRange<float> range { start, end };
        // The skew is log(0.5) / log((centre - start) / (end - start)), which is why centre must
        // lie strictly inside the range. For 20 to 20000 with centre 1000 it is about 0.23, and
        // normalised 0.5 maps to 1000.
        range.setSkewForCentre (centre);
        return range;
    }
} // namespace ParamText

namespace
{
    juce::AudioParameterFloatAttributes makeFloatAttributes (std::function<juce::String (float)> valueToText,
                                                             std::function<float (const juce::String&)> textToValue)
    {
        // The int the framework passes is a maximum text length; it is ignored here, so the text
        // can be longer than asked for.
        return juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction ([f = std::move (valueToText)] (float v, int) { return f (v); })
            .withValueFromStringFunction (std::move (textToValue));
    }
} // namespace

FloatParameter::FloatParameter (const juce::String& id,
                                const juce::String& name,
                                juce::NormalisableRange<float> range,
                                float defaultValue,
                                std::function<juce::String (float)> valueToText,
                                std::function<float (const juce::String&)> textToValue)
    : juce::AudioParameterFloat (juce::ParameterID { id, parameterVersionHint },
                                 name,
                                 range,
                                 defaultValue,
                                 makeFloatAttributes (std::move (valueToText), std::move (textToValue))),
      defaultPlainValue (defaultValue)
{
}

void FloatParameter::setPlainValueNotifyingHost (float plainValue)
{
    // convertTo0to1 snaps to the range's legal values first, so a plain value outside the range
    // lands on its nearest end.
    setNormalisedNotifyingHost (*this, convertTo0to1 (plainValue));
}

FreqHzParameter::FreqHzParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultHz)
    : FloatParameter (id, name, range, defaultHz, &ParamText::freqValToString, &ParamText::stringToFreqVal)
{
}

GainDBParameter::GainDBParameter (const juce::String& id, const juce::String& name, juce::NormalisableRange<float> range, float defaultDB)
    : FloatParameter (id, name, range, defaultDB, &ParamText::gainValToString, &ParamText::stringToFloatVal)
{
}

PercentParameter::PercentParameter (const juce::String& id, const juce::String& name, float defaultValue)
    : FloatParameter (id, name, { 0.0f, 1.0f }, defaultValue, &ParamText::percentValToString, &ParamText::stringToPercentVal)
{
}

ChoiceParameter::ChoiceParameter (const juce::String& id, const juce::String& name, const juce::StringArray& labels, int defaultChoice)
    : juce::AudioParameterChoice (juce::ParameterID { id, parameterVersionHint }, name, labels, defaultChoice),
      defaultIndex (defaultChoice)
{
}

void ChoiceParameter::setIndexNotifyingHost (int index)
{
    // With four labels, index 1 is sent as 1/3.
    setNormalisedNotifyingHost (*this, convertTo0to1 (static_cast<float> (index)));
}

BoolParameter::BoolParameter (const juce::String& id, const juce::String& name, bool defaultValue)
    : juce::AudioParameterBool (juce::ParameterID { id, parameterVersionHint }, name, defaultValue),
      defaultState (defaultValue)
{
}

void BoolParameter::setStateNotifyingHost (bool state)
{
    setNormalisedNotifyingHost (*this, state ? 1.0f : 0.0f);
}

void setNormalisedNotifyingHost (juce::RangedAudioParameter& param, float normalised)
{
    // The gesture pair brackets the change so a host can record it as one complete edit; a begin
    // without its end would leave the parameter looking held.
    param.beginChangeGesture();
    param.setValueNotifyingHost (normalised);
    param.endChangeGesture();
}

void resetToDefault (juce::RangedAudioParameter& param)
{
    // getDefaultValue is already normalised, so it must not go through convertTo0to1 again.
    setNormalisedNotifyingHost (param, param.getDefaultValue());
}

} // namespace brantel::foundation
